#pragma once
// A headless director for tests: a fresh director with a stepped clock, lookups of
// nodes by tag, taps and drags at design points through the real touch dispatch,
// and records of message boxes, sounds and music.
//
// The clock only moves when a test says so: step(seconds) runs as many 1/30 s
// frames, stepFrames(n) runs n of them, advance(dt) runs one frame of dt.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/director.h"
#include "engine/geometry.h"
#include "engine/node.h"
#include "engine/renderer.h"
#include "engine/scene.h"

namespace eng::testing {

struct ShownMessage {
  std::string title;
  std::string message;
  bool operator==(const ShownMessage&) const = default;
};

// A renderer that keeps what each frame drew, in order.
class RecordingRenderer : public Renderer {
 public:
  struct Drawn {
    enum class Kind { kSprite, kLabel, kAtlas, kColorRect } kind;
    const Node* node;
    AffineTransform transform;
    std::string text;  // labels
  };
  void beginFrame(const FrameInfo& info) override;
  void drawSprite(const SpriteCommand& cmd) override;
  void drawLabel(const LabelCommand& cmd) override;
  void drawAtlas(const AtlasCommand& cmd) override;
  void drawColorRect(const ColorRectCommand& cmd) override;

  const std::vector<Drawn>& drawn() const { return drawn_; }
  // The nodes drawn in the last frame, in drawing order.
  std::vector<const Node*> nodes() const;
  const FrameInfo& frame() const { return frame_; }
  int frames() const { return frames_; }

 private:
  std::vector<Drawn> drawn_;
  FrameInfo frame_;
  int frames_ = 0;
};

class Harness {
 public:
  static constexpr float kFrame = 1.0f / 30;

  // A fresh director with that design resolution (show-all) and frame size.
  explicit Harness(Size design = Size(640, 960), Size frame = Size(0, 0));
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  Director* director() const { return Director::getInstance(); }
  Size winSize() const { return director()->getWinSize(); }

  // Runs the scene and makes the change at once: the scene has entered, and no
  // frame has run.
  void runScene(Scene* scene);
  Scene* runningScene() const { return director()->getRunningScene(); }

  void step(double seconds);
  void stepFrames(int frames);
  void advance(float dt);
  double now() const { return director()->getTotalTime(); }

  // Depth first from the running scene (or `root`), the root itself included.
  Node* findByTag(int tag) const;
  static Node* findByTag(Node* root, int tag);
  // Child by tag at each level, from the running scene (or `root`).
  Node* findByTagPath(std::initializer_list<int> path) const;
  static Node* findByTagPath(Node* root, std::initializer_list<int> path);
  template <class T>
  T* find(int tag) const {
    return dynamic_cast<T*>(findByTag(tag));
  }

  // Touches at design points, through the director's host entry points.
  void touchDown(const Point& p, int id = 1);
  void touchMove(const Point& p, int id = 1);
  void touchUp(const Point& p, int id = 1);
  void touchCancel(const Point& p, int id = 1);
  // Down and up at the same point.
  void tap(const Point& p, int id = 1);
  // Down at `from`, `moves` moves evenly to `to`, up at `to`.
  void drag(const Point& from, const Point& to, int moves = 4, int id = 1);
  // A tap at the centre of a node (in world space).
  void tapNode(const Node* node, int id = 1);

  // Message boxes shown since the harness started (or the last clear).
  const std::vector<ShownMessage>& messages() const { return *messages_; }
  void clearMessages() { messages_->clear(); }
  // The recording audio backend.
  RecordingAudio& audio() const { return *audio_; }
  std::vector<std::string> effectsPlayed() const { return audio_->effectsPlayed(); }

  // Attaches a recording renderer (drawing is off until then).
  RecordingRenderer& recordDrawing();

 private:
  std::shared_ptr<std::vector<ShownMessage>> messages_;
  RecordingAudio* audio_ = nullptr;
  std::unique_ptr<RecordingRenderer> renderer_;
};

}  // namespace eng::testing
