#pragma once
// The director: the running scene and the scene stack, the frame loop, the design
// resolution, and the entry points the host feeds (frame size, touches, frames).
//
// One frame (mainLoop):
//   1. make a pending scene change: the leaving scene's exit steps (for replace and
//      pop also its cleanup and release), then the new scene's enter steps;
//   2. step the connections' scheduler by dt (even while stopped or paused), then the
//      scheduler (running actions first, then selectors);
//   3. draw the running scene through the attached renderer (none attached: no draw),
//      only when the picture changed since the last drawing (setNeedsDraw: a node
//      on screen changed, the scene changed, the frame or the renderer changed);
//   4. drain the main thread's autorelease pool.
// A still screen thus costs one scheduler step per frame and no drawing; the host
// presents only frames that drew (frameDrawn).
// The director never reads the wall clock: the host or a test hands it each frame's
// dt, or attaches a Clock that mainLoop() reads.
//
// Show-all: the design area is scaled uniformly by min(frameW / designW, frameH /
// designH) into the frame and centred; the rest of the frame is letterbox. Frame
// points (from the host) have their origin at the frame's top left, y down; design
// points have theirs at the bottom left, y up. The window size code reads is the
// design size.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/geometry.h"
#include "engine/keypad.h"
#include "engine/renderer.h"

namespace eng {

class ActionManager;
class Scene;
class Scheduler;
class Touch;
class TouchDispatcher;
class KeypadDispatcher;

enum class ResolutionPolicy {
  kShowAll,   // uniform scale, whole design area visible, letterbox
  kExactFit,  // stretch each axis to the frame
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds from any fixed origin, never decreasing.
  virtual double now() = 0;
};

// A touch as the host reports it: an id that stays the same from down to up, and a
// point in frame pixels (origin top left).
struct FrameTouch {
  int id = 0;
  Point point;
};

class Director {
 public:
  static Director* getInstance();
  static bool hasInstance();
  // Drops the director and everything it holds (tests start from a clean one).
  static void destroyInstance();

  Scheduler* getScheduler() const { return scheduler_.get(); }
  // The connections' scheduler: stepped by every frame, also while the animation is stopped
  // (a minimised window) or the director paused, so that a connection keeps talking to its
  // server in the background.
  Scheduler* getIoScheduler() const { return ioScheduler_.get(); }
  ActionManager* getActionManager() const { return actionManager_.get(); }
  TouchDispatcher* getTouchDispatcher() const { return touchDispatcher_.get(); }
  KeypadDispatcher* getKeypadDispatcher() const { return keypadDispatcher_.get(); }

  // ---- scenes (every change takes effect at the start of the next frame) ----
  void runWithScene(Scene* scene);
  void replaceScene(Scene* scene);
  // Keeps the covered scene alive (it exits now and re-enters when popped back).
  void pushScene(Scene* scene);
  // With one scene left, popping ends the director.
  void popScene();
  // Leaves only the first scene of the stack.
  void popToRootScene();
  Scene* getRunningScene() const { return runningScene_; }
  std::size_t getSceneStackSize() const { return stack_.size(); }
  bool isSceneChangePending() const { return nextScene_ != nullptr; }
  // Makes a pending change now instead of at the next frame (start-up, tests).
  void flushSceneChange();

  // ---- frames ----
  void mainLoop(float dt);
  // With a clock: dt since the last frame (the animation interval on the first).
  void mainLoop();
  void setClock(Clock* clock) {
    clock_ = clock;
    lastClockTime_ = -1;
  }
  double getAnimationInterval() const { return animationInterval_; }
  void setAnimationInterval(double seconds);
  // Stopped, frames do nothing; the host may also stop calling mainLoop.
  void stopAnimation() { animating_ = false; }
  void startAnimation();
  bool isAnimating() const { return animating_; }
  // Paused, the scheduler does not run (and time does not pass); changes still draw.
  void pause() { paused_ = true; }
  void resume() { paused_ = false; }
  bool isPaused() const { return paused_; }
  // Ends at the next frame: the scene stack is dropped (the last running scene is
  // exited and cleaned up but kept readable until the director is destroyed);
  // hasEnded() then tells the host to quit.
  void end() { endPending_ = true; }
  bool hasEnded() const { return ended_; }
  double getTotalTime() const { return totalTime_; }
  unsigned long getTotalFrames() const { return totalFrames_; }
  void setDisplayStats(bool on) { displayStats_ = on; }
  bool isDisplayStats() const { return displayStats_; }
  // Drops textures and sprite frames that nothing else uses.
  void purgeCachedData();

