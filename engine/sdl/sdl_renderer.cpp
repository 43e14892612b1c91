#include "engine/sdl/sdl_renderer.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>
#include <utility>

#include "engine/texture.h"

namespace eng::sdl {

namespace {

// What an engine texture carries for this backend.
struct TextureData {
  SDL_Texture* texture = nullptr;
  std::weak_ptr<int> owner;                  // the renderer that made it
  std::function<void(SDL_Texture*)> forget;  // drops the renderer's copies of it
  unsigned long lastFrame = 0;               // drawn last in this frame
  bool released = false;                     // let go; read again when drawn
  void release() {
    // Once the renderer is gone SDL has freed its textures already.
    if (texture && !owner.expired()) {
      if (forget) forget(texture);
      SDL_DestroyTexture(texture);
    }
    texture = nullptr;
    released = true;
  }
  ~TextureData() { release(); }
};

SDL_Surface* discSurface(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      float a = std::clamp(r - d + 0.5f, 0.0f, 1.0f);
      row[x] = (static_cast<Uint32>(a * 255) << 24) | 0xFFFFFF;
    }
  }
  return s;
}

// Marks (as texture user data) the pictures without a transparent pixel.
char kOpaqueMark;

bool nearZero(float v) { return std::fabs(v) < 1e-4f; }

SDL_Color colourOf(const DrawCommon& cmd) {
  return SDL_Color{cmd.color.r, cmd.color.g, cmd.color.b, cmd.opacity};
}

constexpr unsigned long kLabelKeepFrames = 90;
constexpr std::size_t kLabelCacheSoftLimit = 256;

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts)
    : renderer_(renderer),
      fonts_(fonts),
      alive_(std::make_shared<int>(0)),
      scaled_(std::make_shared<ScaledCache>()) {
  if (renderer_) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RendererInfo info;
    const bool known = SDL_GetRendererInfo(renderer_, &info) == 0;
    software_ = known && (info.flags & SDL_RENDERER_SOFTWARE) && (info.flags & SDL_RENDERER_TARGETTEXTURE);
    gl_ = known && std::string(info.name) == "opengl";
  }
}

void SdlRenderer::resync(SDL_Texture* texture) {
  if (!gl_ || !texture) return;
  // Binding through SDL marks its cached texture state unknown.
  SDL_GL_BindTexture(texture, nullptr, nullptr);
  SDL_GL_UnbindTexture(texture);
}

SdlRenderer::~SdlRenderer() {
  for (auto& [key, e] : labels_) SDL_DestroyTexture(e.texture);
}

void SdlRenderer::ScaledCache::dropSource(SDL_Texture* source) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (std::get<0>(it->first) == source) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = entries.erase(it);
    } else {
      ++it;
    }
  }
}

SdlRenderer::ScaledCache::~ScaledCache() {
  for (auto& [key, e] : entries)
    if (e.texture) SDL_DestroyTexture(e.texture);
}

SDL_Texture* SdlRenderer::prescaled(SDL_Texture* tex, const SDL_Rect& src, int w, int h) {
  if (!software_ || w <= 0 || h <= 0 || w > 2048 || h > 2048) return nullptr;
  auto key = std::make_tuple(tex, src.x, src.y, src.w, src.h, w, h);
  auto it = scaled_->entries.find(key);
  if (it != scaled_->entries.end()) {
    it->second.lastFrame = frameNumber_;
    return it->second.texture;
  }
  SDL_Texture* out = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  resync(out);
  if (out) {
    SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    SDL_GetTextureBlendMode(tex, &mode);
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetTextureColorMod(tex, &r, &g, &b);
    SDL_GetTextureAlphaMod(tex, &a);
    SDL_SetRenderTarget(renderer_, out);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // A straight copy, alpha and all, stretched once.
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_NONE);
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    bool ok = SDL_RenderCopy(renderer_, tex, &src, nullptr) == 0;
    SDL_SetTextureBlendMode(tex, mode);
    SDL_SetTextureColorMod(tex, r, g, b);
    SDL_SetTextureAlphaMod(tex, a);
    SDL_SetRenderTarget(renderer_, previous);
    applyClip();
    if (!ok) {
      SDL_DestroyTexture(out);
      out = nullptr;
    } else {
      SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
    }
  }
  scaled_->entries[key] = ScaledCache::Entry{out, frameNumber_};
  return out;
}

