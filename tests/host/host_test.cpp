// The desktop host: its command line, services, dialogs, and the program run
// offscreen as a reader would run it.
#include <SDL_image.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/geometry.h"
#include "boardview/picture.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/sdl/mixer_audio.h"
#include "hall/hall_controller.h"
#include "shell/line_settings.h"
#include "host/desktop_services.h"
#include "host/online.h"
#include "host/options.h"
#include "host/overlay.h"
#include "render_fixture.h"
#include "shell/layout.h"
#include "shell/line_scene.h"
#include "shell/os_native.h"
#include "shell/settings.h"

// Checks the desktop host at two levels: in process, by calling option parsing, renderer choice,
// services, sound lookup and dialogs directly, and from outside, by spawning the built program.
// The outside tests go through runHost, which gives the child a small fixed environment and hands
// back its exit status and stderr; screenshots are then loaded and judged by the colours of their
// pixels. Folders come from freshFolder, which empties a folder at the first use of its name in a
// process. Several in-process tests change process-wide state, such as environment variables,
// search paths or the language, so they set what they need themselves.
extern char** environ;

namespace host_test {
namespace {

// The process id in the path keeps test processes running side by side out of each other's
// folders. A second call with the same name returns the same folder with its contents, except for
// device-id, which is removed on each call.
std::string freshFolder(const std::string& name) {
  std::string dir = ::testing::TempDir() + "sternhalma_" + name + "_" + std::to_string(::getpid());
  // What an earlier process of the same id left there (ids are reused) goes at the first use.
  static std::set<std::string> made;
  // insert reports true only for a path not seen before, so the folder is emptied once per
  // process. The error_code overload reports a failure there instead of throwing.
  if (made.insert(dir).second) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  if (auto* d = std::fopen((dir + "/device-id").c_str(), "r"))
    std::fclose(d), ::unlink((dir + "/device-id").c_str());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// A file that cannot be opened reads as an empty string, so a caller cannot tell a missing file
// from an empty one.
std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- command line ----

TEST(Options, ParsesWhatTheHostTakes) {
  std::string error;
  // The device, delay and renderer given here differ from the defaults checked at the end of the
  // test, so a parser that ignored them would be noticed.
  auto o = host::parseOptions(
      {"--device", "tablet", "--lang", "cn", "--offline", "--scene", "game", "--screenshot", "x.png",
       "--after", "2.5", "--resources", "/r", "--renderer", "accelerated", "--speed", "4"},
      &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->device, host::Device::kTablet);
  EXPECT_EQ(o->lang, "cn");
  EXPECT_TRUE(o->offline);
  EXPECT_EQ(o->scene, "game");
  EXPECT_EQ(o->screenshot, "x.png");
  EXPECT_DOUBLE_EQ(o->after, 2.5);
  EXPECT_EQ(o->resources, "/r");
  EXPECT_EQ(o->renderer, host::RendererOption::kAccelerated);
  EXPECT_DOUBLE_EQ(o->speed, 4);
  // No arguments at all is valid input and yields the defaults.
  auto d = host::parseOptions({}, &error);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->device, host::Device::kPhone);
  EXPECT_DOUBLE_EQ(d->after, 1.0);
  EXPECT_EQ(d->renderer, host::RendererOption::kAuto);
}

TEST(Options, HelpListsEveryOptionOnALineOfItsOwn) {
  const std::string text = host::usage();
  // Each option with a value that parses.
  const std::vector<std::vector<std::string>> options = {
      {"--device", "tall"},
      {"--lang", "en"},
      {"--resources", "/r"},
      {"--offline"},
      {"--server-address", "127.0.0.1"},
      {"--list-url", "http://h/x"},
      {"--scene", "title"},
      {"--screenshot", "x.png"},
      {"--after", "1"},
      {"--renderer", "software"},
      {"--nick", "Mei"},
      {"--speed", "10"},
      {"--keep-alive", "2"},
      {"--help"},
  };
  // The list above is kept by hand: an option added to the parser but not to the list goes
  // unnoticed here, while one removed from the parser fails at parseOptions.
  for (const auto& o : options) {
    std::string error;
    EXPECT_TRUE(host::parseOptions(o, &error)) << o[0] << ": " << error;
    std::string line;
    std::istringstream lines(text);
    // An option's own line starts with two spaces and a dash. The space added after the name stops
    // a longer option with the same beginning from matching, and a mention inside another line's
    // description counts only if that line is itself an option line.
    for (std::string l; std::getline(lines, l);)
      if (l.rfind("  -", 0) == 0 && l.find(o[0] + " ") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty()) << o[0] << " has no line of its own in the help";
    EXPECT_GT(line.size(), 32u) << o[0] << " has no words beside it";
  }
}

TEST(Options, RefusesBadInputWithOneLine) {
  // Besides unknown names and missing values, the numbers cover distinct traps: 1e999 overflows a
  // double, 2s has trailing text, and nan compares false with both ends of a range, so a plain
  // "below the minimum" test would let it through. Speed and keep-alive are tried on both sides of
  // their ranges. The nicknames cover blank, too long, invalid UTF-8 and control characters.
  const std::vector<std::vector<std::string>> bad = {
      {"--device", "watch"}, {"--device"},      {"--lang", "fr"},     {"--after", "-1"},
      {"--after", "1e999"},  {"--after", "2s"}, {"--after", "nan"},   {"--screenshot"},
      {"--bogus"},           {"--scene", ""},   {"--device", "a\nb"}, {"--bogus\n\x1b[2J"},
      {"--renderer", "gpu"}, {"--renderer"},     {"--nick"},           {"--nick", "   "},
      {"--nick", std::string(34, 'x')},  {"--nick", "\xff\xfe"}, {"--nick", "a\x1b[2Jb"},
      {"--speed", "0.5"},    {"--speed", "21"}, {"--speed", "x"},
      {"--keep-alive", "0"}, {"--keep-alive", "61"}, {"--keep-alive"},
  };
  for (const auto& args : bad) {
    std::string error;
    EXPECT_FALSE(host::parseOptions(args, &error)) << args[0];
    EXPECT_FALSE(error.empty());
    // This matters most for arguments that themselves contain a newline, such as "a\nb": the
    // message must not repeat them raw.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(Options, ServerOverridesTakeHostsAndHttpListUrls) {
  struct Case {
    const char* option;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"--server-address", "hall.example.org", true},
      {"--server-address", "10.0.0.7", true},
      {"--server-address", "::1", true},
      {"--server-address", "localhost", true},
      {"--server-address", "", false},
      {"--server-address", "10.0.0.7:888", false},
      {"--server-address", "[::1]", false},
      {"--server-address", "bad host", false},
      {"--server-address", "-x.example", false},
      {"--server-address", "a..b", false},
      {"--list-url", "http://lists.example/games/vantrell.txt", true},
      {"--list-url", "http://[::1]:8080/list.txt", true},
      {"--list-url", "https://lists.example/x", false},
      {"--list-url", "http://lists.example/a b", false},
      {"--list-url", "", false},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = host::parseOptions({c.option, c.value}, &error);
    // A refused case has no options to look at, so it checks the message instead, which must name
    // the option at fault, and then moves on.
    if (!c.ok) {
      EXPECT_FALSE(o) << c.option << " " << c.value;
      EXPECT_NE(error.find(c.option), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      continue;
    }
    ASSERT_TRUE(o) << c.option << " " << c.value << ": " << error;
    EXPECT_EQ(std::string(c.option) == "--list-url" ? o->listUrl : o->serverAddress, c.value);
  }
  std::string error;
  // As the last argument, each option lacks its value and must be refused rather than read past
  // the end of the list.
  EXPECT_FALSE(host::parseOptions({"--server-address"}, &error));
  EXPECT_FALSE(host::parseOptions({"--list-url"}, &error));
}

// What the program's start-up does to the hall: this run's overrides, and the title
// ending an open hall when it is entered.
TEST(Online, StartUpAppliesOverridesAndTheTitlePurgesTheHall) {
  // Taken before anything is overridden, so the end of the test can compare against the values
  // this process really started with.
  const std::string address = LineSettings::defaultServerAddress(), url = LineSettings::serverListUrl();
  host::Options o;
  o.serverAddress = "hall.example.org";
  o.listUrl = "http://lists.example/games/vantrell.txt";
  // The returned object carries the overrides: they stay in force while it is held and are undone
  // when it is replaced at the end of the test.
  host::Installed run = host::setUpOnline(o);
  EXPECT_EQ(LineSettings::defaultServerAddress(), "hall.example.org");
  EXPECT_EQ(LineSettings::serverListUrl(), "http://lists.example/games/vantrell.txt");
  {
    eng::testing::Harness harness;
    eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
    eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
    // Asking for the shared controller creates the hall, which gives the title something to end;
    // without it the check after runScene would pass for no reason.
    ASSERT_NE(TQHallController::sharedHallController(), nullptr);
    harness.runScene(LineScene::scene(host::titleRoutes()));
    EXPECT_EQ(TQHallController::existingHallController(), nullptr) << "entering the title ends the hall";
    harness.stepFrames(1);
  }
  // No override leaves the build's values as they are.
  {
    // The first run is still held here, so what must survive an empty set of options is the list
    // URL that run put in place.
    host::Installed plain = host::setUpOnline(host::Options{});
    EXPECT_EQ(LineSettings::serverListUrl(), "http://lists.example/games/vantrell.txt");
  }
  // The run's end puts back what the next run in this process starts from.
  run = host::Installed();
  EXPECT_EQ(LineSettings::defaultServerAddress(), address);
  EXPECT_EQ(LineSettings::serverListUrl(), url);
}

// ---- renderer choice ----

TEST(RendererChoice, SoftwareRasterisersAreToldFromGpusByTheirGlRendererString) {
  struct Case {
    const char* gl;
    bool software;
  };
  // "LLVM" cannot serve as the mark of a software rasteriser: it appears in the llvmpipe string
  // and also in that of the Radeon, a real GPU. An empty string is not taken for software either.
  const Case cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-9-amd64)", false},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(host::isSoftwareRasteriser(c.gl), c.software) << c.gl;
}

TEST(RendererChoice, TheOptionThenTheEnvironmentThenTheGlString) {
  using host::RendererKind;
  using host::RendererOption;
  const std::optional<std::string> gpu = "AMD Radeon RX 6600 (navi23, LLVM 15.0.6)";
  const std::optional<std::string> cpu = "llvmpipe (LLVM 15.0.6, 256 bits)";
  struct Case {
    RendererOption option;
    const char* env;
    std::optional<std::string> gl;
    RendererKind want;
  };
  // The option beats the environment, which beats the GL string. So kSoftware with "opengl" on a
  // GPU gives kSoftware, while kAuto with "software" on a GPU gives kAsSdlChooses: a value in the
  // environment is not interpreted but left for SDL to act on. Only kAuto without such a value
  // looks at the GL string.
  const Case cases[] = {
      {RendererOption::kAuto, nullptr, cpu, RendererKind::kSoftware},
      {RendererOption::kAuto, nullptr, gpu, RendererKind::kAccelerated},
      {RendererOption::kAuto, nullptr, std::nullopt, RendererKind::kSoftware},  // no GL at all
      {RendererOption::kAuto, "", gpu, RendererKind::kAccelerated},             // set but empty: unset
      {RendererOption::kAuto, "opengl", cpu, RendererKind::kAsSdlChooses},
      {RendererOption::kAuto, "software", gpu, RendererKind::kAsSdlChooses},
      {RendererOption::kSoftware, "opengl", gpu, RendererKind::kSoftware},
      {RendererOption::kAccelerated, "software", cpu, RendererKind::kAccelerated},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::chooseRenderer(c.option, c.env, c.gl), c.want)
        << static_cast<int>(c.option) << " " << (c.env ? c.env : "(unset)") << " " << c.gl.value_or("(none)");
  }
}

// ---- services ----

TEST(DesktopServices, DeviceKindFollowsTheChosenFrame) {
  struct Case {
    host::Device device;
    bool tablet, tall;
  };
  const Case cases[] = {{host::Device::kPhone, false, false},
                        {host::Device::kTall, false, true},
                        {host::Device::kTablet, true, false}};
  for (const Case& c : cases) {
    int w = 0, h = 0;
    // The services are told just a width and height, so this checks that the frame chosen for a
    // device is recognised again from its size.
    host::deviceFrame(c.device, &w, &h);
    host::DesktopServices services(static_cast<float>(w), static_cast<float>(h), true, freshFolder("kind"));
    // setHost hands back the previous host. It must be put back before services leaves scope at
    // the end of the turn, or OSNative would be left with a pointer to a destroyed object; the
    // checks between are EXPECTs, which do not leave early.
    HostServices* before = OSNative::setHost(&services);
    EXPECT_EQ(OSNative::isIPad(), c.tablet);
    EXPECT_EQ(OSNative::isIPhone5(), c.tall);
    OSNative::setHost(before);
  }
}

TEST(DesktopServices, DeviceIdIsMadeOnceAndKept) {
  std::string dir = freshFolder("id");
  std::string first, second;
  {
    host::DesktopServices s(640, 960, true, dir);
    first = s.getDeviceId();
  }
  {
    // A new object over the same folder has no memory of the first, so an equal id can only have
    // come from the file.
    host::DesktopServices s(640, 960, true, dir);
    second = s.getDeviceId();
  }
  EXPECT_EQ(first.size(), 32u);
  EXPECT_EQ(first, second);
  struct stat st;
  ASSERT_EQ(::stat((dir + "/device-id").c_str(), &st), 0);
  // The mask keeps the permission bits of group and others: mode 0600 gives 0, while 0644 would
  // give 0044 and fail.
  EXPECT_EQ(st.st_mode & 0077, 0u) << "only the user may read it";
  // A damaged file is replaced by a fresh id.
  std::ofstream(dir + "/device-id") << "not an id\n";
  host::DesktopServices s(640, 960, true, dir);
  std::string third = s.getDeviceId();
  EXPECT_EQ(third.size(), 32u);
  EXPECT_NE(third, "not an id");
}

TEST(DesktopServices, ModelNetworkAndPackage) {
  host::DesktopServices online(640, 960, true, freshFolder("model"));
  // Both objects share one folder and differ only in the network flag, so a differing answer comes
  // from that flag.
  host::DesktopServices offline(640, 960, false, freshFolder("model"));
  EXPECT_FALSE(online.getDeviceModel().empty());
  EXPECT_TRUE(online.isNetworkOpen(false));
  EXPECT_FALSE(offline.isNetworkOpen(true));
  EXPECT_FALSE(online.getGamePackage().empty());
  // Offline, only a caller that shows nothing itself gets the host's notice.
  int notices = 0;
  // Installed after the checks above, so the isNetworkOpen(true) already made offline is not
  // counted, and also had to work with no notice set.
  offline.setOfflineNotice([&] { ++notices; });
  online.setOfflineNotice([&] { ++notices; });
  offline.isNetworkOpen(false);
  online.isNetworkOpen(true);
  EXPECT_EQ(notices, 0);
  offline.isNetworkOpen(true);
  EXPECT_EQ(notices, 1);
}

TEST(DesktopServices, LinksGoToTheOpenerAsOneArgumentNeverThroughAShell) {
  std::string dir = freshFolder("open");
  std::string out = dir + "/args";
  std::string script = dir + "/opener";
  {
    std::ofstream s(script);
    s << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << out << "'\n";
  }
  ::chmod(script.c_str(), 0700);
  host::DesktopServices services(640, 960, true, dir);
  services.setOpener(script);
  // The link holds what a shell would act on: a space, a semicolon, quotes and a command
  // substitution. Had a shell seen it, touch would have created the file looked for at the end.
  const std::string link = "market://details?id=x;touch '" + dir + "/pwned' $(id)";
  services.openUrl(link);
  // The opener runs as a child process, so its output can be relied on only after it has ended.
  services.waitForChildren();
  EXPECT_EQ(readAll(out), "1|" + link + "\n");
  EXPECT_NE(::access((dir + "/pwned").c_str(), F_OK), 0);
}

TEST(DesktopServices, ConfigurationFolderFollowsXdg) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied at once, because the setenv calls below may invalidate the pointers getenv returned.
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/u", 1);
  ::setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(host::configFolder(), "/x/cfg/sternhalma");
  ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
  EXPECT_EQ(host::configFolder(), "/home/u/.config/sternhalma");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(host::configFolder(), "/home/u/.config/sternhalma");
  // The state folder (the games kept) follows XDG_STATE_HOME the same way.
  const char* oldState = std::getenv("XDG_STATE_HOME");
  std::string savedState = oldState ? oldState : "";
  ::setenv("XDG_STATE_HOME", "/x/state", 1);
  EXPECT_EQ(host::stateFolder(), "/x/state/sternhalma");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(host::stateFolder(), "/home/u/.local/state/sternhalma");
  // Put back only if it was set before; otherwise the unsetenv above has already left it as it
  // was. The same holds for XDG_CONFIG_HOME.
  if (oldState) ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(Sounds, NamesFindTheFileThatCanBeDecoded) {
  std::string root = freshFolder("sounds");
  ::mkdir((root + "/sounds").c_str(), 0700);
  // The files hold a single letter and no sound, so the lookup must go by name and existence
  // without trying to decode them.
  for (const char* f : {"sounds/click.wav", "sounds/click.m4a", "sounds/back.ogg", "sounds/theme.mp3"})
    std::ofstream(root + "/" + f) << "x";
  eng::FileUtils& files = eng::FileUtils::shared();
  files.setResourceRoot(root);
  files.setSearchPaths({"both", "all", "sounds"});
  struct Case {
    const char* name;
    const char* file;  // below the root, "" for none
  };
  const Case cases[] = {
      {"click.m4a", "sounds/click.wav"},  // the .wav beats the name itself
      {"back.m4a", "sounds/back.ogg"},   {"theme.mp3", "sounds/theme.mp3"}, {"missing.m4a", ""}, {"", ""},
  };
  for (const Case& c : cases) {
    // An empty expected file means an empty result; joining it regardless would wrongly ask for
    // the root with a slash after it.
    std::string want = *c.file ? root + "/" + c.file : "";
    EXPECT_EQ(eng::sdl::findSoundFile(c.name), want) << c.name;
  }
}

// SDL_mixer is loaded when the device opens: the effects play through it.
TEST(Sounds, TheDeviceOpensAndEffectsPlayThroughTheMixerLoadedThen) {
  // The null pointer is remembered apart from the text, so that at the end a variable that was
  // never set is removed again rather than set to an empty string.
  const char* before = std::getenv("SDL_AUDIODRIVER");
  const std::string saved = before ? before : "";
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  eng::FileUtils& files = eng::FileUtils::shared();
  files.setResourceRoot(STERN_RESOURCE_DIR);
  files.setSearchPaths({"both", "all", "sounds"});
  {
    // The inner block destroys the audio object before the driver variable is restored. With SDL's
    // dummy driver the device opens on machines without sound hardware.
    eng::sdl::MixerAudio audio;
    ASSERT_TRUE(audio.deviceOpen()) << SDL_GetError();
    // A non-zero result identifies a playing effect and 0 means nothing was started, as for the
    // missing file.
    EXPECT_NE(audio.playEffect("marble.m4a", false), 0u);
    EXPECT_EQ(audio.playEffect("missing.m4a", false), 0u);
  }
  if (before) {
    ::setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
  } else {
    ::unsetenv("SDL_AUDIODRIVER");
  }
}

// ---- dialogs over the scene ----

TEST(Overlay, DialogsAnswerTheButtonClickedOneAtATime) {
  std::vector<std::pair<uint64_t, int>> answers;
  // Answers are collected as handle and button index, so the final comparison checks who was
  // answered, with what and in which order.
  host::Overlay overlay([&](uint64_t h, int r) { answers.emplace_back(h, r); });
  overlay.layout(eng::Size(640, 960));
  EXPECT_FALSE(overlay.click(eng::Point(10, 10)));  // nothing up: the game gets it
  overlay.showDialog(7, "Rate", "Please", "", "");
  overlay.showMessage("Note", "Hello");
  overlay.showDialog(9, "Again", "?", "Yes", "No");
  ASSERT_EQ(overlay.pending(), 3u);
  // A copy of the rectangles of the box now shown, handle 7. Once that box closes they are out of
  // date, which is why the message box is asked for its own below.
  auto buttons = overlay.buttonRects();
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_TRUE(overlay.click(eng::Point(5, 5)));  // beside the buttons: taken, nothing answered
  EXPECT_TRUE(answers.empty());
  overlay.click(eng::Point(buttons[1].getMidX(), buttons[1].getMidY()));
  EXPECT_EQ(overlay.shownTitle(), "Note");
  ASSERT_EQ(overlay.buttonRects().size(), 1u);
  overlay.pressReturn();  // closes the message box, answers nothing
  overlay.pressEscape();  // the second button of the last dialog
  EXPECT_FALSE(overlay.active());
  // Handle 7 got 1 from the click on its second button and handle 9 got 1 from Escape. The message
  // box between them has no handle and leaves no entry.
  EXPECT_EQ(answers, (std::vector<std::pair<uint64_t, int>>{{7, 1}, {9, 1}}));
}

// The texts of the labels drawn on the shown box's buttons, first button first.
std::vector<std::string> buttonTexts(const host::Overlay& overlay) {
  std::vector<std::string> out;
  // A label belongs to a button when its position lies inside the button's rectangle, which leaves
  // out labels elsewhere in the box. Looping over the rectangles first gives button order,
  // whatever the order of the child nodes.
  for (const eng::Rect& r : overlay.buttonRects())
    for (eng::Node* n : overlay.root()->getChildren())
      if (auto* l = dynamic_cast<eng::Label*>(n); l && r.containsPoint(l->getPosition()))
        out.push_back(l->getString());
  return out;
}

TEST(Overlay, UnnamedButtonsTakeTheirTextsFromTheStringTables) {
  eng::testing::Harness harness;
  eng::FileUtils::shared().setResourceRoot(STERN_RESOURCE_DIR);
  eng::FileUtils::shared().setSearchPaths({"both", "all", "sounds"});
  struct Case {
    int language;
    std::vector<std::string> message, dialog;
  };
  // A message box has one button and a dialog two; in both languages the message's button has the
  // same text as the dialog's first.
  const Case cases[] = {
      {0, {"OK"}, {"OK", "Cancel"}},
      {1, {"\xE7\xA1\xAE\xE5\xAE\x9A"}, {"\xE7\xA1\xAE\xE5\xAE\x9A", "\xE5\x8F\x96\xE6\xB6\x88"}}};
  for (const Case& c : cases) {
    // The run state is cleared before the next language is loaded, so a turn does not depend on
    // the one before it.
    Settings::resetRunState();
    Settings::loadLanguageDefault(c.language);
    host::Overlay overlay([](uint64_t, int) {});
    overlay.showMessage("Note", "Hello");
    EXPECT_EQ(buttonTexts(overlay), c.message) << c.language;
    overlay.pressReturn();
    overlay.showDialog(3, "Rate", "Please", "", "");
    EXPECT_EQ(buttonTexts(overlay), c.dialog) << c.language;
    overlay.pressEscape();
    overlay.showDialog(4, "Again", "?", "Yes", "No");
    EXPECT_EQ(buttonTexts(overlay), (std::vector<std::string>{"Yes", "No"}))
        << "named buttons keep their texts";
  }
  // The language is process-wide, so the test leaves language 0 behind for those that follow.
  Settings::resetRunState();
  Settings::loadLanguageDefault(0);
}

// ---- the program, offscreen ----

struct HostRun {
  // Stays -1 if the program could not be started or was ended by a signal, so neither can be
  // mistaken for an exit status.
  int status = -1;
  std::string err;
};

// Without `display` the program sees no display and no chosen video driver.
HostRun runHost(const std::vector<std::string>& args, const std::string& config, bool display = true) {
  // Sending stderr to a file rather than a pipe means the child cannot block on a full pipe while
  // the parent waits for it. The config folder must already exist.
  std::string errFile = config + "/stderr";
  // The real resource folder comes first and the test's arguments after it, so a test can pass
  // --resources again and have its own value count.
  std::vector<std::string> all{STERN_HOST_BINARY, "--resources", STERN_RESOURCE_DIR};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of all, so that vector must not change or go away until the
  // program has been spawned.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // This is the child's whole environment: nothing is inherited, so the display, preferences and
  // home folder of whoever runs the tests have no influence.
  std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin",
                               "HOME=" + config};
  if (display) env.push_back("SDL_VIDEODRIVER=offscreen");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Descriptor 2 is stderr. O_TRUNC drops the messages of an earlier run in the same folder, which
  // would otherwise spoil the line counts.
  posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  HostRun r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.err = readAll(errFile);
  return r;
}

