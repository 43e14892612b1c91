// chat: logs in as the login command does, optionally sits down, sends one line to the own
// room or table, and prints every line the chat history would file, as it shows it, until the
// stay is over.
#include <cstdio>
#include <string>

#include "cli.h"
#include "protocol/chat.h"
#include "session_driver.h"

namespace {

using namespace cli::online;

// The group a chat line received for game 250 is filed under.
constexpr uint32_t kGroup250Id = 250;

// The flush after the line lets a program reading through a pipe see it as it arrives, instead of
// when the stay ends and the buffer empties.
void printLine(const char* list, const std::string& line) {
  std::printf("chat %s %s\n", list, line.c_str());
  std::fflush(stdout);
}

// What the history shows before the text: the sender's name (the server's tips have no
// words of their own here).
std::string prefixFor(const ::online::GameSession& s, const proto::ChatContent& chat, uint8_t code) {
  // Tries the nick name, then the user name, and falls back to the id, so a described user 1234
  // with both names empty shows as "1234: ". A user the session holds but has no description for
  // gets msgNoName, and one it does not hold gets kUnknownSenderPrefix.
  auto userPrefix = [&] {
    const ::online::User* user = s.user(chat.sender);
    if (!user) return std::string(kUnknownSenderPrefix);
    if (user->described && !user->nickName.empty()) return user->nickName + ": ";
    if (user->described && !user->userName.empty()) return user->userName + ": ";
    if (!user->described) return std::string("msgNoName: ");
    return std::to_string(user->id) + ": ";
  };
  if (chat.game == kChatGroupGame) {
    // A tip is recognised by its sender id together with a nonzero code. With code 0 the same id
    // is looked up like an ordinary user.
    if (chat.sender <= 255 && code != 0 && (chat.sender == kSourcePanelTips || chat.sender == kSourceRoomTips))
      return "";
    return userPrefix();
  }
  // Outside the game's own groups, ids up to kServerSourceMaxId are the server speaking and get no
  // prefix.
  if (chat.sender > kServerSourceMaxId) return userPrefix();
  return "";
}

// Files a received line the way the chat history does.
void file(const ::online::GameSession& s, const proto::ChatContent& chat, uint8_t code) {
  // Tested before the prefix is added, since afterwards the line would hold at least a name and no
  // longer be empty.
  if (chat.text.empty()) return;
  // Name and text are joined first, so chatPlainText works on the sender's name as well.
  const std::string line = chatPlainText(prefixFor(s, chat, code) + chat.text);
  const bool toGroup = chat.game == kChatGroupGame;
  const ::online::User* self = s.self();
  const uint8_t ownRoom = self ? self->roomId : 0;
  if (toGroup && GroupIsTable(chat.group)) {
    // Both numbers must match, because table 3 of another room carries the same table number as
    // the own table 3. A line that fits none of the branches is dropped without a message.
    if (self && self->tableId == chatGroupTable(chat.group) && ownRoom == chatGroupRoom(chat.group))
      printLine("table", line);
  } else if (toGroup && GroupIsRoom(chat.group)) {
    if (ownRoom == chatGroupRoom(chat.group)) printLine("room", line);
  } else if (!toGroup && chat.group == kGroup250Id) {
    printLine("group", line);
  }
}

// The options are checked before the Driver exists, so a usage error is reported without any
// connection being opened.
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
  // From here on sitTable 0 means that no seat was asked for.
  if (to == "table" && !sitTable) throw cli::UsageError("--to table needs --sit TABLE:SEAT");
  double stay = double(args.getIntOr("stay", 0, 3600, 0));
  double timeout = double(args.getIntOr("timeout", 1, 3600, 15));

  Driver d;
  d.printPanels = false;
  ::online::GameSession& s = d.session;
  // Set before the login, so that lines arriving while it runs are filed too. The callback holds a
  // reference into d and must not outlive it.
  d.onChat = [&s](const proto::ChatContent& chat, uint8_t code) { file(s, chat, code); };
  if (!d.login("chat", host, port, args, after(timeout))) return finish(1);
  d.drainQueue();

  if (sitTable) {
    s.sitDown(sitTable, sitSeat);
    // Sitting down gets a fresh limit: with --timeout 15, login and seat together may take 30
    // seconds.
    const Clock::time_point limit = after(timeout);
    // Asks the session anew on each call, since the answer changes as pollOnce handles what the
    // server sends.
    auto seated = [&] { return s.self() && s.self()->tableId == sitTable; };
    while (d.connected() && !seated() && Clock::now() < limit) d.pollOnce(20);
    if (!d.connected() || !seated()) {
      std::fprintf(stderr, "chat: could not sit down at table %u\n", unsigned(sitTable));
      return finish(1);
    }
    d.drainQueue();
  }

  const ::online::User* self = s.self();
  // The table comes from the session's own user, not from the option. For --to room it stays 0.
  const uint8_t table = to == "table" && self ? self->tableId : 0;
  const uint32_t group = makeChatGroup(kGameId, self ? self->roomId : 0, table);
  if (!d.connected()) {
    std::fprintf(stderr, "chat: no connection carries the game\n");
    return finish(1);
  }
  s.chat(group, text);
  d.drainQueue();
  d.pollFor(after(stay));
  if (!d.connected()) {
    std::fprintf(stderr, "chat: connection lost\n");
    return finish(1);
  }
  // Cleared before quitting, so nothing that still arrives during quit is printed.
  d.onChat = nullptr;
  d.quit();
  return finish(0);
}

cli::Registrar chatCommand({"chat",
                            "chat --server HOST:PORT --say TEXT [--to room|table] [--sit TABLE:SEAT] [--user NAME] "
                            "[--nick NICK] [--stay S] [--keep-alive S] [--timeout S]",
                            {"server", "say", "to", "sit", "user", "nick", "stay", "keep-alive", "timeout"},
                            {},
                            chat});

}  // namespace