SDL_Texture* SdlRenderer::textureFor(Texture2D* texture) {
  if (!texture || !renderer_) return nullptr;
  if (auto* data = static_cast<TextureData*>(texture->getBackendData().get())) {
    if (!data->released && !data->owner.expired() && data->owner.lock() == alive_) {
      data->lastFrame = frameNumber_;
      return data->texture;
    }
  }
  SDL_Surface* surface = nullptr;
  if (!texture->getPath().empty()) {
    surface = IMG_Load(texture->getPath().c_str());
  } else if (texture->getKey().rfind(kCircleTextureKey, 0) == 0) {
    surface = discSurface(texture->getPixelsWide(), texture->getPixelsHigh());
  }
  auto data = std::make_shared<TextureData>();
  data->owner = alive_;
  data->lastFrame = frameNumber_;
  loaded_.push_back(data);
  std::weak_ptr<ScaledCache> cache = scaled_;
  data->forget = [cache](SDL_Texture* t) {
    if (auto c = cache.lock()) c->dropSource(t);
  };
  if (surface && surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    // One pixel format for every picture: blits between equal formats are the fast ones.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(surface);
    surface = converted;
  }
  if (surface) {
    bool opaque = true;
    SDL_LockSurface(surface);
    for (int y = 0; y < surface->h && opaque; ++y) {
      const auto* row =
          reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
      for (int x = 0; x < surface->w; ++x) {
        if ((row[x] >> 24) != 0xFF) {
          opaque = false;
          break;
        }
      }
    }
    SDL_UnlockSurface(surface);
    data->texture = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    resync(data->texture);
    if (data->texture) {
      SDL_SetTextureBlendMode(data->texture, SDL_BLENDMODE_BLEND);
      if (opaque) SDL_SetTextureUserData(data->texture, &kOpaqueMark);
    }
  }
  // A picture that cannot be read is remembered as empty, not reread each frame.
  SDL_Texture* result = data->texture;
  texture->setBackendData(std::move(data));
  return result;
}

void SdlRenderer::beginFrame(const FrameInfo& info) {
  frame_ = info;
  ++frameNumber_;
  resetTransform();
  clips_.clear();
  viewport_ =
      SDL_Rect{static_cast<int>(std::lround(info.offset.x)), static_cast<int>(std::lround(info.offset.y)),
               static_cast<int>(std::lround(info.designSize.width * info.scale)),
               static_cast<int>(std::lround(info.designSize.height * info.scale))};
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  applyClip();
}

void SdlRenderer::beginOverlay(const FrameInfo& info) {
  overlay_ = true;
  frame_ = info;
  resetTransform();
  clips_.clear();
  applyClip();
}

void SdlRenderer::sceneChanged() { sweepPending_ = true; }

std::size_t SdlRenderer::heldPictures() const {
  return static_cast<std::size_t>(
      std::count_if(loaded_.begin(), loaded_.end(), [](const std::weak_ptr<void>& w) {
        auto data = std::static_pointer_cast<TextureData>(w.lock());
        return data && data->texture;
      }));
}

void SdlRenderer::sweepUndrawn() {
  std::erase_if(loaded_, [this](const std::weak_ptr<void>& weak) {
    auto data = std::static_pointer_cast<TextureData>(weak.lock());
    if (!data) return true;
    if (data->lastFrame == frameNumber_) return false;
    data->release();
    return true;
  });
  dropLabels([this](const LabelEntry& e) { return e.lastFrame != frameNumber_; });
}

