/*
 * Runs the game frame by frame: it applies scene changes, steps the schedulers, draws and drains
 * the pool. Calls that change scenes edit the stack and record the next scene, and setNextScene
 * carries the change out later. Scenes are counted by hand, with one reference for each stack slot
 * and one each for the running, next and ended scene. Host touches are mapped to design points and
 * kept by id from down to up. Ending through end() likewise waits for the purge at the start of
 * the next frame.
 */
#include "engine/director.h"

#include <algorithm>
#include <utility>

#include "engine/action_manager.h"
#include "engine/keypad.h"
#include "engine/ref.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "engine/sprite_frame_cache.h"
#include "engine/texture.h"
#include "engine/touch.h"

namespace eng {

namespace {
Director* g_director = nullptr;
}

Director* Director::getInstance() {
  if (!g_director) g_director = new Director();
  return g_director;
}

bool Director::hasInstance() { return g_director != nullptr; }

void Director::destroyInstance() {
  if (!g_director) return;
  g_director->purgeDirector();
  if (Scene* s = std::exchange(g_director->endedScene_, nullptr)) s->release();
  // Whatever the frame left in the pool may still need the director to die.
  AutoreleasePool::base().drain();
  SpriteFrameCache::destroyInstance();
  TextureCache::destroyInstance();
  AutoreleasePool::base().drain();
  // Gone before its parts: whatever their destruction frees finds no director and
  // does not reach into it.
  Director* d = g_director;
  g_director = nullptr;
  delete d;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()),
      ioScheduler_(std::make_unique<Scheduler>()),
      actionManager_(std::make_unique<ActionManager>()),
      touchDispatcher_(std::make_unique<TouchDispatcher>()),
      keypadDispatcher_(std::make_unique<KeypadDispatcher>()) {
  scheduler_->scheduleUpdate(
      actionManager_.get(), Scheduler::kPrioritySystem,
      [am = actionManager_.get()](float dt) { am->update(dt); }, false);
  updateViewport();
}

// Members are destroyed in reverse order of declaration, so the action manager goes before the
// scheduler whose callback holds a bare pointer to it. All are therefore emptied here, while every
// part still exists.
Director::~Director() {
  touchDispatcher_->removeAllDelegates();
  keypadDispatcher_->removeAll();
  actionManager_->removeAllActions();
  scheduler_->unscheduleAll();
  ioScheduler_->unscheduleAll();
}

// ---- scenes ----

void Director::setNext(Scene* scene) { assignRetained(nextScene_, scene); }

void Director::runWithScene(Scene* scene) {
  if (!scene || runningScene_ || !stack_.empty()) {
    replaceScene(scene);
    return;
  }
  pushScene(scene);
  startAnimation();
}

void Director::replaceScene(Scene* scene) {
  if (!scene) return;
  if (stack_.empty()) {
    scene->retain();
    stack_.push_back(scene);
    setNext(scene);
    return;
  }
  // Retained before the old top is given up, so replacing a scene with itself cannot drop its
  // count to zero.
  scene->retain();
  Scene* old = stack_.back();
  stack_.back() = scene;
  // A covered-and-replaced top that never ran is dropped at the change as well.
  if (old != scene) {
    leaveStack(old);
  } else {
    old->release();
  }
  setNext(scene);
}

void Director::pushScene(Scene* scene) {
  if (!scene) return;
  scene->retain();
  stack_.push_back(scene);
  setNext(scene);
}

void Director::leaveStack(Scene* scene) {
  // The running scene is cleaned up by the change itself; any other is dropped there.
  if (scene != runningScene_) {
    dropped_.push_back(scene);  // takes over the stack's reference
  } else {
    scene->release();
  }
}

void Director::popScene() {
  if (stack_.empty()) return;
  Scene* top = stack_.back();
  stack_.pop_back();
  // A scene that is running keeps its own reference, so it stays up until the next frame carries
  // out the end.
  if (stack_.empty()) {
    top->release();
    end();
    return;
  }
  leaveStack(top);
  setNext(stack_.back());
}

// With A, B and C stacked and C running, C only loses its stack reference, B moves to dropped_ and
// A becomes next. The change then exits and cleans up C, enters A, and cleans up B last.
void Director::popToRootScene() {
  if (stack_.size() <= 1) return;
  while (stack_.size() > 1) {
    Scene* s = stack_.back();
    stack_.pop_back();
    leaveStack(s);
  }
  setNext(stack_.back());
}

void Director::setNextScene() {
  Scene* next = nextScene_;
  nextScene_ = nullptr;  // the reference moves to runningScene_
  if (next == runningScene_) {
    // Pushed and popped back within one frame: nothing changes.
    if (next) next->release();
  } else {
    Scene* leaving = runningScene_;
    runningScene_ = next;
    if (leaving) {
      leaving->exitTree();
      // A covered scene (push) is still in the stack and keeps its actions.
      if (std::find(stack_.begin(), stack_.end(), leaving) == stack_.end()) leaving->cleanup();
      leaving->release();
    }
    if (runningScene_) runningScene_->enterTree();
    needsDraw_ = true;
    if (renderer_) renderer_->sceneChanged();
  }
  // Covered scenes removed from the stack by pop, pop to root or replace.
  std::vector<Scene*> dropped;
  // Swapped out first, so a cleanup that changes scenes again fills a new list instead of the one
  // being walked.
  dropped.swap(dropped_);
  for (Scene* s : dropped) {
    s->cleanup();
    s->release();
  }
}

void Director::flushSceneChange() {
  if (nextScene_ || !dropped_.empty()) setNextScene();
}

// ---- frames ----

void Director::setAnimationInterval(double seconds) {
  if (seconds > 0) animationInterval_ = seconds;
}

void Director::startAnimation() {
  animating_ = true;
  lastClockTime_ = -1;  // no catch-up for the time spent stopped
  needsDraw_ = true;
}

void Director::mainLoop() {
  double dt = animationInterval_;
  // The first reading after a start or a new clock has no predecessor, so the plain interval is
  // used. Readings of 2.0 and then 2.5 give 0.5, and one that goes back gives 0.
  if (clock_) {
    double now = clock_->now();
    if (lastClockTime_ >= 0) dt = std::max(0.0, now - lastClockTime_);
    lastClockTime_ = now;
  }
  mainLoop(static_cast<float>(dt));
}

void Director::mainLoop(float dt) {
  frameDrawn_ = false;
  if (ended_) return;
  // An end asked for during a frame is carried out here, at the start of the next, so the frame
  // that asked still finishes its steps and drawing.
  if (endPending_) {
    purgeDirector();
    return;
  }
  if (!(dt >= 0)) dt = 0;  // negative or NaN from a confused clock
  ioScheduler_->update(dt);
  if (!animating_) {
    AutoreleasePool::base().drain();
    return;
  }
  flushSceneChange();
  if (!paused_) {
    totalTime_ += dt;
    scheduler_->update(dt);
  }
  if (needsDraw_) drawScene();
  if (renderer_ && renderer_->tick(dt)) needsDraw_ = true;
  ++totalFrames_;
  AutoreleasePool::base().drain();
}

void Director::drawFrame() {
  if (ended_) return;
  drawScene();
}

void Director::drawScene() {
  if (!renderer_) return;
  // Cleared first: whatever the drawing itself changes shows in the next frame.
  needsDraw_ = false;
  frameDrawn_ = true;
  ++drawnFrames_;
  renderer_->resetTransform();
  renderer_->beginFrame(getFrameInfo());
  if (runningScene_) runningScene_->visit(*renderer_);
  renderer_->endFrame();
}

void Director::purgeDirector() {
  endPending_ = false;
  // Touches are cancelled while their delegates are still registered, so the layers can hear of
  // it.
  cancelAllTouches();
  if (runningScene_) {
    runningScene_->exitTree();
    runningScene_->cleanup();
    // Kept (exited, cleaned up) until the director is dropped, so what the last
    // frame showed can still be read after the end.
    if (endedScene_) endedScene_->release();
    endedScene_ = runningScene_;
    runningScene_ = nullptr;
  }
  if (nextScene_) {
    nextScene_->release();
    nextScene_ = nullptr;
  }
  std::vector<Scene*> all;
  all.swap(stack_);
  for (Scene* s : dropped_) all.push_back(s);
  dropped_.clear();
  for (Scene* s : all) {
    s->cleanup();
    s->release();
  }
  touchDispatcher_->removeAllDelegates();
  keypadDispatcher_->removeAll();
  scheduler_->unscheduleAll();
  ioScheduler_->unscheduleAll();
  actionManager_->removeAllActions();
  SpriteFrameCache::getInstance()->removeSpriteFrames();
  TextureCache::getInstance()->removeAllTextures();
  AutoreleasePool::base().drain();
  // destroyInstance purges again after a normal end; remembering the earlier state keeps the
  // callback to one call. ended_ is set before it, so the callback sees hasEnded() as true.
  bool first = !ended_;
  ended_ = true;
  if (first && endCallback_) endCallback_();
}

void Director::purgeCachedData() {
  SpriteFrameCache::getInstance()->removeUnusedSpriteFrames();
  TextureCache::getInstance()->removeUnusedTextures();
}

// ---- view ----

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
  // Written as a negated comparison so that NaN is refused too. Positive sizes keep the divisions
  // in updateViewport and convertFrameToDesign away from zero.
  if (!(width > 0) || !(height > 0)) return;
  designSize_ = Size(width, height);
  policy_ = policy;
  updateViewport();
  needsDraw_ = true;
}

