/*
 * Keeps a stack of transforms, each combined with the one below; an identity stays at the bottom
 * so back() has an entry to return.
 */
#include "engine/renderer.h"

namespace eng {

Renderer::Renderer() { stack_.push_back(AffineTransform::identity()); }

Renderer::~Renderer() = default;

void Renderer::pushTransform(const AffineTransform& nodeToParent) {
  stack_.push_back(concat(nodeToParent, stack_.back()));
}

void Renderer::popTransform() {
  if (stack_.size() > 1) stack_.pop_back();
}

void Renderer::resetTransform() {
  stack_.clear();
  stack_.push_back(AffineTransform::identity());
}

}  // namespace eng
