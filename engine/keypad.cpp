/*
 * Offers a key event to the registered layers, last added first, until one handles it. The list
 * holds plain pointers, so a layer must be removed before it is destroyed.
 */
#include "engine/keypad.h"

#include <algorithm>

#include "engine/layer.h"
#include "engine/ref.h"

namespace eng {

void KeypadDispatcher::add(Layer* layer) {
  // Adding a layer again keeps its old place in the order.
  if (!layer || isRegistered(layer)) return;
  layers_.push_back(layer);
}

void KeypadDispatcher::remove(Layer* layer) { std::erase(layers_, layer); }

bool KeypadDispatcher::isRegistered(const Layer* layer) const {
  return std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
}

template <class Handler>
static bool topmostFirst(const std::vector<Layer*>& layers, const KeypadDispatcher& self, Handler handle) {
  // A handler may open or close screens, which changes the list.
  const std::vector<Layer*> order(layers.rbegin(), layers.rend());
  for (Layer* layer : order) {
    // An earlier handler may have removed this layer, even destroyed it, so its address is only
    // compared until it proves to be registered.
    if (!self.isRegistered(layer)) continue;
    // Keeps the layer alive if its own handler closes it.
    RefPtr<Layer> hold(layer);
    if (handle(*layer)) return true;
  }
  return false;
}

bool KeypadDispatcher::dispatchBack() {
  return topmostFirst(layers_, *this, [](Layer& l) { return l.keyBackClicked(); });
}

bool KeypadDispatcher::dispatchLetter(char letter) {
  if (letter < 'a' || letter > 'z') return false;
  return topmostFirst(layers_, *this, [letter](Layer& l) { return l.keyLetterClicked(letter); });
}

bool KeypadDispatcher::dispatchStep(StepKey key) {
  return topmostFirst(layers_, *this, [key](Layer& l) { return l.keyStepClicked(key); });
}

}  // namespace eng
