#pragma once
// The device services of the host application, and `OSNative`, the static
// facade the game reaches them through.
#include <cstdint>
#include <string>

namespace eng {
class Ref;
}

// What the host application offers. Every operation has a default that stands
// for "the host has no such method" (empty text, false, nothing done), so a
// host implements only what it has.
class HostServices {
 public:
  virtual ~HostServices() = default;

  virtual std::string getGamePackage() { return ""; }
  virtual std::string getDeviceId() { return ""; }
  virtual std::string getDeviceModel() { return ""; }
  // The name of the person using the device (empty: the system's user is asked).
  virtual std::string getOwnerName() { return ""; }
  virtual bool isNetworkOpen(bool /*flag*/) { return false; }
  virtual void openUrl(const std::string& /*url*/) {}
  // Shows a two-button dialog; the host answers later, on the main thread, by
  // calling nativeShowOptionDialogResult(handle, result) (0: first button).
  // Returns false when it cannot show one (the dialog is then dropped).
  virtual bool showOptionDialog(uint64_t /*handle*/, const std::string& /*title*/,
                                const std::string& /*message*/, const std::string& /*button1*/,
                                const std::string& /*button2*/) {
    return false;
  }
  // The host view's frame in pixels (the device kind is read from its shape).
  virtual float frameWidth() { return 0; }
  virtual float frameHeight() { return 0; }
};

// The receiver of a two-button dialog's answer.
class DialogCallBack {
 public:
  virtual ~DialogCallBack() = default;
  virtual void dialogCallBackWithReturnValue(int result) = 0;

  // The target of the last dialog asked for through this receiver, and its
  // reference count at that moment (each dialog also keeps its own copy).
  eng::Ref* target = nullptr;
  unsigned targetRefCount = 0;
};

class OSNative {
 public:
  // Installs the host (not owned; null: a host without any method). Returns
  // the previous one.
  static HostServices* setHost(HostServices* host);
  static HostServices& host();

  static bool isIPad();     // tablet: frame aspect within 0.05 of 4:3
  static bool isIPhone5();  // tall phone: within 0.05 of 1.775
  static bool isAndroid() { return true; }
  static bool isMac() { return false; }

  static std::string getGamePackage();
  static std::string getDeviceId();
  static std::string getDeviceName();
  // The host's owner name, else the system user's real name, else his login; may be empty.
  static std::string getOwnerName();
  static bool isNetworkOpen(bool flag);
  static void openUrl(const std::string& url);
  static void showRank();
  static void showGames();

  // The leaderboard does not exist on this platform.
  static void authenticateLocalPlayer() {}
  static void reportScore(int /*score*/, const std::string& /*board*/) {}
  static void addFriends(const std::string& /*names*/, const std::string& /*message*/) {}
  static bool isLocalPlayerAuthed() { return false; }
  static std::string getGameCenterPlayerId() { return ""; }
  static std::string getGameCenterPlayerName() { return ""; }

  // Asks the host for a two-button dialog. The target is retained until the
  // answer comes; the callback must live as long as the target (it usually is
  // the target). A null target or callback shows nothing.
  static void showOptionDialog(eng::Ref* target, DialogCallBack* callback, const std::string& title,
                               const std::string& message, const std::string& button1,
                               const std::string& button2);

  // Dialogs asked for and not answered yet.
  static size_t pendingDialogCount();
};

// The host's answer to a dialog. The handle is a number from a table of the
// dialogs outstanding, never an address: a handle never handed out, or one
// already answered, does nothing. The callback runs only while someone besides
// the dialog still holds the target; then the dialog's hold is given back by
// autorelease.
void nativeShowOptionDialogResult(uint64_t handle, int result);
