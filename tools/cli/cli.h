#pragma once
// The command-line tool's command registry and option parsing.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli {

// Bad input: main prints the message on one line of stderr and exits with 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  bool has(const std::string& name) const;
  // The value of a valued option; throws UsageError naming it when absent.
  const std::string& get(const std::string& name) const;
  std::string getOr(const std::string& name, const std::string& fallback) const;
  // An integer in [lo, hi]; throws UsageError naming the option otherwise.
  long getInt(const std::string& name, long lo, long hi) const;
  long getIntOr(const std::string& name, long lo, long hi, long fallback) const;

  std::map<std::string, std::string> values;  // "--name" without dashes -> value
  std::vector<std::string> flags;             // flags given, without dashes
};

// Parses a whole decimal integer in [lo, hi]; `what` names it in the error.
long parseInt(const std::string& text, long lo, long hi, const std::string& what);

using CommandFn = int (*)(const Args&);

struct CommandSpec {
  const char* name;
  const char* usage;                    // one line, shown by `help`
  std::vector<std::string> valued;      // options that take a value
  std::vector<std::string> flags;       // options without a value
  CommandFn run;
};

// A static Registrar in a command's file adds the command at start-up.
struct Registrar {
  explicit Registrar(CommandSpec spec);
};

}  // namespace cli