void SdlRenderer::endFrame() {
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (sweepPending_ && !overlay_) {
    // The first picture of a new scene: sheets and labels of the screens gone
    // (the scene drew nothing of them) leave the renderer's memory.
    sweepPending_ = false;
    sweepUndrawn();
  }
  overlay_ = false;
  trimLabelCache();
  // Stretched copies not drawn for a while go (a scale action leaves many behind).
  for (auto it = scaled_->entries.begin(); it != scaled_->entries.end();) {
    if (frameNumber_ - it->second.lastFrame > 30) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = scaled_->entries.erase(it);
    } else {
      ++it;
    }
  }
}

SDL_FPoint SdlRenderer::toFrame(const AffineTransform& t, float x, float y) const {
  Point p = frame_.designToFrame(t.apply(Point(x, y)));
  return SDL_FPoint{p.x, p.y};
}

void SdlRenderer::drawQuad(SDL_Texture* tex, const AffineTransform& t, const Rect& q, const SDL_FPoint uv[4],
                           SDL_Color colour) {
  if (colour.a == 0) return;
  const float x0 = q.getMinX(), x1 = q.getMaxX(), y0 = q.getMinY(), y1 = q.getMaxY();
  SDL_Vertex v[4];
  const SDL_FPoint corners[4] = {toFrame(t, x0, y0), toFrame(t, x1, y0), toFrame(t, x1, y1),
                                 toFrame(t, x0, y1)};
  for (int i = 0; i < 4; ++i) {
    v[i].position = corners[i];
    v[i].color = colour;
    v[i].tex_coord = uv ? uv[i] : SDL_FPoint{0, 0};
  }
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  if (SDL_RenderGeometry(renderer_, tex, v, 4, kIndices, 6) != 0) ++errors_;
}

