#pragma once
// The host services of the desktop: device kind from the chosen frame, a device
// id made once and kept under the configuration folder, the device model from
// uname, the network state, links handed to xdg-open, and two-button dialogs
// drawn in the window by the overlay.
#include <functional>
#include <string>
#include <vector>

#include "shell/os_native.h"

namespace host {

// XDG_CONFIG_HOME (when absolute) or ~/.config, with "sternhalma" below it.
std::string configFolder();
// XDG_STATE_HOME (when absolute) or ~/.local/state, with "sternhalma" below it: the
// local game in progress and the last finished games.
std::string stateFolder();

// The id stored in `file`, or a new random one written there (mode 0600). When
// the file cannot be written the new id lives for this run only.
std::string loadOrMakeDeviceId(const std::string& file);

// The first executable `name` on PATH, or empty.
std::string findOnPath(const std::string& name);

class DesktopServices : public HostServices {
 public:
  using DialogShower =
      std::function<void(uint64_t handle, const std::string& title, const std::string& message,
                         const std::string& button1, const std::string& button2)>;
  DesktopServices(float frameWidth, float frameHeight, bool online, std::string configDir);

  void setDialogShower(DialogShower shower) { dialogs_ = std::move(shower); }
  // Links are opened by running this program with the link as its one argument;
  // empty: printed on stdout instead.
  void setOpener(std::string program) { opener_ = std::move(program); }

  std::string getGamePackage() override { return "com.quorvatek.sternhalma"; }
  std::string getDeviceId() override;
  std::string getDeviceModel() override;
  // Offline, a caller that shows nothing itself (flag true) gets the host's
  // own notice.
  bool isNetworkOpen(bool flag) override;
  void setOfflineNotice(std::function<void()> notice) { offlineNotice_ = std::move(notice); }
  void openUrl(const std::string& url) override;
  bool showOptionDialog(uint64_t handle, const std::string& title, const std::string& message,
                        const std::string& button1, const std::string& button2) override;
  float frameWidth() override { return width_; }
  // Collects link openers that have finished (the main loop calls it now and then).
  void reapChildren();
  // Waits until every link opener has ended (tests; the program never blocks on them).
  void waitForChildren();
  float frameHeight() override { return height_; }

 private:
  float width_, height_;
  bool online_;
  std::string configDir_;
  std::string deviceId_;
  std::string opener_;
  DialogShower dialogs_;
  std::function<void()> offlineNotice_;
  std::vector<int> children_;
};

}  // namespace host