// Mean absolute difference per channel between two pictures of one size.
double difference(SDL_Surface* a, SDL_Surface* b) {
  // Pictures that are missing or differ in size count as hugely different, so they fail an upper
  // limit such as the splash test's 6.
  if (!a || !b || a->w != b->w || a->h != b->h) return 1e9;
  double sum = 0;
  long n = 0;
  // Looks at one pixel in nine. A pixel off by 6, 3 and 0 adds 9 to the sum and 3 to the count, a
  // mean of 3.
  for (int y = 0; y < a->h; y += 3)
    for (int x = 0; x < a->w; x += 3) {
      Rgba p = pixelOf(a, x, y), q = pixelOf(b, x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      n += 3;
    }
  return sum / static_cast<double>(n);
}

// The gap between the brightest and darkest sampled pixel. A picture of one colour gives 0, which
// is how the program tests recognise a blank screenshot.
double spread(SDL_Surface* s) {
  long lo = 1000, hi = -1;
  for (int y = 0; y < s->h; y += 7)
    for (int x = 0; x < s->w; x += 7) {
      long b = brightness(pixelOf(s, x, y));
      lo = std::min(lo, b);
      hi = std::max(hi, b);
    }
  return static_cast<double>(hi - lo);
}

TEST(Program, ScreenshotOfTheStartIsTheSplash) {
  std::string config = freshFolder("shot");
  std::string png = config + "/start.png";
  // The short delay takes the picture while the splash is still up.
  HostRun r = runHost({"--screenshot", png, "--after", "0.2"}, config);
  ASSERT_EQ(r.status, 0) << r.err;
  SDL_Surface* shot = IMG_Load(png.c_str());
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->w, 640);
  EXPECT_EQ(shot->h, 960);
  EXPECT_GT(spread(shot), 60) << "blank";
  SDL_Surface* splash = IMG_Load((std::string(STERN_RESOURCE_DIR) + "/both/Default.png").c_str());
  // The picture may lie in either resource folder; both is tried before all.
  if (!splash) splash = IMG_Load((std::string(STERN_RESOURCE_DIR) + "/all/Default.png").c_str());
  ASSERT_NE(splash, nullptr);
  // Compared as a mean per channel, so slight rendering differences pass while another screen does
  // not.
  EXPECT_LT(difference(shot, splash), 6);
  SDL_FreeSurface(splash);
  SDL_FreeSurface(shot);
  // The preference store lives under the configuration folder.
  EXPECT_EQ(::access((config + "/sternhalma/preferences.xml").c_str(), F_OK), 0);
}

