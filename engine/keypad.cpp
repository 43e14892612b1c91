#include "engine/keypad.h"

#include <algorithm>

#include "engine/layer.h"
#include "engine/ref.h"

namespace eng {

void KeypadDispatcher::add(Layer* layer) {
  if (!layer || isRegistered(layer)) return;
  layers_.push_back(layer);
}

void KeypadDispatcher::remove(Layer* layer) { std::erase(layers_, layer); }

bool KeypadDispatcher::isRegistered(const Layer* layer) const {
  return std::find(layers_.begin(), layers_.end(), layer) != layers_.end();
}

bool KeypadDispatcher::dispatchBack() {
  // A handler may open or close screens, which changes the list.
  const std::vector<Layer*> order(layers_.rbegin(), layers_.rend());
  for (Layer* layer : order) {
    if (!isRegistered(layer)) continue;
    RefPtr<Layer> hold(layer);
    if (layer->keyBackClicked()) return true;
  }
  return false;
}

}  // namespace eng
