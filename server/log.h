#pragma once
// One event a line on standard error, filtered by level: a time stamp, the level, the message
// and key=value fields, as text or as one JSON object. Never give it a login name or chat text.
#include <initializer_list>
#include <string>

namespace srv {

enum class LogLevel { kError = 0, kWarn = 1, kInfo = 2, kDebug = 3 };
enum class LogFormat { kText, kJson };

// False for an unknown name; names are "error", "warn", "info", "debug".
bool parseLogLevel(const std::string& name, LogLevel& out);
// False for an unknown name; names are "text" and "json".
bool parseLogFormat(const std::string& name, LogFormat& out);
void setLogLevel(LogLevel level);
void setLogFormat(LogFormat format);
bool logEnabled(LogLevel level);

struct LogField {
  const char* key;
  std::string value;
};
using LogFields = std::initializer_list<LogField>;

// The line as written, without its newline; `stamp` is the time in ISO 8601 UTC.
std::string formatLogLine(LogFormat format, const std::string& stamp, LogLevel level, const std::string& text,
                          LogFields fields);
void logLine(LogLevel level, const std::string& text, LogFields fields = {});

inline void logError(const std::string& t, LogFields f = {}) { logLine(LogLevel::kError, t, f); }
inline void logWarn(const std::string& t, LogFields f = {}) { logLine(LogLevel::kWarn, t, f); }
inline void logInfo(const std::string& t, LogFields f = {}) { logLine(LogLevel::kInfo, t, f); }
inline void logDebug(const std::string& t, LogFields f = {}) {
  if (logEnabled(LogLevel::kDebug)) logLine(LogLevel::kDebug, t, f);
}

}  // namespace srv