TEST(Program, ScreenshotSizeFollowsTheDevice) {
  struct Case {
    const char* device;
    int w, h;
  };
  for (const Case& c : {Case{"tall", 640, 1136}, Case{"tablet", 768, 1024}}) {
    std::string config = freshFolder(std::string("dev_") + c.device);
    std::string png = config + "/d.png";
    HostRun r = runHost({"--device", c.device, "--screenshot", png, "--after", "0"}, config);
    ASSERT_EQ(r.status, 0) << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->w, c.w);
    EXPECT_EQ(shot->h, c.h);
    EXPECT_GT(spread(shot), 60) << c.device << ": blank";
    SDL_FreeSurface(shot);
  }
}

TEST(Program, BoardScreenShowsTheCentreHoleWhereTheLatticePutsIt) {
  std::string config = freshFolder("board");
  std::string png = config + "/game.png";
  HostRun r = runHost({"--scene", "game", "--screenshot", png, "--after", "0.5"}, config);
  // Only this pair of status and message skips the test; another failure still reaches the check
  // below.
  if (r.status == 2 && r.err.find("unknown scene") != std::string::npos)
    GTEST_SKIP() << "no board screen in this build";
  ASSERT_EQ(r.status, 0) << r.err;
  SDL_Surface* shot = IMG_Load(png.c_str());
  ASSERT_NE(shot, nullptr);
  // The board picture sits at (0.5 W, 0.53 H) scaled 5/9 on a phone.
  BoardPoint c;
  toPoint(kCentreHole, &c);
  const float s = 5.0f / 9.0f;
  // Maps a board point to a pixel. The board's middle, (640, 640), lands at x 320 and y 508.8; as
  // y runs up but picture rows run down, that is row 451. A point 180 to its right lands at x 420.
  auto frameAt = [&](float bx, float by) {
    float x = 320 + (bx - 640) * s, y = 0.53f * 960 + (by - 640) * s;
    return pixelOf(shot, static_cast<int>(x), static_cast<int>(960 - y));
  };
  // The hole's centre must be more than 60 darker than a spot a third of a grid step away from it.
  // A board drawn slightly out of place would miss the hole and fail.
  EXPECT_LT(brightness(frameAt(c.x, c.y)) + 60, brightness(frameAt(c.x, c.y + kGridDiff.y / 3)));
  SDL_FreeSurface(shot);
}