void SdlRenderer::copyQuad(SDL_Texture* tex, int texW, int texH, const Rect& r, bool turned, bool flipX,
                           bool flipY, const AffineTransform& t, const Rect& quad, SDL_Color colour) {
  if (colour.a == 0 || texW <= 0 || texH <= 0) return;
  SDL_SetTextureColorMod(tex, colour.r, colour.g, colour.b);
  SDL_SetTextureAlphaMod(tex, colour.a);
  // An opaque picture drawn fully opaque is a plain copy, which is much faster
  // than blending in the software renderer.
  const bool opaque = colour.a == 255 && SDL_GetTextureUserData(tex) == &kOpaqueMark;
  SDL_SetTextureBlendMode(tex, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const float s = frame_.scale;
  // Where the content's x and y axes point in the frame (y down there).
  const float uxx = t.a * s, uxy = -t.b * s, uyx = t.c * s, uyy = -t.d * s;
  const float lx = std::hypot(uxx, uxy), ly = std::hypot(uyx, uyy);
  if (lx < 1e-6f || ly < 1e-6f) return;  // scaled to nothing
  const bool orthogonal = std::fabs(uxx * uyx + uxy * uyy) < 1e-3f * lx * ly;
  // SDL's software copy makes scratch pictures of the whole destination: a quad
  // far larger than the frame goes as triangles, which are clipped instead.
  const float limit = 4 * std::max(frame_.frameSize.width, frame_.frameSize.height) + 64;
  const bool huge = lx * quad.size.width > limit || ly * quad.size.height > limit;
  if (huge && !orthogonal) return;  // skewed and many frames wide: nothing sensible to show
  if (orthogonal) {
    // Screen directions of the picture's right and down.
    float rx = uxx / lx, ry = uxy / lx, dx = -uyx / ly, dy = -uyy / ly;
    if (flipX) rx = -rx, ry = -ry;
    if (flipY) dx = -dx, dy = -dy;
    // The stored rectangle's own right and down: the picture's, or for a picture
    // stored turned clockwise, its up and right.
    float sx = rx, sy = ry, tx = dx, ty = dy;
    float w = lx * quad.size.width, h = ly * quad.size.height;
    SDL_Rect src{static_cast<int>(std::lround(r.origin.x)), static_cast<int>(std::lround(r.origin.y)),
                 static_cast<int>(std::lround(r.size.width)), static_cast<int>(std::lround(r.size.height))};
    if (turned) {
      sx = -dx, sy = -dy, tx = rx, ty = ry;
      std::swap(w, h);
      std::swap(src.w, src.h);
    }
    const double angle = std::atan2(sy, sx);
    const float cs = static_cast<float>(std::cos(angle)), sn = static_cast<float>(std::sin(angle));
    // After SDL's turn the stored down points at (-sin, cos); otherwise it is mirrored.
    const bool mirror = (-sn * tx + cs * ty) < 0;
    SDL_FPoint c = toFrame(t, quad.getMidX(), quad.getMidY());
    SDL_FRect dst{c.x - w / 2, c.y - h / 2, w, h};
    double degrees = angle * 180.0 / M_PI;
    if (std::fabs(degrees) < 1e-3) degrees = 0;
    if (huge) {
      // Only the part in the clip is copied.
      int flips = mirror ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE;
      if (std::fabs(std::fabs(degrees) - 180) < 1e-3) {
        flips ^= SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL;
        degrees = 0;
      }
      if (degrees != 0) return;
      const SDL_Rect& c = clips_.empty() ? viewport_ : clips_.back();
      const float vx0 = std::max(dst.x, static_cast<float>(c.x)),
                  vy0 = std::max(dst.y, static_cast<float>(c.y));
      const float vx1 = std::min(dst.x + dst.w, static_cast<float>(c.x + c.w));
      const float vy1 = std::min(dst.y + dst.h, static_cast<float>(c.y + c.h));
      if (vx1 <= vx0 || vy1 <= vy0) return;
      // The whole source pixels that cover the visible part, and exactly where they go.
      const bool fh = flips & SDL_FLIP_HORIZONTAL, fv = flips & SDL_FLIP_VERTICAL;
      auto span = [](float v0, float v1, float d0, float dw, int sw, bool flip, int* p0, int* p1, float* o0,
                     float* o1) {
        float a = (v0 - d0) / dw, b = (v1 - d0) / dw;
        if (flip) std::tie(a, b) = std::make_pair(1 - b, 1 - a);
        *p0 = std::clamp(static_cast<int>(std::floor(a * static_cast<float>(sw))), 0, sw - 1);
        *p1 = std::clamp(static_cast<int>(std::ceil(b * static_cast<float>(sw))), *p0 + 1, sw);
        float s0 = static_cast<float>(*p0) / static_cast<float>(sw),
              s1 = static_cast<float>(*p1) / static_cast<float>(sw);
        if (flip) std::tie(s0, s1) = std::make_pair(1 - s1, 1 - s0);
        *o0 = d0 + s0 * dw;
        *o1 = d0 + s1 * dw;
      };
      int px0, px1, py0, py1;
      float ox0, ox1, oy0, oy1;
      span(vx0, vx1, dst.x, dst.w, src.w, fh, &px0, &px1, &ox0, &ox1);
      span(vy0, vy1, dst.y, dst.h, src.h, fv, &py0, &py1, &oy0, &oy1);
      SDL_Rect part{src.x + px0, src.y + py0, px1 - px0, py1 - py0};
      SDL_FRect visible{ox0, oy0, ox1 - ox0, oy1 - oy0};
      if (SDL_RenderCopyExF(renderer_, tex, &part, &visible, 0, nullptr,
                            static_cast<SDL_RendererFlip>(flips)) != 0)
        ++errors_;
      return;
    }
    if (degrees == 0 && !mirror) {
      const int iw = static_cast<int>(std::lround(w)), ih = static_cast<int>(std::lround(h));
      if (iw != src.w || ih != src.h) {
        if (SDL_Texture* pre = prescaled(tex, src, iw, ih)) {
          SDL_SetTextureColorMod(pre, colour.r, colour.g, colour.b);
          SDL_SetTextureAlphaMod(pre, colour.a);
          SDL_SetTextureBlendMode(pre, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
          SDL_Rect d{static_cast<int>(std::lround(dst.x)), static_cast<int>(std::lround(dst.y)), iw, ih};
          if (SDL_RenderCopy(renderer_, pre, nullptr, &d) != 0) ++errors_;
          return;
        }
      }
    }
    if (SDL_RenderCopyExF(renderer_, tex, &src, &dst, degrees, nullptr,
                          mirror ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE) != 0)
      ++errors_;
    return;
  }
  const float tw = static_cast<float>(texW), th = static_cast<float>(texH);
  SDL_FPoint uv[4];  // bl, br, tr, tl
  if (!turned) {
    const float l = r.getMinX() / tw, rt = r.getMaxX() / tw, top = r.getMinY() / th, bot = r.getMaxY() / th;
    uv[0] = {l, bot};
    uv[1] = {rt, bot};
    uv[2] = {rt, top};
    uv[3] = {l, top};
  } else {
    // Drawn w x h is stored h x w, turned a quarter clockwise.
    const float l = r.origin.x / tw, rt = (r.origin.x + r.size.height) / tw;
    const float top = r.origin.y / th, bot = (r.origin.y + r.size.width) / th;
    uv[0] = {l, top};
    uv[1] = {l, bot};
    uv[2] = {rt, bot};
    uv[3] = {rt, top};
  }
  if (flipX) {
    std::swap(uv[0], uv[1]);
    std::swap(uv[2], uv[3]);
  }
  if (flipY) {
    std::swap(uv[0], uv[3]);
    std::swap(uv[1], uv[2]);
  }
  SDL_SetTextureColorMod(tex, 255, 255, 255);
  SDL_SetTextureAlphaMod(tex, 255);
  drawQuad(tex, t, quad, uv, colour);
}

void SdlRenderer::drawSprite(const SpriteCommand& cmd) {
  SDL_Texture* tex = textureFor(cmd.texture);
  if (!tex || cmd.opacity == 0) return;
  copyQuad(tex, cmd.texture->getPixelsWide(), cmd.texture->getPixelsHigh(), cmd.textureRect, cmd.rotated,
           cmd.flipX, cmd.flipY, cmd.transform, cmd.quad, colourOf(cmd));
}

void SdlRenderer::drawLabel(const LabelCommand& cmd) {
  if (cmd.text.empty() || cmd.opacity == 0) return;
  const AffineTransform& t = cmd.transform;
  // Render at the pixels the label covers, in quarter-octave steps so that a
  // scale action does not make a new picture every frame.
  float nodeScale = std::sqrt(std::fabs(t.a * t.d - t.b * t.c));
  float s = frame_.scale * std::max(nodeScale, 0.01f);
  s = std::clamp(std::exp2(std::round(std::log2(s) * 4) / 4), 0.125f, 8.0f);

  const TextStyle& st = cmd.style;
  char head[256];
  std::snprintf(head, sizeof head, "%g|%g,%g|%d%d|%d%g,%d,%d,%d|%d%g,%g,%g,%g|%g,%g|", static_cast<double>(s),
                static_cast<double>(st.dimensions.width), static_cast<double>(st.dimensions.height),
                static_cast<int>(st.hAlign), static_cast<int>(st.vAlign), st.stroke ? 1 : 0,
                static_cast<double>(st.strokeSize), st.strokeColor.r, st.strokeColor.g, st.strokeColor.b,
                st.shadow ? 1 : 0, static_cast<double>(st.shadowOffset.width),
                static_cast<double>(st.shadowOffset.height), static_cast<double>(st.shadowOpacity),
                static_cast<double>(st.fontSize), static_cast<double>(cmd.contentSize.width),
                static_cast<double>(cmd.contentSize.height));
  std::string key = std::string(head) + st.fontName + '\x1f' + cmd.text;
  auto it = labels_.find(key);
  if (it == labels_.end()) {
    LabelEntry e;
    e.scale = s;
    SDL_Surface* surf = fonts_.renderLabel(cmd.text, st, s, cmd.contentSize, &e.padLeft, &e.padTop, &e.scale);
    if (surf) {
      e.texture = SDL_CreateTextureFromSurface(renderer_, surf);
      resync(e.texture);
      e.width = surf->w;
      e.height = surf->h;
      SDL_FreeSurface(surf);
      if (e.texture) SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
    }
    it = labels_.emplace(std::move(key), e).first;
  }
  LabelEntry& e = it->second;
  e.lastFrame = frameNumber_;
  if (!e.texture) return;
  const float top = cmd.contentSize.height + static_cast<float>(e.padTop) / e.scale;
  const Rect quad(-static_cast<float>(e.padLeft) / e.scale, top - static_cast<float>(e.height) / e.scale,
                  static_cast<float>(e.width) / e.scale, static_cast<float>(e.height) / e.scale);
  copyQuad(e.texture, e.width, e.height,
           Rect(0, 0, static_cast<float>(e.width), static_cast<float>(e.height)), false, false, false, t,
           quad, colourOf(cmd));
}

void SdlRenderer::drawAtlas(const AtlasCommand& cmd) {
  SDL_Texture* tex = textureFor(cmd.texture);
  if (!tex || cmd.opacity == 0) return;
  for (const auto& q : cmd.quads) {
    copyQuad(tex, cmd.texture->getPixelsWide(), cmd.texture->getPixelsHigh(), q.source, false, false, false,
             cmd.transform, q.dest, colourOf(cmd));
  }
}

void SdlRenderer::drawColorRect(const ColorRectCommand& cmd) {
  if (cmd.opacity == 0) return;
  const AffineTransform& t = cmd.transform;
  const SDL_Color c = colourOf(cmd);
  if (nearZero(t.b) && nearZero(t.c)) {
    SDL_FPoint p0 = toFrame(t, 0, 0), p1 = toFrame(t, cmd.size.width, cmd.size.height);
    SDL_FRect r{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::fabs(p1.x - p0.x), std::fabs(p1.y - p0.y)};
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (SDL_RenderFillRectF(renderer_, &r) != 0) ++errors_;
    return;
  }
  drawQuad(nullptr, t, Rect(0, 0, cmd.size.width, cmd.size.height), nullptr, c);
}

void SdlRenderer::pushClip(const Rect& rect) {
  const AffineTransform& t = currentTransform();
  SDL_FPoint c[4] = {toFrame(t, rect.getMinX(), rect.getMinY()), toFrame(t, rect.getMaxX(), rect.getMinY()),
                     toFrame(t, rect.getMaxX(), rect.getMaxY()), toFrame(t, rect.getMinX(), rect.getMaxY())};
  float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
  for (auto& p : c) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  SDL_Rect r{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), 0, 0};
  r.w = static_cast<int>(std::ceil(x1)) - r.x;
  r.h = static_cast<int>(std::ceil(y1)) - r.y;
  SDL_Rect outer = clips_.empty() ? viewport_ : clips_.back();
  SDL_Rect both{0, 0, 0, 0};
  if (!SDL_IntersectRect(&outer, &r, &both)) both = SDL_Rect{outer.x, outer.y, 0, 0};
  clips_.push_back(both);
  applyClip();
}

void SdlRenderer::popClip() {
  if (!clips_.empty()) clips_.pop_back();
  applyClip();
}

void SdlRenderer::applyClip() {
  const SDL_Rect& r = clips_.empty() ? viewport_ : clips_.back();
  if (r.w <= 0 || r.h <= 0) {
    // An empty clip: SDL reads a zero-sized rectangle as "no clipping".
    SDL_Rect off{-2, -2, 1, 1};
    SDL_RenderSetClipRect(renderer_, &off);
    return;
  }
  SDL_RenderSetClipRect(renderer_, &r);
}

void SdlRenderer::trimLabelCache() {
  if (labels_.size() <= kLabelCacheSoftLimit / 4) return;
  dropLabels([this](const LabelEntry& e) {
    bool old = frameNumber_ - e.lastFrame > kLabelKeepFrames;
    bool crowded = labels_.size() > kLabelCacheSoftLimit && e.lastFrame != frameNumber_;
    return old || crowded;
  });
}

void SdlRenderer::dropLabels(const std::function<bool(const LabelEntry&)>& drop) {
  for (auto it = labels_.begin(); it != labels_.end();) {
    if (drop(it->second)) {
      if (it->second.texture) {
        scaled_->dropSource(it->second.texture);
        SDL_DestroyTexture(it->second.texture);
      }
      it = labels_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace eng::sdl
