// chat: logs in as the login command does, optionally sits down, sends one line through the
// chat box to the own room or table, and prints every line the chat box files, as its history
// shows it, until the stay is over.
#include <cstdio>
#include <string>

#include "chat/chat_box.h"
#include "chat/chat_lists.h"
#include "cli.h"
#include "online_session.h"
#include "protocol/chat.h"
#include "sternhalma/checkers_controller.h"

namespace {

using namespace cli::online;

const char* listName(ChatHistory::Type type) {
  switch (type) {
    case ChatHistory::kRoom:
      return "room";
    case ChatHistory::kTable:
      return "table";
    default:
      return "group";
  }
}

void printLine(ChatHistory::Type type, const std::string& line) {
  std::printf("chat %s %s\n", listName(type), line.c_str());
  std::fflush(stdout);
}

ChatBox* chatBox() {
  CNCheckersController* c = controller();
  return c ? dynamic_cast<ChatBox*>(c->getChatBox()) : nullptr;
}

int chat(const cli::Args& args) {
  std::string host;
  uint16_t port = 0;
  parseHostPort(args.get("server"), host, port);
  const std::string text = args.get("say");
  if (text.empty()) throw cli::UsageError("--say needs a text");
  const std::string to = args.getOr("to", "room");
  if (to != "room" && to != "table") throw cli::UsageError("--to is room or table, got '" + to + "'");
  uint8_t sitTable = 0, sitSeat = 0;
  if (args.has("sit")) parseTableSeat(args.get("sit"), sitTable, sitSeat);
  if (to == "table" && !sitTable) throw cli::UsageError("--to table needs --sit TABLE:SEAT");
  double stay = double(args.getIntOr("stay", 0, 3600, 0));
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));

  startLogin(host, port, args);
  Clock::time_point next = Clock::now();
  if (!awaitRoom("chat", after(timeout), next)) return finish(1);
  ChatBox* box = chatBox();
  if (!box) {
    std::fprintf(stderr, "chat: no chat box\n");
    return finish(1);
  }
  // Lines filed before now, then each one as it is filed.
  for (auto type : {ChatHistory::kRoom, ChatHistory::kTable, ChatHistory::kGroup250})
    for (const std::string& line : box->getHistory()->lines(type)) printLine(type, line);
  box->getHistory()->setFiledListener(printLine);
  drainQueue(next);

  if (sitTable) {
    controller()->requestSitDown(sitTable, sitSeat);
    const Clock::time_point limit = after(timeout);
    auto seated = [&] {
      TQGameUser* self = controller() ? controller()->getSelfUser() : nullptr;
      return self && self->tableId == sitTable;
    };
    while (controller() && !seated() && Clock::now() < limit) step(next);
    if (!controller() || !seated()) {
      std::fprintf(stderr, "chat: could not sit down at table %u\n", unsigned(sitTable));
      return finish(1);
    }
    drainQueue(next);
  }

  CNCheckersController* c = controller();
  TQGameUser* self = c->getSelfUser();
  const uint8_t table = to == "table" && self ? self->tableId : 0;
  const uint32_t group = makeChatGroup(c->getGameId(), c->selfRoomId(), table);
  if (!box->getSendRow()->sendChat(c->selfUserId(), group, kChatGroupGame, text)) {
    std::fprintf(stderr, "chat: no connection carries the game\n");
    return finish(1);
  }
  drainQueue(next);
  const Clock::time_point end = after(stay);
  while (Clock::now() < end && controller()) step(next);
  if (!controller()) {
    std::fprintf(stderr, "chat: connection lost\n");
    return finish(1);
  }
  if (ChatBox* b = chatBox()) b->getHistory()->setFiledListener(nullptr);
  quit(next);
  return finish(0);
}

cli::Registrar chatCommand({"chat",
                            "chat --server HOST:PORT --say TEXT [--to room|table] [--sit TABLE:SEAT] [--user NAME] "
                            "[--nick NICK] [--stay S] [--timeout S]",
                            {"server", "say", "to", "sit", "user", "nick", "stay", "timeout"},
                            {},
                            chat});

}  // namespace
