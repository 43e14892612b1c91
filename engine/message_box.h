#pragma once
// Message boxes: shown at once with a title and a message; the program does not
// wait for them. The host installs a sink that draws them (the test harness one
// that records them). Without a sink a box is printed as one stderr line,
// "message: TITLE: TEXT", so headless runs still show it.
#include <functional>
#include <string>

namespace eng {

using MessageBoxSink = std::function<void(const std::string& title, const std::string& message)>;

// Replaces the sink; an empty function restores the stderr default.
void setMessageBoxSink(MessageBoxSink sink);

void showMessageBox(const std::string& title, const std::string& message);

}  // namespace eng
