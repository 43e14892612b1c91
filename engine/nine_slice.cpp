/*
 * Cuts one cached texture into a 3 by 3 grid of sprites under a plain holder node, giving each
 * sprite its own scale so that together they fill the requested size.
 */
#include "engine/nine_slice.h"

#include <cmath>

#include "engine/node.h"
#include "engine/sprite.h"
#include "engine/texture.h"

namespace eng {

Node* createNineSlice(const std::string& file, const Size& size) {
  if (file.empty()) return nullptr;
  Texture2D* tex = TextureCache::getInstance()->addImage(file);
  if (!tex) return nullptr;
  Node* holder = Node::create();
  holder->setContentSize(size);
  const float tw = static_cast<float>(tex->getPixelsWide()), th = static_cast<float>(tex->getPixelsHigh());
  const float w = size.width, h = size.height;
  const float cw = std::floor(tw / 3), ch = std::floor(th / 3);
  // A 30 by 30 picture has 10-pixel corners, so a width of 15 is below 20 and one sprite is scaled
  // by 0.5 across. Pictures under 3 pixels a side land here too, which keeps srcW and srcH above
  // zero for the divisions below.
  if (w < 2 * cw || h < 2 * ch || cw < 1 || ch < 1) {
    Sprite* s = Sprite::createWithTexture(tex);
    s->setAnchorPoint(Point(0, 0));
    s->setScale(w / tw, h / th);
    holder->addChild(s);
    return holder;
  }
  // The middle takes the rounding remainder: a 32-pixel picture splits into 10, 12 and 10.
  const float srcX[3] = {0, cw, tw - cw}, srcW[3] = {cw, tw - 2 * cw, cw};
  const float srcY[3] = {0, ch, th - ch}, srcH[3] = {ch, th - 2 * ch, ch};  // texture rows from the top
  const float dstX[3] = {0, cw, w - cw}, dstW[3] = {cw, w - 2 * cw, cw};
  const float dstY[3] = {h - ch, ch, 0}, dstH[3] = {ch, h - 2 * ch, ch};  // y up: the top row first
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      Sprite* s = Sprite::createWithTexture(tex, Rect(srcX[col], srcY[row], srcW[col], srcH[row]));
      if (!s) continue;
      s->setAnchorPoint(Point(0, 0));
      s->setPosition(Point(dstX[col], dstY[row]));
      s->setScale(dstW[col] / srcW[col], dstH[row] / srcH[row]);
      holder->addChild(s);
    }
  }
  return holder;
}

}  // namespace eng
