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

// What an engine texture carries for this backend.
struct SdlRenderer::Picture {
  SDL_Texture* texture = nullptr;
  std::weak_ptr<int> owner;                  // the renderer that made it
  std::function<void(SDL_Texture*)> forget;  // drops the renderer's copies of it
  unsigned long lastFrame = 0;               // drawn last in this frame
  bool released = false;                     // let go; read again when drawn
  bool half = false;                         // `texture` is the half-size copy
  bool settled = false;                      // the scene's draws have decided its size
  bool keepFull = false;                     // drawn large: full until the next scene
  double since = 0;                          // renderer clock when its draws began to count
  float largest = 0;                         // most window pixels per picture pixel since
  void drop() {
    // Once the renderer is gone SDL has freed its textures already.
    if (texture && !owner.expired()) {
      if (forget) forget(texture);
      SDL_DestroyTexture(texture);
    }
    texture = nullptr;
  }
  void release() {
    drop();
    released = true;
  }
  ~Picture() { release(); }
};

namespace {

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

// Pictures drawn at most this small are halved, and brought back whole when drawn
// larger than kFullAbove (the gap keeps a picture near the edge from flipping).
constexpr float kHalfAtMost = 0.5f;
constexpr float kFullAbove = 0.6f;
// Seconds a picture's draws are watched before it may be halved.
constexpr double kSettleSeconds = 1;
// Smaller pictures are not worth the copy (1 MB).
constexpr int kHalveFromPixels = 512 * 512;

bool whole(float v) { return std::fabs(v - std::round(v)) < 1e-3f; }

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
    halving_ = known && !(info.flags & SDL_RENDERER_SOFTWARE) && (info.flags & SDL_RENDERER_TARGETTEXTURE);
  }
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
  // Stretched once.
  if (out && !copyInto(out, tex, &src)) {
    SDL_DestroyTexture(out);
    out = nullptr;
  }
  scaled_->entries[key] = ScaledCache::Entry{out, frameNumber_};
  return out;
}

bool SdlRenderer::copyInto(SDL_Texture* target, SDL_Texture* source, const SDL_Rect* src) {
  SDL_Texture* previous = SDL_GetRenderTarget(renderer_);
  SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
  SDL_GetTextureBlendMode(source, &mode);
  Uint8 r = 255, g = 255, b = 255, a = 255;
  SDL_GetTextureColorMod(source, &r, &g, &b);
  SDL_GetTextureAlphaMod(source, &a);
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetClipRect(renderer_, nullptr);
  // A straight copy, alpha and all.
  SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_SetTextureColorMod(source, 255, 255, 255);
  SDL_SetTextureAlphaMod(source, 255);
  const bool ok = SDL_RenderCopy(renderer_, source, src, nullptr) == 0;
  SDL_SetTextureBlendMode(source, mode);
  SDL_SetTextureColorMod(source, r, g, b);
  SDL_SetTextureAlphaMod(source, a);
  SDL_SetRenderTarget(renderer_, previous);
  applyClip();
  if (ok) SDL_SetTextureBlendMode(target, SDL_BLENDMODE_BLEND);
  return ok;
}

void SdlRenderer::resync(SDL_Texture* texture) {
  if (!gl_ || !texture) return;
  // Binding through SDL marks its cached texture state unknown.
  SDL_GL_BindTexture(texture, nullptr, nullptr);
  SDL_GL_UnbindTexture(texture);
}

