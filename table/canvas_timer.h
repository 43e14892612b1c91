#pragma once
// The table clock: a face counting down whole seconds, with pointers toward the seats it waits
// for. Direction 0 is an empty node; a game may add pointers beyond the four of the face.
#include <vector>

#include "engine/containers.h"
#include "engine/label.h"
#include "engine/sprite.h"

class TQCanvasTimer : public eng::Sprite {
 public:
  static TQCanvasTimer* create();
  ~TQCanvasTimer() override;
  bool init() override;

  // Counts `seconds` from the next tick and shows exactly the pointers of `directions`;
  // indices outside the directions are skipped.
  void setTimeout(int seconds, const std::vector<int>& directions);
  virtual eng::Array* getDirections() const { return directions_.get(); }
  virtual void setDirections(eng::Array* directions) { directions_.reset(directions); }

  int remaining() const { return remaining_; }
  eng::LabelAtlas* digits() const { return digits_; }
  // The pointer of a direction, or null.
  eng::Node* direction(int index) const;

  // Distance of the face's four pointers from its centre.
  static constexpr float kPointerDistance = 48;

 private:
  TQCanvasTimer() = default;
  void tick(float dt);

  eng::RefPtr<eng::Array> directions_;
  int remaining_ = 0;
  eng::LabelAtlas* digits_ = nullptr;  // a child
};
