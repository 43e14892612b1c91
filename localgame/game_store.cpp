/*
 * Keeps local games as text files under one folder: a single file for the game in progress and a
 * subfolder of finished ones. The folder is shared state that must be set before use; while it is
 * empty nothing is read, written or deleted. Saves go through writeFileAtomically, so a reader
 * finds either the old text or the new one whole. A current game that cannot be resumed is
 * renamed, while a bad finished one is reported and skipped.
 */
#include "localgame/game_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "engine/file_utils.h"

namespace {

std::string& storedFolder() {
  static std::string folder;
  return folder;
}

std::string currentPath() { return eng::joinPath(storedFolder(), LocalGameStore::kCurrentFile); }
std::string finishedFolder() { return eng::joinPath(storedFolder(), LocalGameStore::kFinishedFolder); }

void makeFolders(const std::string& path) {
  // Starting at 1 skips a leading slash: /a/b makes /a and then /a/b. Results are ignored, since
  // mkdir also fails for an existing folder and a missing one shows when the file is opened.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0700);
  }
}

// A file of at most `limit` bytes, or nothing (missing, unreadable or larger).
std::optional<std::string> readSmallFile(const std::string& path, size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string text;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    if (text.size() > limit) break;
  }
  std::fclose(f);
  return text;
}

void setAside(const std::string& path, const std::string& why) {
  const std::string bad = path + ".bad";
  ::rename(path.c_str(), bad.c_str());
  std::fprintf(stderr, "sternhalma: the saved game %s cannot be resumed (%s); set aside as %s\n",
               path.c_str(), why.c_str(), bad.c_str());
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::string& text) {
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash));
  // The temporary file lies beside the target, because rename cannot move a file across file
  // systems.
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    // A write may take only a part: if 4096 of 10000 bytes go out, the next pass begins at 4096
    // with 5904 left.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  // ok stands last so that fsync and close run even after a failed write; put first, it would skip
  // close and leak the descriptor.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

void LocalGameStore::setFolder(const std::string& folder) { storedFolder() = folder; }
const std::string& LocalGameStore::folder() { return storedFolder(); }

bool LocalGameStore::saveCurrent(const GameRecord& record) {
  if (storedFolder().empty()) return false;
  return writeFileAtomically(currentPath(), record.write());
}

std::optional<GameRecord> LocalGameStore::loadCurrent() {
  if (storedFolder().empty()) return std::nullopt;
  const std::string path = currentPath();
  auto text = readSmallFile(path, kGameRecordMaxBytes);
  if (!text) return std::nullopt;
  std::string error;
  auto record = readGameRecord(*text, error);
  // The turns built here are thrown away; they only show that the record can go on.
  if (record && !resumeLocalTurns(*record, error)) record.reset();
  if (!record) setAside(path, error);
  return record;
}

void LocalGameStore::discardCurrent() {
  if (!storedFolder().empty()) ::unlink(currentPath().c_str());
}

bool LocalGameStore::keepFinished(const GameRecord& record) {
  if (storedFolder().empty()) return false;
  // Named by date and a serial, so that names sort as the games were played.
  std::string stamp = record.date;
  stamp.erase(std::remove(stamp.begin(), stamp.end(), ':'), stamp.end());
  const std::string folder = finishedFolder();
  std::string path;
  for (int serial = 1; serial < 1000; ++serial) {
    char name[64];
    std::snprintf(name, sizeof name, "%s-%03d.txt", stamp.c_str(), serial);
    path = eng::joinPath(folder, name);
    // The first free number is taken: with 001 and 002 present, 003.
    if (::access(path.c_str(), F_OK) != 0) break;
  }
  if (!writeFileAtomically(path, record.write())) return false;
  std::vector<std::string> files = finishedFiles();
  // finishedFiles lists the newest first, so the entries from index kFinishedKept on are the
  // oldest.
  for (size_t i = kFinishedKept; i < files.size(); ++i) ::unlink(files[i].c_str());
  return true;
}

std::vector<GameRecord> LocalGameStore::finishedGames() {
  std::vector<GameRecord> games;
  for (const std::string& path : finishedFiles()) {
    // This reason serves files whose text never reaches readGameRecord.
    std::string error = "unreadable or larger than " + std::to_string(kGameRecordMaxBytes) + " bytes";
    std::optional<std::string> text = readSmallFile(path, kGameRecordMaxBytes);
    std::optional<GameRecord> record =
        text && text->size() <= kGameRecordMaxBytes ? readGameRecord(*text, error) : std::nullopt;
    if (record && !record->finished()) {
      error = "the game is not over";
      record.reset();
    }
    if (!record) {
      std::fprintf(stderr, "sternhalma: the kept game %s is left out (%s)\n", path.c_str(), error.c_str());
      continue;
    }
    games.push_back(std::move(*record));
  }
  return games;
}

std::vector<std::string> LocalGameStore::finishedFiles() {
  std::vector<std::string> files;
  if (storedFolder().empty()) return files;
  std::error_code ec;
  // With the error code, a missing folder gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(finishedFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    // The ending test leaves out .txt.tmp files from interrupted writes.
    if (entry.is_regular_file(ec) && name.size() > 4 && name.compare(name.size() - 4, 4, ".txt") == 0)
      files.push_back(entry.path().string());
  }
  // Sorting through reverse iterators puts the greatest name, and so the latest date, first.
  std::sort(files.rbegin(), files.rend());
  return files;
}
