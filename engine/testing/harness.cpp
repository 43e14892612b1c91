/*
 * Lets a test run the engine by hand: it advances the director frame by frame, sends touches in
 * design coordinates and records drawing, message boxes and audio. The director, message sink and
 * audio backend are global, so the constructor replaces them and the destructor takes them down;
 * two harnesses alive at once would disturb each other. Drawing is recorded after recordDrawing()
 * has been called, and just for the latest frame.
 */
#include "engine/testing/harness.h"

#include <cmath>

#include "engine/label.h"
#include "engine/message_box.h"

namespace eng::testing {

void RecordingRenderer::beginFrame(const FrameInfo& info) {
  frame_ = info;
  drawn_.clear();
  ++frames_;
}

void RecordingRenderer::drawSprite(const SpriteCommand& cmd) {
  drawn_.push_back({Drawn::Kind::kSprite, cmd.node, cmd.transform, {}});
}

void RecordingRenderer::drawLabel(const LabelCommand& cmd) {
  drawn_.push_back({Drawn::Kind::kLabel, cmd.node, cmd.transform, cmd.text});
}

void RecordingRenderer::drawAtlas(const AtlasCommand& cmd) {
  drawn_.push_back({Drawn::Kind::kAtlas, cmd.node, cmd.transform, {}});
}

void RecordingRenderer::drawColorRect(const ColorRectCommand& cmd) {
  drawn_.push_back({Drawn::Kind::kColorRect, cmd.node, cmd.transform, {}});
}

// In drawing order; a node that issued several commands appears once for each.
std::vector<const Node*> RecordingRenderer::nodes() const {
  std::vector<const Node*> out;
  for (const auto& d : drawn_) out.push_back(d.node);
  return out;
}

Harness::Harness(Size design, Size frame) : messages_(std::make_shared<std::vector<ShownMessage>>()) {
  Director::destroyInstance();
  Director* d = Director::getInstance();
  d->setDesignResolutionSize(design.width, design.height, ResolutionPolicy::kShowAll);
  // Each side of the frame that is not positive falls back to the design size.
  d->setFrameSize(frame.width > 0 ? frame.width : design.width,
                  frame.height > 0 ? frame.height : design.height);
  d->setAnimationInterval(kFrame);
  auto messages = messages_;
  // The sink captures its own shared pointer to the list, not the harness, so the list lives as
  // long as the sink does.
  setMessageBoxSink([messages](const std::string& title, const std::string& message) {
    messages->push_back({title, message});
  });
  auto& backend = AudioEngine::shared().setBackend(std::make_unique<RecordingAudio>());
  audio_ = dynamic_cast<RecordingAudio*>(&backend);
  Label::setTextMeasurer(nullptr);
}

Harness::~Harness() {
  // The harness owns the renderer, so the director lets go of it first.
  Director::getInstance()->setRenderer(nullptr);
  Director::destroyInstance();
  setMessageBoxSink({});
  AudioEngine::shared().setBackend(nullptr);
}

void Harness::runScene(Scene* scene) {
  director()->runWithScene(scene);
  director()->flushSceneChange();
}

// Rounds to whole frames, so a quotient just under a whole number does not lose a frame. Less than
// half a frame runs nothing.
void Harness::step(double seconds) {
  stepFrames(static_cast<int>(std::llround(seconds / static_cast<double>(kFrame))));
}

void Harness::stepFrames(int frames) {
  for (int i = 0; i < frames; ++i) advance(kFrame);
}

void Harness::advance(float dt) { director()->mainLoop(dt); }

// Depth first, starting with the root itself: a match deep under an earlier child wins over a
// later sibling.
Node* Harness::findByTag(Node* root, int tag) {
  if (!root) return nullptr;
  if (root->getTag() == tag) return root;
  for (Node* c : root->getChildren()) {
    if (Node* n = findByTag(c, tag)) return n;
  }
  return nullptr;
}

Node* Harness::findByTag(int tag) const { return findByTag(runningScene(), tag); }

// Each tag is looked up with getChildByTag() on the node found before it. The root's own tag is
// not checked, and an empty path gives the root.
Node* Harness::findByTagPath(Node* root, std::initializer_list<int> path) {
  Node* n = root;
  for (int tag : path) {
    if (!n) return nullptr;
    n = n->getChildByTag(tag);
  }
  return n;
}

Node* Harness::findByTagPath(std::initializer_list<int> path) const {
  return findByTagPath(runningScene(), path);
}

void Harness::touchDown(const Point& p, int id) {
  director()->handleTouchesBegin({{id, director()->convertDesignToFrame(p)}});
}

void Harness::touchMove(const Point& p, int id) {
  director()->handleTouchesMove({{id, director()->convertDesignToFrame(p)}});
}

void Harness::touchUp(const Point& p, int id) {
  director()->handleTouchesEnd({{id, director()->convertDesignToFrame(p)}});
}

void Harness::touchCancel(const Point& p, int id) {
  director()->handleTouchesCancel({{id, director()->convertDesignToFrame(p)}});
}

void Harness::tap(const Point& p, int id) {
  touchDown(p, id);
  touchUp(p, id);
}

// Four moves from 0 to 100 stop at 25, 50, 75 and 100. No frame is run in between, and with no
// moves just the press and release are sent.
void Harness::drag(const Point& from, const Point& to, int moves, int id) {
  touchDown(from, id);
  for (int i = 1; i <= moves; ++i) {
    float f = static_cast<float>(i) / static_cast<float>(moves);
    touchMove(from + (to - from) * f, id);
  }
  touchUp(to, id);
}

// Taps the node's centre, converted from its own space. The touch is dispatched as usual, so
// another node at that point may claim it.
void Harness::tapNode(const Node* node, int id) {
  if (!node) return;
  const Size& s = node->getContentSize();
  tap(node->convertToWorldSpace(Point(s.width / 2, s.height / 2)), id);
}

// Repeated calls return the same recorder, which lives as long as the harness.
RecordingRenderer& Harness::recordDrawing() {
  if (!renderer_) renderer_ = std::make_unique<RecordingRenderer>();
  director()->setRenderer(renderer_.get());
  return *renderer_;
}

}  // namespace eng::testing
