#pragma once
// The desktop program: a window (or an offscreen surface for --screenshot), the
// engine's director driven at 30 frames a second, mouse as touches, keyboard to
// the edit box being edited, sound through SDL_mixer, message boxes and dialogs
// drawn over the scene, and the host services of the shell.
#include <string>

#include "host/options.h"

namespace host {

// The data installed beside the binary (games/../share/sternhalma), else the build's resources,
// else the configured data folder.
std::string defaultResourceRoot(const char* argv0);

// Runs the program; the process exit status.
int run(const Options& options, const char* argv0);

}  // namespace host
