#pragma once
// Resource lookup: a resource root (set by the host or a test) and ordered
// search paths below it ("both", "all", "sounds"). The full path of a name is
// the first existing match, or the name itself when nothing matches.
#include <optional>
#include <string>
#include <vector>

namespace eng {

class FileUtils {
 public:
  static FileUtils& shared();

  void setResourceRoot(const std::string& root) { root_ = root; }
  const std::string& resourceRoot() const { return root_; }

  // Folders relative to the resource root (or absolute), tried in order; the
  // root itself is tried after them.
  void setSearchPaths(const std::vector<std::string>& paths) { searchPaths_ = paths; }
  const std::vector<std::string>& searchPaths() const { return searchPaths_; }

  // An absolute name is returned as it stands; otherwise the first regular
  // file found under the search paths, then the root; the name itself when
  // there is none.
  std::string fullPathForFilename(const std::string& name) const;

  // True when `path` is a regular file; a relative path is looked up through
  // the search paths first.
  bool isFileExist(const std::string& path) const;

  // The whole content of the file at `path` (as given, not searched);
  // nothing when it cannot be opened or read.
  static std::optional<std::string> readFile(const std::string& path);

 private:
  std::string root_;
  std::vector<std::string> searchPaths_;
};

// "a" + "b" -> "a/b", with no doubled or missing slash; an empty part is skipped.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace eng
