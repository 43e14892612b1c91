#pragma once
// The application delegate: what runs when the host starts the app, sends it
// to the background and brings it back.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/title_routes.h"

class AppDelegate {
 public:
  AppDelegate() = default;
  // `routes` are where the title leads; the first scene gets them.
  explicit AppDelegate(TitleRoutes routes) : routes_(std::move(routes)) {}

  // The start-up sequence; runs the director with the first scene.
  bool applicationDidFinishLaunching();
  // Stops the animation and pauses music (when on) and effects.
  void applicationDidEnterBackground();
  // Starts the animation, resumes music (when on) and effects, and fetches the
  // server list again.
  void applicationWillEnterForeground();

  // The background fetch of the server list (LineSettings::checkNewServers);
  // nothing unless the program gives one.
  void setServerListFetch(std::function<void()> fetch) { serverListFetch_ = std::move(fetch); }

  // The resource folders searched for files, in order.
  static const std::vector<std::string>& resourceFolders();

  // The device language as a locale name ("zh_CN.UTF-8", "en_US", "zh"...).
  // Unless the host sets it (an empty text goes back to this), the first
  // non-empty of LC_ALL, LC_MESSAGES, LANG.
  static void setDeviceLanguage(const std::string& language);
  static std::string deviceLanguage();
  // 1 (Chinese) when the device language is Chinese, else 0.
  static int deviceLanguageIndex();

  const TitleRoutes& routes() const { return routes_; }

 private:
  void fetchServerList() {
    if (serverListFetch_) serverListFetch_();
  }

  TitleRoutes routes_;
  std::function<void()> serverListFetch_;
};
