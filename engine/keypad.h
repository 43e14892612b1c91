#pragma once
// The device's back key (a desktop's Escape). Layers with the keypad on hear it
// while they are in the running scene: the one registered last (the screen or
// overlay entered last, so the topmost) first, and the first that handles it
// ends it. Nothing handles it: nothing happens.
#include <vector>

namespace eng {

class Layer;

// A desktop's keys for stepping through something shown (a replay's moves).
enum class StepKey { kPrevious, kNext, kFirst, kLast, kPlayPause };

class KeypadDispatcher {
 public:
  void add(Layer* layer);
  void remove(Layer* layer);
  void removeAll() { layers_.clear(); }
  bool isRegistered(const Layer* layer) const;
  // True when a layer handled the key.
  bool dispatchBack();
  // A desktop's letter key 'a'..'z', to the layers in the same order.
  bool dispatchLetter(char letter);
  bool dispatchStep(StepKey key);

 private:
  std::vector<Layer*> layers_;  // not retained: a layer leaves before it goes
};

}  // namespace eng
