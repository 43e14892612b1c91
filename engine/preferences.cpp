/*
 * Holds typed values in a map in memory and moves them to and from a property-list file. open
 * fills the map, getters and setters touch nothing but the map, and flush turns the whole map into
 * a document and swaps it in for the file. An empty path_ marks a store without a file: open then
 * loads nothing and flush reports success without writing.
 */
#include "engine/preferences.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/plist.h"

namespace eng {

namespace {

// Writes all of `data` to `fd`, retrying short writes and interrupts.
bool writeAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// "a/b.plist" gives "a", "/b.plist" gives "/" and a bare "b.plist" gives ".".
std::string folderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void Preferences::open(const std::string& path) {
  values_.clear();
  path_ = path;
  if (path_.empty()) return;
  for (const auto& [key, value] : readPlistDict(path_)) {
    switch (value.type()) {
      case PlistValue::Type::Integer: {
        int64_t v = value.asInteger();
        // A number outside int is not one of ours: leave the key unset.
        if (v >= INT_MIN && v <= INT_MAX) values_[key] = static_cast<int>(v);
        break;
      }
      case PlistValue::Type::Bool:
        values_[key] = value.asBool();
        break;
      case PlistValue::Type::String:
        values_[key] = value.asString();
        break;
      // Reals, arrays and nested dicts have no counterpart in Value. Their keys stay unset, so the
      // next flush writes the file without them.
      default:
        break;
    }
  }
}

void Preferences::openInMemory() {
  values_.clear();
  path_.clear();
}

int Preferences::getInteger(const std::string& key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // The variant keeps the kind last stored and nothing converts it: after setBool, getInteger on
  // the same key gives the fallback.
  if (const int* v = std::get_if<int>(&it->second)) return *v;
  return fallback;
}

bool Preferences::getBool(const std::string& key, bool fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (const bool* v = std::get_if<bool>(&it->second)) return *v;
  return fallback;
}

std::string Preferences::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  return fallback;
}

void Preferences::setInteger(const std::string& key, int value) { values_[key] = value; }

void Preferences::setBool(const std::string& key, bool value) { values_[key] = value; }

void Preferences::setString(const std::string& key, const std::string& value) {
  // Without a NUL, find gives npos and substr keeps the whole string.
  values_[key] = value.substr(0, value.find('\0'));
}

void Preferences::remove(const std::string& key) { values_.erase(key); }

bool Preferences::flush() {
  if (path_.empty()) return true;
  PlistValue root = PlistValue::makeDict();
  auto& dict = root.mutableDict();
  for (const auto& [key, value] : values_) {
    if (const int* i = std::get_if<int>(&value)) {
      dict[key] = PlistValue::makeInteger(*i);
    } else if (const bool* b = std::get_if<bool>(&value)) {
      dict[key] = PlistValue::makeBool(*b);
    } else {
      dict[key] = PlistValue::makeString(std::get<std::string>(value));
    }
  }
  const std::string text = writePlist(root);

  // A unique temporary name beside the store, so that the rename below
  // replaces the store in one step and two writers never share a temp file.
  std::string tmp = path_ + ".XXXXXX";
  // mkstemp overwrites the X's in tmp, so the rename and unlink below use the name it really
  // created.
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  // The bytes must be on disk before the rename, or a crash could leave the store's name on an
  // incomplete file.
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  // close comes first in the expression so that it runs after a failed write too.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(tmp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

Preferences& Preferences::shared() {
  static Preferences store;
  return store;
}

}  // namespace eng
