#include "engine/message_box.h"

#include <cstdio>

namespace eng {

namespace {

MessageBoxSink& sinkSlot() {
  static MessageBoxSink sink;
  return sink;
}

}  // namespace

void setMessageBoxSink(MessageBoxSink sink) { sinkSlot() = std::move(sink); }

void showMessageBox(const std::string& title, const std::string& message) {
  // Copy first: a sink may replace itself while it runs.
  MessageBoxSink sink = sinkSlot();
  if (sink) {
    sink(title, message);
  } else {
    std::fprintf(stderr, "message: %s: %s\n", title.c_str(), message.c_str());
  }
}

}  // namespace eng
