/*
 * Cuts the pointer strip into frames and loops them with a short hidden pause.
 */
#include "boardview/pointer_action.h"

#include <vector>

#include "engine/action.h"
#include "engine/sprite_frame_cache.h"

eng::Action* getPointerAction() {
  std::vector<eng::SpriteFrame*> frames;
  for (int i = 0; i < 4; ++i) {
    // Frame i starts at x = 280 * i, so the last spans 840 to 1120; one failed frame gives up the
    // whole action.
    eng::SpriteFrame* frame = eng::SpriteFrame::create("pointer.png", eng::Rect(280.0f * i, 0, 280, 280));
    if (!frame) return nullptr;
    frames.push_back(frame);
  }
  eng::Animation* animation = eng::Animation::createWithSpriteFrames(frames, 0.225f);
  animation->setRestoreOriginalFrame(false);
  return eng::RepeatForever::create(
      eng::Sequence::createWith(eng::Animate::create(animation), eng::Hide::create(),
                                eng::DelayTime::create(0.2f), eng::Show::create()));
}
