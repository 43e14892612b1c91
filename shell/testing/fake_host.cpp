/*
 * Stands in for the platform behind OSNative while it exists, recording calls and answering from
 * its fields. Nested instances must end in reverse order, since each restores the host it
 * replaced.
 */
#include "shell/testing/fake_host.h"

FakeHost::FakeHost() : previous_(OSNative::setHost(this)) {}

FakeHost::~FakeHost() { OSNative::setHost(previous_); }

void FakeHost::answerLastDialog(int result) {
  if (!dialogs.empty()) nativeShowOptionDialogResult(dialogs.back().handle, result);
}

bool FakeHost::isNetworkOpen(bool flag) {
  networkFlags.push_back(flag);
  return networkOpen;
}

bool FakeHost::showOptionDialog(uint64_t handle, const std::string& title, const std::string& message,
                                const std::string& button1, const std::string& button2) {
  // A refused dialog is not recorded, so answerLastDialog cannot answer it.
  if (!canShowDialogs) return false;
  dialogs.push_back({handle, title, message, button1, button2});
  return true;
}
