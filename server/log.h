#pragma once
// One event a line on standard error, filtered by level. Never give it a login name.
#include <string>

namespace srv {

enum class LogLevel { kError = 0, kWarn = 1, kInfo = 2, kDebug = 3 };

// False for an unknown name; names are "error", "warn", "info", "debug".
bool parseLogLevel(const std::string& name, LogLevel& out);
void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, const std::string& text);

inline void logError(const std::string& t) { logLine(LogLevel::kError, t); }
inline void logWarn(const std::string& t) { logLine(LogLevel::kWarn, t); }
inline void logInfo(const std::string& t) { logLine(LogLevel::kInfo, t); }
inline void logDebug(const std::string& t) {
  if (logEnabled(LogLevel::kDebug)) logLine(LogLevel::kDebug, t);
}

}  // namespace srv
