/*
 * Chooses between SDL's renderers and reads the GL renderer string that an undecided choice
 * depends on. GlProbe::start forks a child joined to the parent by two pipes: go sends a byte down
 * one to let the child load GL, and the string comes back on the other, where poll collects it.
 * chooseRenderer weighs that answer after the option and the environment. The calls belong in the
 * order start, go, poll; finish closes the parent's ends and reaps the child.
 */
#include "host/renderer_choice.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace host {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
// A renderer string is a line of text; anything longer is cut.
constexpr std::size_t kAnswerMax = 256;

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// In the child: the renderer string of a GL context on a hidden window, or "".
std::string readGlRenderer() {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return {};
  std::string out;
  SDL_Window* w = SDL_CreateWindow("gl", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
  if (c) {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* s = getString ? getString(kGlRenderer) : nullptr;
    // Copied before the context is deleted, as the string belongs to GL. A step that fails leaves
    // out empty, which the parent takes as no GL.
    if (s) out = reinterpret_cast<const char*>(s);
    SDL_GL_DeleteContext(c);
  }
  if (w) SDL_DestroyWindow(w);
  SDL_Quit();
  return out.substr(0, kAnswerMax);
}

}  // namespace

bool isSoftwareRasteriser(const std::string& glRenderer) {
  // Both sides are lower case and the match is on a part of the text, so "SwiftShader" is found
  // inside a longer string.
  const std::string r = lower(glRenderer);
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"}) {
    if (r.find(name) != std::string::npos) return true;
  }
  return false;
}

RendererKind chooseRenderer(RendererOption option, const char* renderDriverEnv,
                            const std::optional<std::string>& glRenderer) {
  if (option == RendererOption::kSoftware) return RendererKind::kSoftware;
  if (option == RendererOption::kAccelerated) return RendererKind::kAccelerated;
  if (renderDriverEnv && *renderDriverEnv) return RendererKind::kAsSdlChooses;
  if (!glRenderer || glRenderer->empty() || isSoftwareRasteriser(*glRenderer)) return RendererKind::kSoftware;
  return RendererKind::kAccelerated;
}

GlProbe::~GlProbe() {
  // The guard matters: kill with a pid of -1 would signal every process it may. Killing first
  // keeps the wait in finish from lasting as long as a slow driver load.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
  finish();
}

bool GlProbe::start() {
  // fds carries the answer from the child, go the permission to it. Each side closes the ends it
  // does not use, since a read sees the end of a pipe only when no writer is left.
  int fds[2], go[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  if (::pipe2(go, O_CLOEXEC) != 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  pid_ = ::fork();
  if (pid_ < 0) {
    // pid_ is -1 here, so the destructor has no child to kill or wait for.
    for (int fd : {fds[0], fds[1], go[0], go[1]}) ::close(fd);
    return false;
  }
  if (pid_ == 0) {
    ::close(fds[0]);
    ::close(go[1]);
    // The GL driver's complaints are not the program's.
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    char c = 0;
    ssize_t n;
    while ((n = ::read(go[0], &c, 1)) < 0 && errno == EINTR) {
    }
    // No byte: the parent went without asking.
    if (n != 1) ::_exit(0);
    const std::string s = readGlRenderer();
    std::size_t done = 0;
    while (done < s.size()) {
      ssize_t n = ::write(fds[1], s.data() + done, s.size() - done);
      if (n <= 0 && errno != EINTR) break;
      if (n > 0) done += static_cast<std::size_t>(n);
    }
    // No exit handlers of the parent's in the child.
    ::_exit(0);
  }
  ::close(fds[1]);
  ::close(go[0]);
  fd_ = fds[0];
  goFd_ = go[1];
  return true;
}

void GlProbe::go() {
  // A second call does nothing, as the descriptor is given up after the first.
  if (goFd_ < 0) return;
  const char c = 1;
  while (::write(goFd_, &c, 1) < 0 && errno == EINTR) {
  }
  ::close(goFd_);
  goFd_ = -1;
}

bool GlProbe::poll(int timeoutMs, std::optional<std::string>* answer) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r < 0 && errno == EINTR) return false;
  if (r == 0) return false;
  char buf[kAnswerMax];
  ssize_t n = r > 0 ? ::read(fd_, buf, sizeof buf) : -1;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n > 0) {
    read_.append(buf, static_cast<std::size_t>(std::min<ssize_t>(n, kAnswerMax)));
    // More may follow, so the caller has to poll again until the stream ends or 256 bytes are
    // there.
    if (read_.size() < kAnswerMax) return false;
    read_.resize(kAnswerMax);
  }
  // The end of the answer (or of the child).
  finish();
  *answer = read_.empty() ? std::nullopt : std::optional<std::string>(read_);
  return true;
}

void GlProbe::finish() {
  // Closed before the wait: a child still waiting for its byte then reads the end of the pipe and
  // exits, where waitpid would otherwise block.
  if (goFd_ >= 0) ::close(goFd_);
  goFd_ = -1;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (pid_ > 0) {
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

}  // namespace host