  // ---- view ----
  void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
  void setFrameSize(float width, float height);
  const Size& getFrameSize() const { return frameSize_; }
  // The design size.
  const Size& getWinSize() const { return designSize_; }
  Size getVisibleSize() const { return designSize_; }
  Point getVisibleOrigin() const { return {}; }
  float getScaleX() const { return scaleX_; }
  float getScaleY() const { return scaleY_; }
  // Pixels from the frame's top-left corner to the design area's.
  Point getViewportOffset() const { return offset_; }
  FrameInfo getFrameInfo() const;
  Point convertFrameToDesign(const Point& framePoint) const;
  Point convertDesignToFrame(const Point& designPoint) const;
  // Between design points with y up and with y down.
  Point convertToGL(const Point& uiPoint) const { return {uiPoint.x, designSize_.height - uiPoint.y}; }
  Point convertToUI(const Point& glPoint) const { return {glPoint.x, designSize_.height - glPoint.y}; }

  // ---- touches from the host ----
  void handleTouchesBegin(const std::vector<FrameTouch>& touches);
  void handleTouchesMove(const std::vector<FrameTouch>& touches);
  void handleTouchesEnd(const std::vector<FrameTouch>& touches);
  void handleTouchesCancel(const std::vector<FrameTouch>& touches);
  // The back key (a desktop's Escape); true when a layer handled it.
  bool handleBackKey();
  // A desktop's letter key 'a'..'z' to the keypad layers; true when one handled it.
  bool handleLetterKey(char letter);
  // A desktop's step key (arrows, Home, End, Space) to the keypad layers.
  bool handleStepKey(StepKey key);
  // Cancels every touch in progress (the app goes to the background).
  void cancelAllTouches();
  static constexpr std::size_t kMaxTouches = 10;

  // ---- drawing ----
  void setRenderer(Renderer* renderer) {
    renderer_ = renderer;
    needsDraw_ = true;
  }
  Renderer* getRenderer() const { return renderer_; }
  // The picture changed: the next frame draws.
  void setNeedsDraw() { needsDraw_ = true; }
  bool needsDraw() const { return needsDraw_; }
  // Whether the last frame drew (and the host has a picture to present).
  bool frameDrawn() const { return frameDrawn_; }
  // Draws the running scene now, outside a frame (a window exposed or resized).
  void drawFrame();
  // Frames that drew, since the director began.
  unsigned long getDrawnFrames() const { return drawnFrames_; }

  // Called once when the director ends (the host closes its window).
  void setEndCallback(std::function<void()> fn) { endCallback_ = std::move(fn); }

  ~Director();

 private:
  Director();
  void setNextScene();
  void drawScene();
  void purgeDirector();
  void updateViewport();
  void setNext(Scene* scene);
  void leaveStack(Scene* scene);  // gives up the stack's reference to a scene taken off it
  std::vector<Touch*> touchesFor(const std::vector<FrameTouch>& touches, bool began, bool finishing);

  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<Scheduler> ioScheduler_;
  std::unique_ptr<ActionManager> actionManager_;
  std::unique_ptr<TouchDispatcher> touchDispatcher_;
  std::unique_ptr<KeypadDispatcher> keypadDispatcher_;

  std::vector<Scene*> stack_;      // retained
  Scene* runningScene_ = nullptr;  // retained
  Scene* nextScene_ = nullptr;     // retained
  Scene* endedScene_ = nullptr;    // retained: the last running scene after the end
  std::vector<Scene*> dropped_;    // covered scenes popped away, cleaned up at the change

  Clock* clock_ = nullptr;
  double lastClockTime_ = -1;
  double animationInterval_ = 1.0 / 60;
  bool animating_ = true;
  bool paused_ = false;
  bool endPending_ = false;
  bool ended_ = false;
  bool displayStats_ = false;
  double totalTime_ = 0;
  unsigned long totalFrames_ = 0;
  unsigned long drawnFrames_ = 0;
  bool needsDraw_ = true;
  bool frameDrawn_ = false;

  Size designSize_{640, 960};
  Size frameSize_{640, 960};
  ResolutionPolicy policy_ = ResolutionPolicy::kShowAll;
  float scaleX_ = 1, scaleY_ = 1;
  Point offset_;

  std::map<int, Touch*> touches_;  // retained, by host id
  Renderer* renderer_ = nullptr;
  std::function<void()> endCallback_;
};

}  // namespace eng