// A table in play from the recorded conversation, on each device kind: the user's red marbles
// in the bottom point (holes 0..9 still hold some) and the clock's red digits at its place.
TEST(Program, TableSceneShowsARecordedGameInPlay) {
  for (const char* device : {"phone", "tall", "tablet"}) {
    std::string config = freshFolder(std::string("table_") + device);
    std::string png = config + "/table.png";
    HostRun r =
        runHost({"--scene", "table", "--device", device, "--screenshot", png, "--after", "3"}, config);
    ASSERT_EQ(r.status, 0) << device << ": " << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_NE(shot, nullptr);
    EXPECT_GT(spread(shot), 60) << device << ": blank";
    // Red marbles low in the picture's middle third: the user's seat at the bottom.
    int red = 0;
    // On the phone this covers rows 640 to 863 and columns 213 to 425. At one pixel in nine, more
    // than 50 hits mean roughly 450 red pixels.
    for (int y = shot->h * 2 / 3; y < shot->h * 9 / 10; y += 3)
      for (int x = shot->w / 3; x < shot->w * 2 / 3; x += 3) {
        Rgba c = pixelOf(shot, x, y);
        if (c.r > 180 && c.g < 80 && c.b < 80) ++red;
      }
    EXPECT_GT(red, 50) << device;
    SDL_FreeSurface(shot);
  }
}

