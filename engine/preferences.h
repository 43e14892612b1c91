#pragma once
// The key-value preference store: integers, booleans and strings by key.
// Setters change memory only; `flush` writes the whole store to its file
// atomically (a temporary file in the same folder, fsync, rename), so a crash
// or a failed write leaves the previous file intact. A missing or corrupt file
// reads as an empty store. Without a file the store lives in memory only.
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace eng {

class Preferences {
 public:
  // An in-memory store (tests, the command-line tool).
  Preferences() = default;
  // A store backed by `path`, loaded at once.
  explicit Preferences(const std::string& path) { open(path); }

  // Drops every value and loads the file at `path` (empty when missing or
  // corrupt); later flushes write there.
  void open(const std::string& path);
  // Drops every value and the backing file.
  void openInMemory();
  const std::string& path() const { return path_; }
  bool inMemory() const { return path_.empty(); }

  // A key never written (or holding a value of another kind) reads as the
  // fallback: 0, false or the empty string.
  int getInteger(const std::string& key, int fallback = 0) const;
  bool getBool(const std::string& key, bool fallback = false) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  bool has(const std::string& key) const { return values_.count(key) != 0; }

  void setInteger(const std::string& key, int value);
  void setBool(const std::string& key, bool value);
  // Strings are stored up to their first NUL byte.
  void setString(const std::string& key, const std::string& value);
  void remove(const std::string& key);

  // Writes the store to its file; true on success (always for an in-memory
  // store). On failure the file keeps its previous contents.
  bool flush();

  // The process-wide store the game uses; in memory until the host opens a file.
  static Preferences& shared();

 private:
  using Value = std::variant<int, bool, std::string>;
  std::string path_;
  std::map<std::string, Value> values_;
};

}  // namespace eng
