/*
 * Dispatches a command line to the command it names. Registrar objects append their specs to one
 * shared registry as they are constructed, helpCommand among them during static initialisation.
 * main matches the first argument against that list, lets parseArgs sort the rest into flags and
 * values by the command's spec, and runs the command with the result. The command's return value
 * becomes the exit status; a UsageError gives 2 and another standard exception 1.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "cli.h"

namespace cli {
namespace {
std::vector<CommandSpec>& registry() {
  // Built on first use, so a Registrar in another source file can register whatever the order of
  // static initialisation between files.
  static std::vector<CommandSpec> commands;
  return commands;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

Args parseArgs(const CommandSpec& spec, int argc, char** argv) {
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() < 3 || a.compare(0, 2, "--") != 0) throw UsageError("unexpected argument '" + a + "'");
    std::string name = a.substr(2);
    if (contains(spec.flags, name)) {
      args.flags.push_back(name);
    } else if (contains(spec.valued, name)) {
      if (i + 1 >= argc) throw UsageError("option --" + name + " needs a value");
      // The next argument is taken as it stands, even if it begins with dashes. A repeated option
      // keeps its last value.
      args.values[name] = argv[++i];
    } else {
      throw UsageError("unknown option --" + name + " for " + spec.name);
    }
  }
  return args;
}

int help(const Args&) {
  std::printf("usage: sternhalma-cli COMMAND [OPTIONS]\n");
  // This is a copy, so sorting the listing leaves the registry in its own order.
  auto commands = registry();
  std::sort(commands.begin(), commands.end(),
            [](const CommandSpec& a, const CommandSpec& b) { return std::string(a.name) < b.name; });
  for (const auto& c : commands) std::printf("  %s\n", c.usage);
  return 0;
}
Registrar helpCommand({"help", "help", {}, {}, help});
}  // namespace

Registrar::Registrar(CommandSpec spec) { registry().push_back(std::move(spec)); }

bool Args::has(const std::string& name) const {
  return values.count(name) != 0 || contains(flags, name);
}

const std::string& Args::get(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) throw UsageError("missing option --" + name);
  return it->second;
}

std::string Args::getOr(const std::string& name, const std::string& fallback) const {
  auto it = values.find(name);
  return it == values.end() ? fallback : it->second;
}

long parseInt(const std::string& text, long lo, long hi, const std::string& what) {
  // Eighteen characters stay below the 64-bit limit of about 9.2e18, so strtol cannot overflow
  // where long has 64 bits.
  if (text.empty() || text.size() > 18) throw UsageError("bad " + what + " '" + text + "'");
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) throw UsageError("bad " + what + " '" + text + "'");
  // strtol alone would skip leading spaces and stop quietly at a stray letter, reading 12x as 12.
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') throw UsageError("bad " + what + " '" + text + "'");
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi)
    throw UsageError(what + " " + text + " out of range " + std::to_string(lo) + ".." + std::to_string(hi));
  return v;
}

long Args::getInt(const std::string& name, long lo, long hi) const {
  return parseInt(get(name), lo, hi, "--" + name);
}

long Args::getIntOr(const std::string& name, long lo, long hi, long fallback) const {
  // Only a given value is range-checked; the fallback is returned as passed.
  return has(name) ? getInt(name, lo, hi) : fallback;
}

}  // namespace cli

int main(int argc, char** argv) {
  using namespace cli;
  try {
    if (argc < 2) throw UsageError("missing command (try 'sternhalma-cli help')");
    std::string name = argv[1];
    for (const auto& spec : registry()) {
      if (name == spec.name) return spec.run(parseArgs(spec, argc, argv));
    }
    throw UsageError("unknown command '" + name + "'");
  } catch (const UsageError& e) {
    std::fprintf(stderr, "sternhalma-cli: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sternhalma-cli: %s\n", e.what());
    return 1;
  }
}
