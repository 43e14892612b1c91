// Helpers shared by the resource tests: paths, property lists and pictures.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace restest {

inline std::filesystem::path resourceDir() { return STERN_RESOURCE_DIR; }
inline std::filesystem::path sourceRoot() { return STERN_TEST_SOURCE_ROOT; }

// Calls `visit` with the whole text of every .cpp and .h file of the program's
// source folders (not tools or tests).
void forEachProgramSource(const std::function<void(const std::string& text)>& visit);

// A string table: key -> text; nullopt when the file is not a property list of strings.
std::optional<std::map<std::string, std::string>> readStringTable(const std::filesystem::path& file);

struct FrameRect {
  int x = 0, y = 0, w = 0, h = 0;
  int sourceW = 0, sourceH = 0;
};

struct Sheet {
  std::map<std::string, FrameRect> frames;
  std::string texture;
  int width = 0, height = 0;
  int format = 0;
};

// Reads a sprite sheet property list; nullopt with `error` set when malformed.
std::optional<Sheet> readSheet(const std::filesystem::path& file, std::string* error);

// A PNG picture kept open for pixel reads.
class Picture {
 public:
  explicit Picture(const std::filesystem::path& file);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  bool ok() const { return ok_; }
  int width() const;
  int height() const;
  // Un-premultiplied channels 0..255 at (x, y), y from the top.
  void rgba(int x, int y, int* r, int* g, int* b, int* a) const;
  double luminance(int x, int y) const;

 private:
  cairo_surface_t* surf_ = nullptr;
  bool ok_ = false;
};

}  // namespace restest