void Director::setFrameSize(float width, float height) {
  if (!(width > 0) || !(height > 0)) return;
  frameSize_ = Size(width, height);
  updateViewport();
  needsDraw_ = true;
}

void Director::updateViewport() {
  scaleX_ = frameSize_.width / designSize_.width;
  scaleY_ = frameSize_.height / designSize_.height;
  if (policy_ == ResolutionPolicy::kShowAll) scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
  offset_ = Point((frameSize_.width - designSize_.width * scaleX_) / 2,
                  (frameSize_.height - designSize_.height * scaleY_) / 2);
}

FrameInfo Director::getFrameInfo() const {
  FrameInfo f;
  f.frameSize = frameSize_;
  f.designSize = designSize_;
  f.scale = scaleX_;
  f.offset = offset_;
  return f;
}

// In that same show-all layout, frame point (640, 720) becomes x = (640 - 160) / 1.5 = 320 and y =
// 960 - 720 / 1.5 = 480, the middle of the design. Subtracting from the height turns y the other
// way up.
Point Director::convertFrameToDesign(const Point& p) const {
  return {(p.x - offset_.x) / scaleX_, designSize_.height - (p.y - offset_.y) / scaleY_};
}

Point Director::convertDesignToFrame(const Point& p) const {
  return {offset_.x + p.x * scaleX_, offset_.y + (designSize_.height - p.y) * scaleY_};
}

