/*
 * Keeps the one current host pointer, which starts at and falls back to a silent default, so it
 * never is null.
 */
#include "net/socket_host.h"

namespace {

class NoHost : public TQSocketHost {
 public:
  std::string localized(const std::string& key) override { return key; }
  void returnToSplash() override {}
};

NoHost noHost;
TQSocketHost* current = &noHost;

}  // namespace

TQSocketHost& TQSocketHost::installed() { return *current; }

void TQSocketHost::install(TQSocketHost* host) { current = host ? host : &noHost; }