bool SdlRenderer::halve(Picture& p) {
  int w = 0, h = 0;
  if (!p.texture || SDL_QueryTexture(p.texture, nullptr, nullptr, &w, &h) != 0) return false;
  // Odd sizes have no exact half; small pictures are not worth it.
  if (w % 2 || h % 2 || w * h < kHalveFromPixels) return false;
  SDL_Texture* out =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w / 2, h / 2);
  if (!out) return false;
  // Linear sampling at the middle of each half pixel weighs its four pixels alike.
  SDL_ScaleMode scale = SDL_ScaleModeLinear;
  SDL_GetTextureScaleMode(p.texture, &scale);
  SDL_SetTextureScaleMode(p.texture, SDL_ScaleModeLinear);
  SDL_SetTextureScaleMode(out, scale);
  resync(out);
  resync(p.texture);
  if (!copyInto(out, p.texture, nullptr)) {
    SDL_DestroyTexture(out);
    SDL_SetTextureScaleMode(p.texture, scale);
    resync(p.texture);
    return false;
  }
  if (SDL_GetTextureUserData(p.texture) == &kOpaqueMark) SDL_SetTextureUserData(out, &kOpaqueMark);
  p.drop();
  p.texture = out;
  p.half = true;
  return true;
}

SdlRenderer::Picture* SdlRenderer::pictureFor(Texture2D* texture) {
  if (!texture || !renderer_) return nullptr;
  if (auto* data = static_cast<Picture*>(texture->getBackendData().get())) {
    if (!data->released && !data->owner.expired() && data->owner.lock() == alive_) {
      data->lastFrame = frameNumber_;
      return data;
    }
  }
  auto data = std::make_shared<Picture>();
  data->owner = alive_;
  data->lastFrame = frameNumber_;
  data->since = clock_;
  settling_ = true;
  loaded_.push_back(data);
  std::weak_ptr<ScaledCache> cache = scaled_;
  data->forget = [cache](SDL_Texture* t) {
    if (auto c = cache.lock()) c->dropSource(t);
  };
  data->texture = upload(texture);
  // A picture that cannot be read is remembered as empty, not reread each frame.
  Picture* result = data.get();
  texture->setBackendData(std::move(data));
  return result;
}

SDL_Texture* SdlRenderer::serve(Texture2D* texture, float density, float* texScale) {
  Picture* p = pictureFor(texture);
  if (!p || !p->texture) return nullptr;
  if (!p->settled) p->largest = std::max(p->largest, density);
  if (p->half && density > kFullAbove) {
    // Read whole again, and kept so for the rest of the scene.
    if (SDL_Texture* full = upload(texture)) {
      p->drop();
      p->texture = full;
      p->half = false;
    }
    p->keepFull = true;
    p->settled = true;
  }
  *texScale = p->half ? 0.5f : 1;
  return p->texture;
}

bool SdlRenderer::tick(float dt) {
  clock_ += dt;
  if (!settling_) return false;
  settling_ = false;
  bool changed = false;
  for (const auto& weak : loaded_) {
    auto p = std::static_pointer_cast<Picture>(weak.lock());
    if (!p || !p->texture || p->settled) continue;
    if (clock_ - p->since < kSettleSeconds) {
      settling_ = true;
      continue;
    }
    p->settled = true;
    // Drawn with at once: the GL driver lets go of the full picture only once
    // no frame holds it.
    if (halving_ && !p->half && !p->keepFull && p->largest > 0 && p->largest <= kHalfAtMost)
      changed = halve(*p) || changed;
  }
  return changed;
}

float SdlRenderer::density(const AffineTransform& t, const Rect& quad, const Rect& src) const {
  if (src.size.width <= 0 || src.size.height <= 0) return 0;
  const float s = frame_.scale;
  return std::max(std::hypot(t.a, t.b) * s * quad.size.width / src.size.width,
                  std::hypot(t.c, t.d) * s * quad.size.height / src.size.height);
}

SDL_Texture* SdlRenderer::upload(Texture2D* texture) {
  SDL_Surface* surface = nullptr;
  if (!texture->getPath().empty()) {
    if (ahead_) surface = ahead_->take(texture->getPath());
    if (!surface) surface = IMG_Load(texture->getPath().c_str());
  } else if (texture->getKey().rfind(kCircleTextureKey, 0) == 0) {
    surface = discSurface(texture->getPixelsWide(), texture->getPixelsHigh());
  }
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
    SDL_Texture* out = SDL_CreateTextureFromSurface(renderer_, surface);
    SDL_FreeSurface(surface);
    if (out) {
      resync(out);
      SDL_SetTextureBlendMode(out, SDL_BLENDMODE_BLEND);
      if (opaque) SDL_SetTextureUserData(out, &kOpaqueMark);
    }
    return out;
  }
  return nullptr;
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

