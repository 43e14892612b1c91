#pragma once
// A process-wide setting (a hook, a sink, the host services) taken for the life of its holder:
// the holder's end undoes it, so that the next App in the same process starts from scratch.
#include <functional>
#include <utility>

namespace host {

class Installed {
 public:
  Installed() = default;
  explicit Installed(std::function<void()> undo) : undo_(std::move(undo)) {}
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
  Installed(Installed&& other) noexcept : undo_(std::exchange(other.undo_, nullptr)) {}
  Installed& operator=(Installed&& other) noexcept {
    release();
    undo_ = std::exchange(other.undo_, nullptr);
    return *this;
  }
  ~Installed() { release(); }

 private:
  void release() {
    if (undo_) std::exchange(undo_, nullptr)();
  }

  std::function<void()> undo_;
};

}  // namespace host