TEST(Program, MarblesSettleInTheirHoles) {
  std::string config = freshFolder("marbles");
  std::string png = config + "/game.png";
  // The long delay gives the marbles time to come to rest in their holes before the picture is
  // taken.
  HostRun r = runHost({"--scene", "game", "--screenshot", png, "--after", "8"}, config);
  if (r.status == 2 && r.err.find("unknown scene") != std::string::npos)
    GTEST_SKIP() << "no board screen in this build";
  ASSERT_EQ(r.status, 0) << r.err;
  SDL_Surface* shot = IMG_Load(png.c_str());
  ASSERT_NE(shot, nullptr);
  const float s = 5.0f / 9.0f;
  auto frameAt = [&](int hole) {
    BoardPoint p;
    toPoint(hole, &p);
    // The same mapping from board to picture as in the centre hole test; the two must change
    // together if the board is placed or scaled differently.
    float x = 320 + (p.x - 640) * s, y = 0.53f * 960 + (p.y - 640) * s;
    return pixelOf(shot, static_cast<int>(x), static_cast<int>(960 - y));
  };
  // Every home hole of the six seats shows the centre of one of the marbles.
  std::vector<Rgba> marbles;
  for (int seat = 1; seat <= 6; ++seat) {
    std::string file = std::string(STERN_RESOURCE_DIR) + "/all/marble" + std::to_string(seat) + ".png";
    SDL_Surface* m = IMG_Load(file.c_str());
    ASSERT_NE(m, nullptr) << file;
    marbles.push_back(pixelOf(m, m->w / 2, m->h / 2));
    SDL_FreeSurface(m);
  }
  int filled = 0;
  for (int seat = 1; seat <= 6; ++seat) {
    for (int hole : kOrigins[seat]) {
      Rgba got = frameAt(hole);
      for (const Rgba& m : marbles) {
        // The differences of the three channels are added up before comparing. The break counts a
        // hole once even if its colour is close to two marbles.
        if (std::abs(got.r - m.r) + std::abs(got.g - m.g) + std::abs(got.b - m.b) < 60) {
          ++filled;
          break;
        }
      }
    }
  }
  // The default seats: some play, and those that play fill all ten holes.
  EXPECT_GT(filled, 0);
  // Two seats in play give 20 and six give 60; a count such as 57 means a seat with empty or
  // wrongly placed marbles.
  EXPECT_EQ(filled % 10, 0) << filled;
  SDL_FreeSurface(shot);
}