void SdlRenderer::sceneChanged() {
  sweepPending_ = true;
  // The new scene's draws decide each picture's size afresh.
  for (const auto& weak : loaded_) {
    if (auto p = std::static_pointer_cast<Picture>(weak.lock())) {
      p->settled = p->keepFull = false;
      p->largest = 0;
      p->since = clock_;
      settling_ = true;
    }
  }
}

std::size_t SdlRenderer::countPictures(bool onlyHalf) const {
  return static_cast<std::size_t>(
      std::count_if(loaded_.begin(), loaded_.end(), [onlyHalf](const std::weak_ptr<void>& w) {
        auto data = std::static_pointer_cast<Picture>(w.lock());
        return data && data->texture && (data->half || !onlyHalf);
      }));
}

void SdlRenderer::sweepUndrawn() {
  std::erase_if(loaded_, [this](const std::weak_ptr<void>& weak) {
    auto data = std::static_pointer_cast<Picture>(weak.lock());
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

void SdlRenderer::copyQuad(SDL_Texture* tex, int texW, int texH, float texScale, const Rect& r, bool turned,
                           bool flipX, bool flipY, const AffineTransform& t, const Rect& quad,
                           SDL_Color colour) {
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
  // The rectangle in the texture's own pixels; SDL's copies take whole ones, so
  // a half-size copy's odd frames go as triangles.
  const Rect rs(r.origin.x * texScale, r.origin.y * texScale, r.size.width * texScale,
                r.size.height * texScale);
  const bool exact =
      whole(rs.origin.x) && whole(rs.origin.y) && whole(rs.size.width) && whole(rs.size.height);
  if (orthogonal && (exact || texScale == 1)) {
    // Screen directions of the picture's right and down.
    float rx = uxx / lx, ry = uxy / lx, dx = -uyx / ly, dy = -uyy / ly;
    if (flipX) rx = -rx, ry = -ry;
    if (flipY) dx = -dx, dy = -dy;
    // The stored rectangle's own right and down: the picture's, or for a picture
    // stored turned clockwise, its up and right.
    float sx = rx, sy = ry, tx = dx, ty = dy;
    float w = lx * quad.size.width, h = ly * quad.size.height;
    SDL_Rect src{static_cast<int>(std::lround(rs.origin.x)), static_cast<int>(std::lround(rs.origin.y)),
                 static_cast<int>(std::lround(rs.size.width)), static_cast<int>(std::lround(rs.size.height))};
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
  // Read and counted as drawn even while faded out: a fade-in keeps its picture.
  float texScale = 1;
  SDL_Texture* tex = serve(cmd.texture, density(cmd.transform, cmd.quad, cmd.textureRect), &texScale);
  if (!tex || cmd.opacity == 0) return;
  copyQuad(tex, cmd.texture->getPixelsWide(), cmd.texture->getPixelsHigh(), texScale, cmd.textureRect,
           cmd.rotated, cmd.flipX, cmd.flipY, cmd.transform, cmd.quad, colourOf(cmd));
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
  copyQuad(e.texture, e.width, e.height, 1,
           Rect(0, 0, static_cast<float>(e.width), static_cast<float>(e.height)), false, false, false, t,
           quad, colourOf(cmd));
}

void SdlRenderer::drawAtlas(const AtlasCommand& cmd) {
  float largest = 0, texScale = 1;
  for (const auto& q : cmd.quads) largest = std::max(largest, density(cmd.transform, q.dest, q.source));
  SDL_Texture* tex = serve(cmd.texture, largest, &texScale);
  if (!tex || cmd.opacity == 0) return;
  for (const auto& q : cmd.quads) {
    copyQuad(tex, cmd.texture->getPixelsWide(), cmd.texture->getPixelsHigh(), texScale, q.source, false,
             false, false, cmd.transform, q.dest, colourOf(cmd));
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