// ---- touches ----

std::vector<Touch*> Director::touchesFor(const std::vector<FrameTouch>& in, bool began, bool finishing) {
  std::vector<Touch*> out;
  for (const FrameTouch& ft : in) {
    Point p = convertFrameToDesign(ft.point);
    auto it = touches_.find(ft.id);
    if (began) {
      // A repeated down for an id already down, or too many fingers: dropped.
      if (it != touches_.end() || touches_.size() >= kMaxTouches) continue;
      Touch* t = Touch::create(ft.id, p);
      t->retain();
      touches_[ft.id] = t;
      out.push_back(t);
    } else {
      if (it == touches_.end()) continue;  // never began: dropped
      // An id listed twice in one batch counts once, with its first point. When finishing, this
      // also stops the same touch from being given to the pool twice.
      if (std::find(out.begin(), out.end(), it->second) != out.end()) continue;
      it->second->setLocation(p);
      out.push_back(it->second);
    }
  }
  // Finished touches leave the map before the dispatch, so a handler that calls cancelAllTouches
  // does not cancel them again. The map's reference goes to the pool.
  if (finishing) {
    for (Touch* t : out) {
      touches_.erase(t->getID());
      t->autorelease();  // alive for the dispatch, gone after the frame
    }
  }
  return out;
}

void Director::handleTouchesBegin(const std::vector<FrameTouch>& touches) {
  auto set = touchesFor(touches, true, false);
  touchDispatcher_->touches(set, TouchDispatcher::Phase::kBegan);
}

void Director::handleTouchesMove(const std::vector<FrameTouch>& touches) {
  auto set = touchesFor(touches, false, false);
  touchDispatcher_->touches(set, TouchDispatcher::Phase::kMoved);
}

void Director::handleTouchesEnd(const std::vector<FrameTouch>& touches) {
  auto set = touchesFor(touches, false, true);
  touchDispatcher_->touches(set, TouchDispatcher::Phase::kEnded);
}

void Director::handleTouchesCancel(const std::vector<FrameTouch>& touches) {
  auto set = touchesFor(touches, false, true);
  touchDispatcher_->touches(set, TouchDispatcher::Phase::kCancelled);
}

bool Director::handleBackKey() { return keypadDispatcher_->dispatchBack(); }
bool Director::handleLetterKey(char letter) { return keypadDispatcher_->dispatchLetter(letter); }
bool Director::handleStepKey(StepKey key) { return keypadDispatcher_->dispatchStep(key); }

// Locations are turned back into frame points because the cancel path expects host input. The
// separate list is needed as well, since that path erases from touches_.
void Director::cancelAllTouches() {
  if (touches_.empty()) return;
  std::vector<FrameTouch> all;
  for (auto& [id, t] : touches_) all.push_back({id, convertDesignToFrame(t->getLocation())});
  handleTouchesCancel(all);
}

}  // namespace eng
