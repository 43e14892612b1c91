/*
 * Turns resource names into paths by testing candidates on disk in search order, and reads whole
 * files. Lookups depend on the root and folders set on the instance beforehand.
 */
#include "engine/file_utils.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace eng {

namespace {

bool isRegularFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string joinPath(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  // Both parts are non-empty here, so back() and front() are valid; "a/" and "/b" give "a/b".
  if (a.back() == '/') return b.front() == '/' ? a + b.substr(1) : a + b;
  return b.front() == '/' ? a + b : a + "/" + b;
}

FileUtils& FileUtils::shared() {
  static FileUtils utils;
  return utils;
}

std::string FileUtils::fullPathForFilename(const std::string& name) const {
  if (name.empty() || name.front() == '/') return name;
  for (const std::string& folder : searchPaths_) {
    // With root "/res" and folder "both", "a.png" is tried as "/res/both/a.png" and later as
    // "/res/a.png".
    std::string base = !folder.empty() && folder.front() == '/' ? folder : joinPath(root_, folder);
    std::string candidate = joinPath(base, name);
    if (isRegularFile(candidate)) return candidate;
  }
  std::string atRoot = joinPath(root_, name);
  if (isRegularFile(atRoot)) return atRoot;
  return name;
}

bool FileUtils::isFileExist(const std::string& path) const {
  return isRegularFile(fullPathForFilename(path));
}

std::optional<std::string> FileUtils::readFile(const std::string& path) {
  if (!isRegularFile(path)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // An empty file gives an empty string, not nothing.
  return out.str();
}

}  // namespace eng
