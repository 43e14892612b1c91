#pragma once
// One read of a socket once it has bytes, without the system call per read that asio's own
// operations cost: async_wait re-arms the descriptor (epoll_ctl) every time, and
// async_read_some tries a read at once that mostly returns EAGAIN. asio's epoll reactor
// registers every socket edge-triggered once; this operation reads inside the reactor when the
// edge comes and tells it that the socket is drained after a short read, so the next read waits
// for the next edge without a system call. Elsewhere asio's async_read_some does the same work.
#include <asio.hpp>
#include <cerrno>
#include <memory>
#include <sys/socket.h>

namespace srv {

#if defined(ASIO_HAS_EPOLL) && !defined(ASIO_HAS_IO_URING_AS_DEFAULT) && ASIO_VERSION >= 101800 && \
    ASIO_VERSION < 103000
namespace edge_detail {

// The socket's descriptor and its reactor registration: kept protected in basic_socket.
struct SocketImpl : asio::ip::tcp::socket {
  static auto& of(asio::ip::tcp::socket& s) { return (s.*(&SocketImpl::impl_)).get_implementation(); }
};

template <typename Handler>
class ReadOp : public asio::detail::reactor_op {
 public:
  ReadOp(int fd, asio::mutable_buffer buffer, Handler handler)
      : reactor_op(asio::error_code(), &ReadOp::perform, &ReadOp::complete),
        fd_(fd),
        buffer_(buffer),
        handler_(std::move(handler)) {}

  // From the loop thread's cache of small blocks, as asio's own operations: one a read.
  static void* operator new(std::size_t size) {
    return asio::detail::thread_info_base::allocate(asio::detail::thread_context::top_of_thread_call_stack(), size,
                                                    alignof(ReadOp));
  }
  static void operator delete(void* p, std::size_t size) {
    asio::detail::thread_info_base::deallocate(asio::detail::thread_context::top_of_thread_call_stack(), p, size);
  }

 private:
  static status perform(reactor_op* base) {
    auto* o = static_cast<ReadOp*>(base);
    for (;;) {
      const ssize_t n = ::recv(o->fd_, o->buffer_.data(), o->buffer_.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return not_done;
      if (n < 0) {
        o->ec_ = asio::error_code(errno, asio::error::get_system_category());
        return done;
      }
      o->bytes_transferred_ = static_cast<size_t>(n);
      if (n == 0) o->ec_ = asio::error::eof;
      // Short: the socket is empty now, so the next read waits for its next edge.
      return static_cast<size_t>(n) < o->buffer_.size() ? done_and_exhausted : done;
    }
  }

  static void complete(void* owner, asio::detail::operation* base, const asio::error_code&, size_t) {
    std::unique_ptr<ReadOp> o(static_cast<ReadOp*>(base));
    if (!owner) return;  // the loop is being destroyed
    Handler handler = std::move(o->handler_);
    const asio::error_code ec = o->ec_;
    const size_t n = o->bytes_transferred_;
    o.reset();
    handler(ec, n);
  }

  int fd_;
  asio::mutable_buffer buffer_;
  Handler handler_;
};

}  // namespace edge_detail

// `socket` runs on `io`; one read at a time.
template <typename Handler>
void readWhenReady(asio::io_context& io, asio::ip::tcp::socket& socket, asio::mutable_buffer buffer,
                   Handler handler) {
  auto& impl = edge_detail::SocketImpl::of(socket);
  auto& reactor = asio::use_service<asio::detail::reactor>(io);
  auto* op = new edge_detail::ReadOp<Handler>(impl.socket_, buffer, std::move(handler));
  reactor.start_op(asio::detail::reactor::read_op, impl.socket_, impl.reactor_data_, op, false, true);
}

#else

template <typename Handler>
void readWhenReady(asio::io_context&, asio::ip::tcp::socket& socket, asio::mutable_buffer buffer,
                   Handler handler) {
  socket.async_read_some(buffer, std::move(handler));
}

#endif

}  // namespace srv
