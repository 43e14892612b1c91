#include "net/socket_host.h"

namespace {

class NoHost : public TQSocketHost {
 public:
  std::string localized(const std::string& key) override { return key; }
  void returnToSplash() override {}
  void gameListEntry(uint32_t, const std::string&) override {}
  void serverListEntry(uint32_t, uint32_t, const std::string&, uint16_t, const std::string&,
                       uint32_t) override {}
  void hallChat(ByteSpan, uint8_t) override {}
  TQHostedGame* gameToHost(uint32_t) override { return nullptr; }
  void reloginWanted(TQHostedGame*, TQSocket*) override {}
};

NoHost noHost;
TQSocketHost* current = &noHost;

}  // namespace

TQSocketHost& TQSocketHost::installed() { return *current; }

void TQSocketHost::install(TQSocketHost* host) { current = host ? host : &noHost; }
