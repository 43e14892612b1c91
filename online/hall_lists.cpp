/*
 * Runs one request against a server and gathers the list entries it sends back. A request method
 * stores the encoded frame and connects; the frame itself goes out from poll(), once the first
 * reply has come. Entries then fill the map of their kind until a second reply closes the stream
 * and ends the exchange as done. A new request clears the earlier results, so read them first.
 */
#include "online/hall_lists.h"

#include "protocol/frame.h"

namespace online {

bool HallLists::requestGameList(const std::string& host, uint16_t port) {
  return start(host, port, proto::gameListRequest());
}

bool HallLists::requestServerList(const std::string& host, uint16_t port, uint16_t gameId) {
  return start(host, port, proto::serverListRequest(gameId));
}

bool HallLists::start(const std::string& host, uint16_t port, Bytes request) {
  request_ = std::move(request);
  greeted_ = banned_ = false;
  games_.clear();
  servers_.clear();
  state_ = State::kWaiting;
  if (!stream_.connect(host, port, std::chrono::seconds(5))) {
    state_ = State::kFailed;
    return false;
  }
  return true;
}

void HallLists::poll() {
  if (state_ != State::kWaiting) return;
  std::vector<Bytes> frames;
  const bool open = stream_.receive(frames);
  for (const Bytes& f : frames) {
    if (f.size() < kMinFrame) continue;
    switch (proto::frameType(f)) {
      case kFrameReply:
        if (!greeted_) {
          // The server greets first; the request goes out on that answer.
          greeted_ = true;
          if (proto::replyCode(f) == kResultBanned) banned_ = true;
          if (!stream_.send(request_)) {
            state_ = State::kFailed;
            return;
          }
        } else {
          stream_.close();
          state_ = State::kDone;
          return;
        }
        break;
      case kFrameGameList:
        // A repeated game id overwrites the entry stored before.
        if (auto e = proto::GameListEntry::decode(f)) games_[e->gameId] = *e;
        break;
      case kFrameServerList:
        if (auto e = proto::ServerListEntry::decode(f)) servers_[e->serverId] = *e;
        break;
      case kFramePing:
        stream_.send(proto::kPongFrame);
        break;
      default:
        break;
    }
  }
  // Checked after the frames, so a final reply that arrives together with the close still counts
  // as done.
  if (!open) state_ = State::kFailed;
}

}  // namespace online