// The room of a logged-in player, from the recorded conversation, on each device kind: avatars
// on their seats with their names above them, ready marks under those who are ready, free seats
// showing their seat pictures, and the playing mark on the playing table.
TEST(Program, FilledRoomShowsPlayersOnTheirSeatsOnEveryDevice) {
  struct Case {
    const char* device;
    bool tablet, tall;
    int h;
  };
  auto pictureCentre = [](const std::string& name) {
    SDL_Surface* p = IMG_Load((std::string(STERN_RESOURCE_DIR) + "/all/" + name).c_str());
    Rgba c = p ? pixelOf(p, p->w / 2, p->h / 2) : Rgba{-1, -1, -1, -1};
    if (p) SDL_FreeSurface(p);
    return c;
  };
  auto near = [](const Rgba& a, const Rgba& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 40;
  };
  const Rgba female = pictureCentre("AvatarFemale.png"), male = pictureCentre("AvatarMale.png");
  const Rgba ready = pictureCentre("ready.png"), freeSeat = pictureCentre("seat02.png");
  const Rgba playing = pictureCentre("CNCheckers.png");
  // Seat offsets of a six-seat table, seat 1 first.
  const eng::Point seats[6] = {{0, -80}, {70, -40}, {70, 40}, {0, 80}, {-70, 40}, {-70, -40}};
  for (const Case& c : {Case{"phone", false, false, 960}, Case{"tall", false, true, 1136},
                        Case{"tablet", true, false, 1024}}) {
    std::string config = freshFolder(std::string("room_") + c.device);
    std::string png = config + "/room.png";
    HostRun r =
        runHost({"--scene", "room", "--device", c.device, "--screenshot", png, "--after", "2"}, config);
    ASSERT_EQ(r.status, 0) << r.err;
    SDL_Surface* shot = IMG_Load(png.c_str());
    ASSERT_NE(shot, nullptr);
    // Loads the child's layout constants into this process, so that layout() below describes the
    // screen in the picture. It has to run for each device before the values are read.
    loadConstants(c.tablet, c.tall, false);
    const int n = layout().canvasColumnNum;
    auto table = [&](int t) {
      // Gives the table's place on its page, filled column by column from the top. With n at 3,
      // table 1 is at the top of the first column, table 2 below it, and table 4 at the top of the
      // second.
      int k = (t - 1) % layout().canvasMaxTablesInPage;
      return eng::Point(float(k / n) * layout().canvasTableDiffSize.width + layout().canvasTableOffset.x,
                        float(n - 1 - k % n) * layout().canvasTableDiffSize.height + layout().canvasTableOffset.y);
    };
    // Layout points have y running up from the bottom, picture rows run down from the top: y 0 on
    // the phone is row 959.
    auto at = [&](const eng::Point& p) { return pixelOf(shot, int(p.x), c.h - 1 - int(p.y)); };
    auto seat = [&](int t, int s) { return table(t) + seats[s - 1]; };
    // The ready mark is a badge on the 60 x 60 avatar, its centre 85% across and 35% up.
    const eng::Point readyBadge(0.35f * 60, -0.15f * 60);
    struct Player {
      const char* name;
      int table, seat;
      bool isFemale, isReady;
    };
    for (const Player& p : {Player{"Annika", 1, 1, true, true}, Player{"Bob", 1, 4, false, false},
                            Player{"Dora", 2, 5, true, true}, Player{"Fay", 3, 1, true, true}}) {
      const eng::Point place = seat(p.table, p.seat);
      EXPECT_TRUE(near(at(place), p.isFemale ? female : male)) << c.device << " " << p.name << ": no avatar";
      // Compared for equality, so Bob, who is not ready, must show no mark.
      EXPECT_EQ(near(at(place + readyBadge), ready), p.isReady)
          << c.device << " " << p.name << ": ready mark";
      // The name: white letters in a line above the avatar.
      int white = 0;
      // A strip of 61 by 15 pixels centred 44 above the avatar's centre. It starts at 37, clear of
      // the avatar, which ends at 30.
      for (int dx = -30; dx <= 30; ++dx)
        for (int dy = -7; dy <= 7; ++dy)
          white += brightness(at(place + eng::Point(float(dx), 44.0f + dy))) > 700;
      EXPECT_GT(white, 20) << c.device << " " << p.name << ": no name";
    }
    EXPECT_TRUE(near(at(seat(1, 2)), freeSeat)) << c.device << ": free seat";
    EXPECT_TRUE(near(at(table(3)), playing)) << c.device << ": playing mark";
    EXPECT_FALSE(near(at(table(1)), playing)) << c.device << ": playing mark on a waiting table";
    // Table 11 with its player Jun is on the first page only on a tall phone; elsewhere its place
    // on the second page is where the first page shows the free first seat of table 2.
    EXPECT_EQ(near(at(seat(11, 1)), pictureCentre("seat01.png")), !c.tall) << c.device << ": table 11";
    SDL_FreeSurface(shot);
  }
}

