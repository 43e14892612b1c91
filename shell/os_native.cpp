/*
 * Passes the game's device questions to the installed host and fills in fallbacks where the host
 * answers with empty text. Dialogs are answered later, so each one waits in a table under its
 * handle, with a hold on its target, until nativeShowOptionDialogResult() takes it out. The table
 * and the handle counter have no lock, so asking and answering belong on the same thread.
 */
#include "shell/os_native.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "engine/ref.h"
#include "online/account_names.h"

namespace {

// Stands in when no host is installed, so callers of host() need no null check.
HostServices& noHost() {
  static HostServices none;
  return none;
}

HostServices* g_host = nullptr;

struct PendingDialog {
  eng::Ref* target;
  DialogCallBack* callback;
  unsigned refCount;
};

std::map<uint64_t, PendingDialog>& pendingDialogs() {
  static std::map<uint64_t, PendingDialog> table;
  return table;
}

// Raised before use, so the first handle is 1, and an old handle is not given to a later dialog.
uint64_t g_lastHandle = 0;

bool frameAspectNear(float ratio) {
  float w = OSNative::host().frameWidth();
  float h = OSNative::host().frameHeight();
  float longSide = std::max(w, h);
  float shortSide = std::min(w, h);
  // The default host reports a 0 by 0 frame; this avoids the division and makes both device tests
  // false.
  if (!(shortSide > 0)) return false;
  // Long over short makes the test independent of rotation: 1536 by 2048 and 2048 by 1536 both
  // give 1.333.
  return std::fabs(longSide / shortSide - ratio) < 0.05f;
}

}  // namespace

HostServices* OSNative::setHost(HostServices* host) { return std::exchange(g_host, host); }

HostServices& OSNative::host() { return g_host ? *g_host : noHost(); }

bool OSNative::isIPad() { return frameAspectNear(1.3333334f); }

bool OSNative::isIPhone5() { return frameAspectNear(1.775f); }

std::string OSNative::getGamePackage() {
  std::string name = host().getGamePackage();
  return name.empty() ? "quorvatek" : name;
}

std::string OSNative::getDeviceId() {
  std::string id = host().getDeviceId();
  return id.empty() ? online::kUnknownDeviceId : id;
}

std::string OSNative::getDeviceName() {
  std::string name = host().getDeviceModel();
  // Never the device id: it is the login name, which no other player may see.
  if (name.empty()) name = online::systemUserName();
  return name.empty() ? online::kUnknownDeviceName : name;
}

std::string OSNative::getOwnerName() {
  std::string name = host().getOwnerName();
  return name.empty() ? online::systemUserName() : name;
}

bool OSNative::isNetworkOpen(bool flag) { return host().isNetworkOpen(flag); }

void OSNative::openUrl(const std::string& url) { host().openUrl(url); }

void OSNative::showRank() { openUrl("market://details?id=" + getGamePackage()); }

void OSNative::showGames() { openUrl("market://search?q=pub:Quorvatek Inc."); }

void OSNative::showOptionDialog(eng::Ref* target, DialogCallBack* callback, const std::string& title,
                                const std::string& message, const std::string& button1,
                                const std::string& button2) {
  if (!target || !callback) return;
  callback->target = target;
  callback->targetRefCount = target->retainCount();
  uint64_t handle = ++g_lastHandle;
  // The count is taken before the retain below, and the entry stands before the host is asked, so
  // a host that answers inside that call finds its handle.
  pendingDialogs()[handle] = PendingDialog{target, callback, target->retainCount()};
  target->retain();
  if (!host().showOptionDialog(handle, title, message, button1, button2)) {
    // Nobody will answer: give the hold back now.
    pendingDialogs().erase(handle);
    target->autorelease();
  }
}

size_t OSNative::pendingDialogCount() { return pendingDialogs().size(); }

void nativeShowOptionDialogResult(uint64_t handle, int result) {
  auto& table = pendingDialogs();
  auto it = table.find(handle);
  if (it == table.end()) return;
  PendingDialog dialog = it->second;
  // Out of the table first, so that an answer given again from inside the
  // callback does nothing.
  table.erase(it);
  // With one holder at the time of asking, refCount is 1 and the dialog's retain makes 2. If that
  // holder has let go, the count is 1 again and the callback, which may have died with its owner,
  // is not touched.
  if (dialog.target->retainCount() > dialog.refCount) {
    dialog.callback->dialogCallBackWithReturnValue(result);
  }
  dialog.target->autorelease();
}
