#pragma once
// A host for tests: answers from fields a test sets, and records what the game
// asked of it (links opened, dialogs shown, network checks).
#include <cstdint>
#include <string>
#include <vector>

#include "shell/os_native.h"

class FakeHost : public HostServices {
 public:
  struct Dialog {
    uint64_t handle;
    std::string title, message, button1, button2;
  };

  // The frame of each device kind (portrait, pixels).
  static constexpr float kPhone[2] = {640, 960};
  static constexpr float kTallPhone[2] = {640, 1136};
  static constexpr float kTablet[2] = {768, 1024};

  // Installs itself as the host; the previous host comes back on destruction.
  FakeHost();
  ~FakeHost() override;

  void setFrame(const float (&size)[2]) {
    width = size[0];
    height = size[1];
  }
  // Answers the last dialog shown (or the given handle) as the host would.
  void answerLastDialog(int result);

  std::string package = "com.quorvatek.sternhalma";
  std::string deviceId = "fake-device-id";
  std::string deviceModel = "FakePhone";
  std::string ownerName = "Fake Owner";
  bool networkOpen = true;
  bool canShowDialogs = true;
  float width = kPhone[0];
  float height = kPhone[1];

  std::vector<std::string> urlsOpened;
  std::vector<Dialog> dialogs;
  std::vector<bool> networkFlags;  // the flag of every isNetworkOpen call

  std::string getGamePackage() override { return package; }
  std::string getDeviceId() override { return deviceId; }
  std::string getDeviceModel() override { return deviceModel; }
  std::string getOwnerName() override { return ownerName; }
  bool isNetworkOpen(bool flag) override;
  void openUrl(const std::string& url) override { urlsOpened.push_back(url); }
  bool showOptionDialog(uint64_t handle, const std::string& title, const std::string& message,
                        const std::string& button1, const std::string& button2) override;
  float frameWidth() override { return width; }
  float frameHeight() override { return height; }

 private:
  HostServices* previous_;
};
