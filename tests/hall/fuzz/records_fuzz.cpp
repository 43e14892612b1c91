// Feeds arbitrary bytes to every decoder of the hall: user, room and set-up descriptions as a
// game server could send them, and the texts of the server-list reply and preferences.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ref.h"
#include "table/game_room.h"
#include "table/game_user.h"
#include "shell/line_settings.h"
#include "protocol/descriptions.h"
#include "net/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // An exact-size copy, so that a read past the received bytes is caught.
  std::vector<uint8_t> bytes(data + 1, data + size);
  const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
  size_t n = bytes.size();
  switch (data[0] % 4) {
    case 0: {
      TQGameUser* user = TQGameUser::create(p, n, nullptr);
      user->reload(p, n);
      (void)user->winRate();
      (void)user->breakRate();
      break;
    }
    case 1: {
      TQGameRoom* room = TQGameRoom::create(p, n);
      auto* copy = new TQGameRoom(*room);
      if (copy->getPrivateRoom() != room->getPrivateRoom()) __builtin_trap();
      copy->release();
      break;
    }
    case 2: {
      TQGameSetup setup;
      setup.adoptUserDes(p, n);
      (void)setup.toWire().toBytes();
      break;
    }
    default: {
      std::string text(bytes.begin(), bytes.end());
      std::string host;
      uint16_t port;
      discovery::parseReply(text, host, port);
      discovery::ListUrl d;
      discovery::splitListUrl(text, d);
      (void)LineSettings::parseArrayFromString(text);
      break;
    }
  }
  eng::AutoreleasePool::current().drain();
  return 0;
}
