#pragma once
// Which SDL renderer the window draws with.
//
// Where the only OpenGL is a software rasteriser (Mesa's llvmpipe, softpipe or
// swrast), SDL's GL renderer is that rasteriser behind a GL driver: several times
// the memory and the CPU of SDL's own software renderer for the same picture. So
// unless told otherwise the program reads the GL renderer string once at start,
// in a child process (loading a GL driver costs time and leaves megabytes mapped),
// and only a real GPU gets the accelerated renderer.
#include <sys/types.h>

#include <optional>
#include <string>

namespace host {

enum class RendererOption { kAuto, kSoftware, kAccelerated };

enum class RendererKind {
  kSoftware,     // SDL's software renderer
  kAccelerated,  // SDL's first accelerated renderer (GL)
  kAsSdlChooses  // SDL_RENDER_DRIVER names it: SDL's own choice with that hint
};

// Mesa's (and the usual others') names of a GL that runs on the CPU.
bool isSoftwareRasteriser(const std::string& glRenderer);

// The option wins, then SDL_RENDER_DRIVER (`renderDriverEnv`, null or empty when
// unset), then the GL renderer string read at start: none (no GL at all) or a
// software rasteriser give the software renderer.
RendererKind chooseRenderer(RendererOption option, const char* renderDriverEnv,
                            const std::optional<std::string>& glRenderer);

// Whether the choice waits for the GL renderer string.
inline bool needsGlProbe(RendererOption option, const char* renderDriverEnv) {
  return option == RendererOption::kAuto && !(renderDriverEnv && *renderDriverEnv);
}

// Reads the GL renderer string in a child process that opens a hidden GL window
// on the display. The child is forked at start, before any thread or display
// connection exists, and waits to be told to go (after the first frame, so that
// loading a GL driver takes nothing from the start-up); the parent asks for the
// answer when it likes.
class GlProbe {
 public:
  GlProbe() = default;
  GlProbe(const GlProbe&) = delete;
  GlProbe& operator=(const GlProbe&) = delete;
  // Ends the child if it has not answered.
  ~GlProbe();
  // Forks the child; false when that is not possible (then there is no answer).
  bool start();
  // Lets the child read the string.
  void go();
  bool running() const { return fd_ >= 0; }
  // Waits up to `timeoutMs` (0: a look) for the answer. Returns true once the child
  // has answered or ended: `answer` holds its string, or nothing when it found no GL.
  bool poll(int timeoutMs, std::optional<std::string>* answer);

 private:
  void finish();
  pid_t pid_ = -1;
  int fd_ = -1;
  int goFd_ = -1;
  std::string read_;
};

}  // namespace host
