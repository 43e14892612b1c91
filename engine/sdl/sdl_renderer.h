#pragma once
// The engine's Renderer on an SDL_Renderer (a window's, or a software one for
// screenshots and benchmarks). Design coordinates go through the show-all frame
// info of each frame; the letterbox stays black and nothing is drawn into it.
//
// Pictures are loaded with SDL_image the first time a texture is drawn and hung
// on the engine texture; label pictures are cached by text, style and scale and
// dropped when not drawn for a while. The first frame after a scene change lets
// go of every picture and label it did not draw (read again when drawn later):
// the screens gone take their sheets with them. Generated textures without a
// file whose key starts with kCircleTextureKey are drawn as a white disc (page
// dots).
//
// A large picture drawn at no more than half a window pixel per picture pixel
// over its first second in a scene is replaced by a half-size copy (each pixel
// the mean of four): a quarter of the memory, and better looking than sampling
// the full one that small. A draw that needs more than 0.6 reads the full one
// again, which then stays for the rest of the scene.
#include <SDL.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/renderer.h"
#include "engine/sdl/fonts.h"
#include "engine/sdl/picture_ahead.h"

namespace eng::sdl {

inline constexpr const char* kCircleTextureKey = "eng.builtin.circle";  // = ScrollLayer::kDotTextureKey

class SdlRenderer : public Renderer {
 public:
  // Not owned; the SDL renderer must outlive this object.
  SdlRenderer(SDL_Renderer* renderer, FontLibrary& fonts);
  ~SdlRenderer() override;

  void beginFrame(const FrameInfo& info) override;
  void endFrame() override;
  // Draws on top of the frame already drawn (dialogs over the scene): no clear.
  void beginOverlay(const FrameInfo& info);
  void drawSprite(const SpriteCommand& cmd) override;
  void drawLabel(const LabelCommand& cmd) override;
  void drawAtlas(const AtlasCommand& cmd) override;
  void drawColorRect(const ColorRectCommand& cmd) override;
  void pushClip(const Rect& rect) override;
  void popClip() override;
  void sceneChanged() override;
  bool tick(float dt) override;

  SDL_Renderer* sdl() const { return renderer_; }
  const FrameInfo& frame() const { return frame_; }
  std::size_t cachedLabels() const { return labels_.size(); }
  std::size_t stretchedCopies() const { return scaled_->entries.size(); }
  // Pictures read and held for engine textures, and how many of them at half size.
  std::size_t heldPictures() const { return countPictures(false); }
  std::size_t halfPictures() const { return countPictures(true); }
  // Half-size copies are made on every renderer but the software one, whose
  // stretched copies already draw a picture drawn small from a copy of its size.
  void setHalving(bool on) { halving_ = on; }
  // A picture decoded ahead, taken by the first upload of its file (not owned;
  // null for none).
  void setPictureAhead(PictureAhead* ahead) { ahead_ = ahead; }
  // Draw calls that failed (a missing picture is not a failure: it draws nothing).
  int errors() const { return errors_; }

 private:
  struct Picture;
  std::size_t countPictures(bool onlyHalf) const;
  // The picture of an engine texture, read on first use; its texture is null
  // when the file cannot be read.
  Picture* pictureFor(Texture2D* texture);
  // The SDL texture to draw an engine texture with at `density` window pixels
  // per picture pixel, and its size relative to the picture (1 or 0.5).
  SDL_Texture* serve(Texture2D* texture, float density, float* texScale);
  SDL_Texture* upload(Texture2D* texture);
  bool halve(Picture& picture);
  // Window pixels per texture pixel of `src` drawn into `quad` through `t`.
  float density(const AffineTransform& t, const Rect& quad, const Rect& src) const;
  // SDL's fixed-function GL renderer changes GL's texturing behind its state
  // cache when it makes or sets up a texture: afterwards it is told to set it again.
  void resync(SDL_Texture* texture);
  // Copies all of `source` into `target` (alpha and all) through the renderer.
  bool copyInto(SDL_Texture* target, SDL_Texture* source, const SDL_Rect* src);
  struct LabelEntry {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0, padLeft = 0, padTop = 0;
    float scale = 1;
    unsigned long lastFrame = 0;
  };
  // A quad of content space with its texture corners (bl, br, tr, tl).
  void drawQuad(SDL_Texture* tex, const AffineTransform& t, const Rect& quad, const SDL_FPoint uv[4],
                SDL_Color colour);
  // A picture rectangle (texture pixels) into a content quad. Transforms without
  // skew go through SDL_RenderCopyEx (fast on every renderer, and exact in the
  // software one); the rest through drawQuad. `turned`: the sheet holds the
  // picture a quarter turn clockwise. `texScale`: the texture's size relative to
  // texW x texH, which `src` is in.
  void copyQuad(SDL_Texture* tex, int texW, int texH, float texScale, const Rect& src, bool turned,
                bool flipX, bool flipY, const AffineTransform& t, const Rect& quad, SDL_Color colour);
  SDL_FPoint toFrame(const AffineTransform& t, float x, float y) const;
  void applyClip();
  void trimLabelCache();
  void dropLabels(const std::function<bool(const LabelEntry&)>& drop);
  // Lets go of the pictures and labels this frame did not draw.
  void sweepUndrawn();
  // The software renderer stretches pictures slowly: a picture drawn at one size
  // frame after frame is stretched once into a texture of that size. Null when
  // not worth it or not possible.
  SDL_Texture* prescaled(SDL_Texture* tex, const SDL_Rect& src, int w, int h);

  SDL_Renderer* renderer_;
  FontLibrary& fonts_;
  FrameInfo frame_;
  std::shared_ptr<int> alive_;  // textures hung on engine textures check it before freeing
  std::vector<SDL_Rect> clips_;
  SDL_Rect viewport_{0, 0, 0, 0};
  std::unordered_map<std::string, LabelEntry> labels_;
  // Stretched copies by source texture, source rectangle and size. Shared with
  // the textures hung on engine textures, which drop their copies when they go
  // (a new texture may get the address of an old one).
  struct ScaledCache {
    struct Entry {
      SDL_Texture* texture = nullptr;
      unsigned long lastFrame = 0;
    };
    std::map<std::tuple<SDL_Texture*, int, int, int, int, int, int>, Entry> entries;
    void dropSource(SDL_Texture* source);
    ~ScaledCache();
  };
  std::shared_ptr<ScaledCache> scaled_;
  bool software_ = false;
  bool gl_ = false;  // SDL's GL renderer
  bool halving_ = true;
  bool settling_ = false;  // some picture is still watched
  double clock_ = 0;       // seconds of ticks
  bool sweepPending_ = false;
  bool overlay_ = false;  // drawing over a frame: not a frame of its own
  // Every picture read for an engine texture (the textures own them).
  std::vector<std::weak_ptr<void>> loaded_;
  unsigned long frameNumber_ = 0;
  int errors_ = 0;
  PictureAhead* ahead_ = nullptr;
};

}  // namespace eng::sdl
