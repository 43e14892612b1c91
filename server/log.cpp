/*
 * Turns an event into one line of text or JSON and writes it to standard error if its level passes
 * the threshold. logLine checks the level, stamps the time and leaves the layout to formatLogLine,
 * which reads no shared state and so gives the same line for the same arguments. The threshold and
 * the format are globals of this file, changed through the two setters.
 */
#include "server/log.h"

#include <cstdio>
#include <ctime>

#include "protocol/printable.h"

namespace srv {
namespace {
LogLevel gLevel = LogLevel::kInfo;
LogFormat gFormat = LogFormat::kText;
// Indexed by the LogLevel value, so the order has to match the enum; parseLogLevel turns an index
// back into a level.
const char* const kNames[] = {"error", "warn", "info", "debug"};

// Bare when it is one plain word, else in double quotes with quotes and backslashes escaped.
std::string textValue(const std::string& v) {
  // An empty value is quoted too, so that key="" still shows a value.
  bool bare = !v.empty();
  for (unsigned char c : v) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
                 c == '_' || c == ':' || c == '/';
    bare = bare && plain;
  }
  if (bare) return v;
  std::string out = "\"";
  for (char c : v) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string jsonString(const std::string& v) {
  std::string out = "\"";
  // Unsigned, so that a byte from 0x80 up is not taken for a negative number below 0x20; UTF-8
  // passes through unchanged.
  for (unsigned char c : v) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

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

bool parseLogFormat(const std::string& name, LogFormat& out) {
  if (name == "text") {
    out = LogFormat::kText;
  } else if (name == "json") {
    out = LogFormat::kJson;
  } else {
    return false;
  }
  return true;
}

void setLogLevel(LogLevel level) { gLevel = level; }
void setLogFormat(LogFormat format) { gFormat = format; }
// Lower values are more severe: at kWarn (1), errors (0) and warnings (1) pass, kInfo (2) does
// not.
bool logEnabled(LogLevel level) { return level <= gLevel; }

std::string formatLogLine(LogFormat format, const std::string& stamp, LogLevel level, const std::string& text,
                          LogFields fields) {
  const char* name = kNames[static_cast<int>(level)];
  // Control characters from outside never split or forge a line.
  const std::string msg = proto::printable(text);
  std::string line;
  if (format == LogFormat::kJson) {
    line = "{\"time\":" + jsonString(stamp) + ",\"level\":" + jsonString(name) + ",\"msg\":" + jsonString(msg);
    for (const LogField& f : fields) line += "," + jsonString(f.key) + ":" + jsonString(proto::printable(f.value));
    return line + "}";
  }
  line = "time=" + stamp + " level=" + name + " msg=" + textValue(msg);
  // Only values are quoted; keys go out as given, so callers need to pass plain words.
  for (const LogField& f : fields) line += std::string(" ") + f.key + "=" + textValue(proto::printable(f.value));
  return line;
}

void logLine(LogLevel level, const std::string& text, LogFields fields) {
  if (!logEnabled(level)) return;
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = formatLogLine(gFormat, stamp, level, text, fields);
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace srv
