/*
 * Parses the command line and hands the options to the host, whose result becomes the exit code; a
 * bad argument ends the program with 2 first.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_app.h"
#include "host/options.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = host::parseOptions(args, &error);
  if (!options) {
    std::fprintf(stderr, "sternhalma: %s\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(host::usage().c_str(), stdout);
    return 0;
  }
  return host::run(*options, argv[0]);
}