TEST(Program, LanguageCanBeForced) {
  std::string config = freshFolder("lang");
  std::string en = config + "/en.png", cn = config + "/cn.png";
  ASSERT_EQ(runHost({"--scene", "menu", "--lang", "en", "--screenshot", en}, config).status, 0);
  // Runs over the same configuration folder as the English run, so the option must also win over
  // whatever that run stored.
  ASSERT_EQ(runHost({"--scene", "menu", "--lang", "cn", "--screenshot", cn}, config).status, 0);
  SDL_Surface* a = IMG_Load(en.c_str());
  SDL_Surface* b = IMG_Load(cn.c_str());
  ASSERT_TRUE(a && b);
  EXPECT_GT(difference(a, b), 1.0) << "the Chinese screen shows other texts and pictures";
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
}

TEST(Program, RefusesUnknownScenesAndBadArgumentsWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The scene name with a newline comes back with '?' in its place, which keeps the message on one
  // line. The missing resource folder is noticed because the later --resources counts.
  const Case cases[] = {
      {{"--scene", "moon", "--screenshot", "x.png"}, "unknown scene 'moon'"},
      {{"--scene", "mo\non", "--screenshot", "x.png"}, "unknown scene 'mo?on'"},
      {{"--after", "soon"}, "bad --after"},
      {{"--server-address", "hall.example:888"}, "bad --server-address"},
      {{"--list-url", "ftp://lists.example/x"}, "bad --list-url"},
      {{"--resources", "/nonexistent/folder", "--screenshot", "x.png"}, "no resource folder"},
  };
  for (const Case& c : cases) {
    HostRun r = runHost(c.args, freshFolder("bad"));
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Exactly one newline: the message is a single finished line with no usage text or other
    // output after it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST(Program, WithoutADisplaySaysSoInOneLineAndEndsWithStatus2) {
  HostRun r = runHost({}, freshFolder("nodisplay"), false);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
  // The message must also point to --screenshot, the way to run without a display.
  EXPECT_NE(r.err.find("--screenshot"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  // A screenshot still needs none.
  std::string config = freshFolder("nodisplay_shot");
  // Again run with no display and no video driver named, yet it must succeed: taking a screenshot
  // has to arrange its own way of drawing.
  EXPECT_EQ(runHost({"--screenshot", config + "/s.png", "--after", "0"}, config, false).status, 0);
}

}  // namespace
}  // namespace host_test
