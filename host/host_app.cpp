#include "host/host_app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/edit_box.h"
#include "engine/file_utils.h"
#include "engine/label.h"
#include "engine/message_box.h"
#include "engine/preferences.h"
#include "engine/scene.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/mixer_audio.h"
#include "engine/sdl/picture_ahead.h"
#include "engine/sdl/sdl_renderer.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"
#include "host/desktop_services.h"
#include "host/installed.h"
#include "host/keys.h"
#include "host/online.h"
#include "host/overlay.h"
#include "host/renderer_choice.h"
#include "host/scenes.h"
#include "host/wheel.h"
#include "host/window_place.h"
#include "localgame/game_store.h"
#include "shell/app_delegate.h"
#include "shell/line_settings.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/sound_app.h"

namespace host {

namespace {

constexpr double kFrame = 1.0 / 30;
constexpr double kProbeDelay = 0.25;  // seconds

bool isDir(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool hasEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// An X or Wayland display, or a video driver chosen by hand (SDL_VIDEODRIVER).
bool hasDisplay() { return hasEnv("DISPLAY") || hasEnv("WAYLAND_DISPLAY") || hasEnv("SDL_VIDEODRIVER"); }

void makeFolders(const std::string& path) {
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

// The window and what draws into it; SDL ends with them.
struct SdlHandles {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Surface* surface = nullptr;  // offscreen target
  SdlHandles() = default;
  SdlHandles(const SdlHandles&) = delete;
  SdlHandles& operator=(const SdlHandles&) = delete;
  ~SdlHandles() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
    if (window) SDL_DestroyWindow(window);
    IMG_Quit();
    SDL_Quit();
  }
};

// The engine's run, once started: its director and caches go with it, the preferences are written.
struct EngineRun {
  bool started = false;
  EngineRun() = default;
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;
  ~EngineRun() {
    if (!started) return;
    eng::Preferences::shared().flush();
    eng::Director::destroyInstance();
    eng::SpriteFrameCache::destroyInstance();
    eng::TextureCache::destroyInstance();
  }
};

// Everything that lives for one run, torn down in the order SDL needs.
class App {
 public:
  explicit App(const Options& o) : options_(o), delegate_(titleRoutes()) {}
  ~App();
  int start(const char* argv0);
  int loop();
  int screenshot();

 private:
  void syncFrameSize();
  void drawOverlay();
  void present();
  void handle(const SDL_Event& e);
  eng::Point toFramePixels(int x, int y) const;
  void touch(int phase, int x, int y);
  // The window's SDL renderer of that kind (the software one when it cannot be had).
  SDL_Renderer* makeSdlRenderer(RendererKind kind) const;
  // Draws from now on with a new renderer of that kind.
  void switchRenderer(RendererKind kind);
  // Takes the GL probe's answer once it is there (waiting up to `timeoutMs`).
  void settleRenderer(int timeoutMs);
  void reportRenderer(const std::optional<std::string>& glRenderer) const;
  // What the first picture does not need: the sound device and its effects, and the fonts.
  void afterFirstFrame();

  // Destroyed from the last member up: the engine first, then what it draws with, SDL last of
  // its own parts.
  const Options& options_;
  int deviceW_ = 640, deviceH_ = 960;
  GlProbe probe_;
  AppDelegate delegate_;
  std::unique_ptr<DesktopServices> services_;
  SdlHandles sdl_;
  std::unique_ptr<eng::sdl::FontLibrary> fonts_;
  std::unique_ptr<eng::sdl::SdlTextMeasurer> measurer_;
  std::unique_ptr<eng::sdl::PictureAhead> splash_;  // the first frame's picture, decoded meanwhile
  std::unique_ptr<eng::sdl::SdlRenderer> renderer_;
  Installed textMeasurer_;
  Installed audioBackend_;
  std::unique_ptr<Overlay> overlay_;
  Installed hostServices_;
  Installed messageBoxSink_;
  Installed textInputHook_;
  Installed storeFolder_;
  Installed online_;
  EngineRun engine_;
  bool background_ = false;
  bool mouseDown_ = false;
  bool touchOpen_ = false;  // the director has a touch down from the mouse
  eng::Point downAt_;       // where it went down, in design units
  bool quit_ = false;
  bool redraw_ = false;  // the window needs its picture again at once
};

App::~App() {
  // The window's place is kept while the window is still there (and written with the preferences).
  if (engine_.started) keepWindowPlace(sdl_.window, options_.device);
}

int App::start(const char* argv0) {
  const bool offscreen = !options_.screenshot.empty();
  if (!options_.scene.empty()) {
    bool known = false;
    std::string names;
    for (const auto& n : sceneNames()) {
      known = known || n == options_.scene;
      names += (names.empty() ? "" : ", ") + n;
    }
    if (!known) {
      std::fprintf(stderr, "sternhalma: unknown scene '%s' (this build has: %s)\n",
                   shown(options_.scene).c_str(), names.c_str());
      return 2;
    }
  }
  std::string root = options_.resources.empty() ? defaultResourceRoot(argv0) : options_.resources;
  if (!isDir(root)) {
    std::fprintf(stderr, "sternhalma: no resource folder '%s'\n", shown(root).c_str());
    return 2;
  }

  // Without a display SDL would go on with no window at all.
  if (!offscreen && !hasDisplay()) {
    std::fprintf(stderr,
                 "sternhalma: no display: set DISPLAY, or use --screenshot for pictures without one\n");
    return 2;
  }

  deviceFrame(options_.device, &deviceW_, &deviceH_);
  // Decoded pictures and the GL driver's textures are megabytes each. A fixed
  // threshold keeps them in their own mappings, returned when freed; glibc's
  // sliding one would move them into the heap after the first was freed, where
  // the screens gone leave megabytes held.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // Forked first, while this process is small and has no threads; it reads the
  // GL string once the first frame is up.
  if (!offscreen && needsGlProbe(options_.renderer, std::getenv("SDL_RENDER_DRIVER"))) probe_.start();
  const std::string config = configFolder();
  services_ = std::make_unique<DesktopServices>(static_cast<float>(deviceW_), static_cast<float>(deviceH_),
                                                !options_.offline, config);
  hostServices_ = Installed([before = OSNative::setHost(services_.get())] { OSNative::setHost(before); });
  eng::FileUtils::shared().setResourceRoot(root);
  IMG_Init(IMG_INIT_PNG);
  // The splash picture is read and decoded while SDL connects to the display and
  // opens the window (a scene chosen by hand replaces the splash before it shows).
  if (options_.scene.empty()) {
    eng::FileUtils probe;
    probe.setResourceRoot(root);
    probe.setSearchPaths(AppDelegate::resourceFolders());
    splash_ = std::make_unique<eng::sdl::PictureAhead>(probe.fullPathForFilename(screenBackgroundPicture()));
  }
  // A screenshot needs no display: it draws into a surface with the software renderer.
  if (SDL_Init(offscreen ? 0 : SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "sternhalma: cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer presents its window surface straight to the window,
  // not through a GL texture: no GL driver loaded, one copy of the frame less.
  // (The environment variable still overrides a default.)
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  // Textured quads with colour and alpha modulation and blending are what
  // fixed-function GL does as well: no GLSL shader set compiled and kept.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_OPENGL_SHADERS, "0", SDL_HINT_DEFAULT);
  // The renderers draw flat pictures: no depth or stencil buffer beside the frame.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  // The preferences first: they hold the window's place of the last run.
  makeFolders(config);
  eng::Preferences::shared().open(eng::joinPath(config, "preferences.xml"));
  storeFolder_ = Installed([before = LocalGameStore::folder()] { LocalGameStore::setFolder(before); });
  LocalGameStore::setFolder(stateFolder());
  if (offscreen) {
    sdl_.surface = SDL_CreateRGBSurfaceWithFormat(0, deviceW_, deviceH_, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_.renderer = sdl_.surface ? SDL_CreateSoftwareRenderer(sdl_.surface) : nullptr;
  } else {
    // Resizable: the phone screen is scaled into it with its shape kept.
    const WindowPlace place = openingPlace(options_.device);
    sdl_.window = SDL_CreateWindow(
        "Sternhalma", place.x, place.y, place.width, place.height,
        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (place.maximized ? SDL_WINDOW_MAXIMIZED : 0));
    if (!sdl_.window) {
      std::fprintf(stderr, "sternhalma: cannot open a window: %s\n", SDL_GetError());
      return 1;
    }
    // Until the GL probe answers, the software renderer: it starts fastest, and
    // where the answer is a real GPU the window changes over when it comes.
    const RendererKind kind =
        probe_.running() ? RendererKind::kSoftware
                         : chooseRenderer(options_.renderer, std::getenv("SDL_RENDER_DRIVER"), std::nullopt);
    sdl_.renderer = makeSdlRenderer(kind);
    if (!probe_.running()) reportRenderer(std::nullopt);
    SDL_StopTextInput();
  }
  if (!sdl_.renderer) {
    std::fprintf(stderr, "sternhalma: cannot draw: %s\n", SDL_GetError());
    return 1;
  }

  fonts_ = std::make_unique<eng::sdl::FontLibrary>();
  measurer_ = std::make_unique<eng::sdl::SdlTextMeasurer>(*fonts_);
  eng::Label::setTextMeasurer(measurer_.get());
  textMeasurer_ = Installed([] { eng::Label::setTextMeasurer(nullptr); });
  renderer_ = std::make_unique<eng::sdl::SdlRenderer>(sdl_.renderer, *fonts_);
  renderer_->setPictureAhead(splash_.get());

  overlay_ = std::make_unique<Overlay>(
      [](uint64_t handle, int result) { nativeShowOptionDialogResult(handle, result); });
  Overlay* overlay = overlay_.get();
  services_->setDialogShower(
      [overlay](uint64_t handle, const std::string& title, const std::string& message, const std::string& b1,
                const std::string& b2) { overlay->showDialog(handle, title, message, b1, b2); });
  services_->setOfflineNotice([overlay] {
    overlay->showMessage("Sternhalma", "There is no network connection (started with --offline).");
  });
  eng::setMessageBoxSink([overlay](const std::string& title, const std::string& message) {
    overlay->showMessage(title, message);
  });
  messageBoxSink_ = Installed([] { eng::setMessageBoxSink({}); });
  if (!offscreen) {
    eng::EditBox::setTextInputHook([](eng::EditBox* box, bool editing) {
      if (!editing) {
        SDL_StopTextInput();
        return;
      }
      // The input method's window goes beside the box.
      eng::Director* d = eng::Director::getInstance();
      eng::Rect r = box->nodeToWorldTransform().applyToRect(
          eng::Rect(0, 0, box->getContentSize().width, box->getContentSize().height));
      eng::Point tl = d->convertDesignToFrame(eng::Point(r.getMinX(), r.getMaxY()));
      eng::Point br = d->convertDesignToFrame(eng::Point(r.getMaxX(), r.getMinY()));
      SDL_Rect rect{static_cast<int>(tl.x), static_cast<int>(tl.y), static_cast<int>(br.x - tl.x),
                    static_cast<int>(br.y - tl.y)};
      SDL_SetTextInputRect(&rect);
      SDL_StartTextInput();
    });
    textInputHook_ = Installed([] { eng::EditBox::setTextInputHook(nullptr); });
  }
  if (options_.lang == "cn") AppDelegate::setDeviceLanguage("zh_CN.UTF-8");
  if (options_.lang == "en") AppDelegate::setDeviceLanguage("en_US.UTF-8");
  online_ = setUpOnline(options_);
  // A screenshot stays the same from run to run: no network. Otherwise the server list is
  // fetched at start-up and on each return to the foreground.
  if (!options_.offline && !offscreen) delegate_.setServerListFetch([] { LineSettings::checkNewServers(); });

  eng::Director* d = eng::Director::getInstance();
  engine_.started = true;
  d->setRenderer(renderer_.get());
  if (!delegate_.applicationDidFinishLaunching()) {
    std::fprintf(stderr, "sternhalma: the start-up sequence failed\n");
    return 1;
  }
  if (!options_.scene.empty()) {
    eng::Scene* scene = makeScene(options_.scene, delegate_.routes());
    if (!scene) {
      std::fprintf(stderr, "sternhalma: the scene '%s' could not be made\n", options_.scene.c_str());
      return 1;
    }
    // Replaces the first splash before it ever enters.
    d->replaceScene(scene);
  }
  syncFrameSize();
  return -1;
}

SDL_Renderer* App::makeSdlRenderer(RendererKind kind) const {
  SDL_Renderer* r = nullptr;
  if (kind == RendererKind::kSoftware) {
    r = SDL_CreateRenderer(sdl_.window, -1, SDL_RENDERER_SOFTWARE);
  } else if (kind == RendererKind::kAccelerated) {
    // The first accelerated driver, whatever SDL_RENDER_DRIVER says.
    for (int i = 0, n = SDL_GetNumRenderDrivers(); i < n && !r; ++i) {
      SDL_RendererInfo info;
      if (SDL_GetRenderDriverInfo(i, &info) == 0 && (info.flags & SDL_RENDERER_ACCELERATED))
        r = SDL_CreateRenderer(sdl_.window, i, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    }
  } else {
    r = SDL_CreateRenderer(sdl_.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  if (!r) r = SDL_CreateRenderer(sdl_.window, -1, SDL_RENDERER_SOFTWARE);
  return r;
}

void App::reportRenderer(const std::optional<std::string>& glRenderer) const {
  SDL_RendererInfo info;
  if (!sdl_.renderer || SDL_GetRendererInfo(sdl_.renderer, &info) != 0) return;
  std::string why;
  if (glRenderer) {
    why = "; OpenGL here is " + shown(*glRenderer) +
          (isSoftwareRasteriser(*glRenderer) ? ", a software rasteriser" : "");
  } else if (options_.renderer == RendererOption::kAuto && !std::getenv("SDL_RENDER_DRIVER")) {
    why = "; no OpenGL here";
  }
  std::fprintf(stderr, "sternhalma: drawing with SDL's %s renderer%s\n", info.name, why.c_str());
}

void App::settleRenderer(int timeoutMs) {
  std::optional<std::string> gl;
  if (!probe_.running() || !probe_.poll(timeoutMs, &gl)) return;
  const RendererKind kind = chooseRenderer(options_.renderer, nullptr, gl);
  if (kind != RendererKind::kSoftware) switchRenderer(kind);
  reportRenderer(gl);
}

void App::switchRenderer(RendererKind kind) {
  // The engine's textures read their pictures again into the new renderer.
  eng::Director* d = eng::Director::getInstance();
  d->setRenderer(nullptr);
  renderer_.reset();
  SDL_DestroyRenderer(sdl_.renderer);
  sdl_.renderer = makeSdlRenderer(kind);
  if (!sdl_.renderer) {
    std::fprintf(stderr, "sternhalma: cannot draw: %s\n", SDL_GetError());
    quit_ = true;
    return;
  }
  renderer_ = std::make_unique<eng::sdl::SdlRenderer>(sdl_.renderer, *fonts_);
  d->setRenderer(renderer_.get());
  syncFrameSize();
  redraw_ = true;
}

void App::afterFirstFrame() {
  // Taken by the first frame, or not wanted.
  renderer_->setPictureAhead(nullptr);
  splash_.reset();
  eng::AudioEngine::shared().setBackend(std::make_unique<eng::sdl::MixerAudio>());
  audioBackend_ = Installed([] { eng::AudioEngine::shared().setBackend(nullptr); });
  // The start-up sequence loaded them into the silent backend.
  SoundApp::loadAllSounds();
  if (!fonts_->ok()) std::fprintf(stderr, "sternhalma: fonts unavailable: %s\n", TTF_GetError());
}

void App::syncFrameSize() {
  int w = deviceW_, h = deviceH_;
  if (sdl_.window) SDL_GetRendererOutputSize(sdl_.renderer, &w, &h);
  eng::Director* d = eng::Director::getInstance();
  if (w > 0 && h > 0 && (d->getFrameSize().width != w || d->getFrameSize().height != h))
    d->setFrameSize(static_cast<float>(w), static_cast<float>(h));
  overlay_->layout(d->getWinSize());
}

void App::drawOverlay() {
  if (!overlay_->active() || !overlay_->root()) return;
  eng::Director* d = eng::Director::getInstance();
  renderer_->beginOverlay(d->getFrameInfo());
  overlay_->root()->visit(*renderer_);
  renderer_->endFrame();
}

eng::Point App::toFramePixels(int x, int y) const {
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(sdl_.window, &ww, &wh);
  SDL_GetRendererOutputSize(sdl_.renderer, &ow, &oh);
  float sx = ww > 0 ? static_cast<float>(ow) / static_cast<float>(ww) : 1;
  float sy = wh > 0 ? static_cast<float>(oh) / static_cast<float>(wh) : 1;
  return eng::Point(static_cast<float>(x) * sx, static_cast<float>(y) * sy);
}

// phase: 0 down, 1 move, 2 up.
void App::touch(int phase, int x, int y) {
  eng::Director* d = eng::Director::getInstance();
  eng::Point p = toFramePixels(x, y);
  if (overlay_->active()) {
    // A box that came up under a finger takes that touch from the game.
    if (touchOpen_) d->cancelAllTouches();
    touchOpen_ = false;
    if (phase == 0) overlay_->click(d->convertFrameToDesign(p));
    return;
  }
  std::vector<eng::FrameTouch> t{{1, p}};
  if (phase == 0) {
    d->handleTouchesBegin(t);
    touchOpen_ = true;
    downAt_ = d->convertFrameToDesign(p);
  }
  if (phase == 1 && touchOpen_) d->handleTouchesMove(t);
  if (phase == 2 && touchOpen_) {
    d->handleTouchesEnd(t);
    touchOpen_ = false;
    // A click on a page dot, which a finger could hardly hit.
    clickPageDot(d->getRunningScene(), downAt_, d->convertFrameToDesign(p));
  }
}

void App::handle(const SDL_Event& e) {
  eng::Director* d = eng::Director::getInstance();
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !background_) {
        background_ = true;
        mouseDown_ = false;
        touchOpen_ = false;
        d->cancelAllTouches();
        delegate_.applicationDidEnterBackground();
      } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) &&
                 background_) {
        background_ = false;
        delegate_.applicationWillEnterForeground();
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        syncFrameSize();
      }
      switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          redraw_ = true;
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button != SDL_BUTTON_LEFT || e.button.which == SDL_TOUCH_MOUSEID) break;
      mouseDown_ = true;
      touch(0, e.button.x, e.button.y);
      break;
    case SDL_MOUSEMOTION:
      if (mouseDown_ && e.motion.which != SDL_TOUCH_MOUSEID) touch(1, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
      mouseDown_ = false;
      touch(2, e.button.x, e.button.y);
      break;
    case SDL_MOUSEWHEEL: {
      if (overlay_->active() || mouseDown_) break;
      int mx = 0, my = 0;
      SDL_GetMouseState(&mx, &my);
      float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dx = -dx, dy = -dy;
      scrollUnder(d->getRunningScene(), d->convertFrameToDesign(toFramePixels(mx, my)), dx, dy);
      break;
    }
    case SDL_TEXTEDITING:
    case SDL_TEXTINPUT:
      typeText(e, *overlay_);
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_F11) {
        if (!e.key.repeat) toggleFullScreen(sdl_.window);
        break;
      }
      pressKey(e.key, *overlay_);
      break;
    default:
      break;
  }
}

void App::present() { SDL_RenderPresent(sdl_.renderer); }

int App::loop() {
  eng::Director* d = eng::Director::getInstance();
  const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
  auto seconds = [freq] { return static_cast<double>(SDL_GetPerformanceCounter()) / freq; };
  double lastFrame = seconds(), due = lastFrame;
  bool first = true;
  double shown = -1;  // when the first frame was presented
  Uint64 reaped = 0;
  while (!quit_ && !d->hasEnded()) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
    if (probe_.running()) settleRenderer(0);
    if (quit_) break;
    if (redraw_ && !first) {
      // Exposed, resized or restored: the window shows nothing sensible until
      // drawn. (Before the first frame, that frame draws it.)
      redraw_ = false;
      d->drawFrame();
      drawOverlay();
      present();
    }
    const double now = seconds();
    if (now < due) {
      // Nothing to do until the next frame is due or an event comes.
      SDL_WaitEventTimeout(nullptr, std::max(1, static_cast<int>((due - now) * 1000)));
      continue;
    }
    const double since = now - lastFrame;
    lastFrame = now;
    // Frames on a steady 1/30 s beat; after a stall, no burst of frames to catch up.
    due += kFrame;
    if (due <= now) due = now + kFrame;
    first = false;
    // A long stall (a dragged window) counts as one slow frame, not a jump in time.
    d->mainLoop(static_cast<float>(std::min(since, 0.25) * options_.speed));
    // Only a frame that drew is presented: a still screen presents nothing.
    if (d->frameDrawn() && !d->hasEnded()) {
      drawOverlay();
      present();
      redraw_ = false;
      if (shown < 0) {
        shown = now;
        afterFirstFrame();
      }
    }
    // The GL probe's driver loads on the side a little after the first picture, not
    // beside the work that puts it up.
    if (shown >= 0 && now - shown > kProbeDelay) probe_.go();
    if (++reaped % 60 == 0) services_->reapChildren();
  }
  if (!d->hasEnded()) {
    d->end();
    d->mainLoop(0);
  }
  return 0;
}

int App::screenshot() {
  eng::Director* d = eng::Director::getInstance();
  const int frames = std::max(1, static_cast<int>(std::lround(options_.after / kFrame)));
  for (int i = 0; i < frames; ++i) d->mainLoop(i == 0 ? 0.0f : static_cast<float>(kFrame));
  drawOverlay();
  SDL_RenderPresent(sdl_.renderer);
  if (IMG_SavePNG(sdl_.surface, options_.screenshot.c_str()) != 0) {
    std::fprintf(stderr, "sternhalma: cannot write '%s': %s\n", shown(options_.screenshot).c_str(),
                 IMG_GetError());
    return 1;
  }
  return 0;
}

}  // namespace

std::string defaultResourceRoot(const char* argv0) {
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(argv0 ? argv0 : "");
  auto slash = self.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  // A folder with the sheets in it; an empty one left by an old install does not count.
  auto holdsData = [](const std::string& root) { return isDir(eng::joinPath(root, "both")); };
  for (const std::string& root : {eng::joinPath(dir, STERN_DATA_FROM_BIN), std::string(STERN_RESOURCE_DIR),
                                  std::string(STERN_DATA_DIR)}) {
    if (holdsData(root)) return root;
  }
  return eng::joinPath(dir, "resources");
}

int run(const Options& options, const char* argv0) {
  App app(options);
  int status = app.start(argv0);
  if (status >= 0) return status;
  return options.screenshot.empty() ? app.loop() : app.screenshot();
}

}  // namespace host
