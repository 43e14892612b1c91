#include "server/log.h"

#include <cstdio>
#include <ctime>

#include "protocol/printable.h"

namespace srv {
namespace {
LogLevel gLevel = LogLevel::kInfo;
const char* const kNames[] = {"error", "warn", "info", "debug"};
}  // namespace

bool parseLogLevel(const std::string& name, LogLevel& out) {
  for (int i = 0; i < 4; ++i) {
    if (name == kNames[i]) {
      out = static_cast<LogLevel>(i);
      return true;
    }
  }
  return false;
}

void setLogLevel(LogLevel level) { gLevel = level; }
bool logEnabled(LogLevel level) { return level <= gLevel; }

void logLine(LogLevel level, const std::string& text) {
  if (!logEnabled(level)) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  // Control characters from outside never split or forge a line.
  std::string clean = proto::printable(text);
  std::fprintf(stderr, "%s %s %s\n", stamp, kNames[static_cast<int>(level)], clean.c_str());
}

}  // namespace srv
