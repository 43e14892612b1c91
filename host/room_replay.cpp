/*
 * Shows a room or table of the game hall by running a small server on the loopback address inside
 * the program. filledRoomConversation composes the frames of a room with people in it;
 * ReplayServer takes one client, answers its requests with success and sends the stored frames
 * after the first. replayedScene starts the server, gives the hall a game and a server item with
 * its port, requests the login and schedules the poll that moves the data. The server's sockets
 * are non-blocking, so a poll does not hold up the program.
 */
#include "host/room_replay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "engine/containers.h"
#include "engine/director.h"
#include "engine/scene.h"
#include "engine/scheduler.h"
#include "hall/game_module.h"
#include "hall/hall_controller.h"
#include "sternhalma/table_recording.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "sternhalma/checkers_controller.h"
#include "table/online_views.h"

namespace host {

namespace {


constexpr uint32_t kSelf = 20240001;
const char* const kPollKey = "room.replay";

Frame gameData(uint8_t subtype, const Frame& payload) {
  return proto::gameMessage(kGameId, 0, subtype, payload);
}

Frame room(uint8_t id, uint8_t tables, uint16_t users, uint8_t flags, bool fast) {
  proto::NormalRoomDes d;
  d.roomId = id;
  d.tableCount = tables;
  d.seatCount = 6;
  d.roomFlags = flags;
  d.userLimit = 60;
  d.userCount = users;
  d.privateOffset = 20;
  d.privateData = {uint8_t(fast ? 1 : 0)};
  return gameData(kSubRoom, d.encode());
}

// Server status codes of a user description.
enum : uint8_t { kSeated = 1, kReady = 2, kIdle = 3, kPlaying = 4 };

struct Person {
  uint32_t id;
  const char* nick;
  uint8_t gender, table, seat, status;
};

// Room 1: two tables filling up, table 3 playing, one more seated on each page, two standing.
const Person kPeople[] = {
    {kSelf + 1, "Annika", 2, 1, 1, kReady},    {kSelf + 2, "Bob", 1, 1, 4, kSeated},
    {kSelf + 3, "Chen Wei", 1, 2, 2, kSeated}, {kSelf + 4, "Dora", 2, 2, 5, kReady},
    {kSelf + 5, "Emil", 0, 2, 3, kReady},      {kSelf + 6, "Fay", 2, 3, 1, kPlaying},
    {kSelf + 7, "Gustav", 1, 3, 3, kPlaying},  {kSelf + 8, "Hana", 2, 3, 5, kPlaying},
    {kSelf + 9, "Ivo", 1, 5, 6, kSeated},      {kSelf + 10, "Jun", 0, 11, 1, kReady},
    {kSelf + 11, "Kim", 2, 0, 0, kIdle},       {kSelf + 12, "Lou", 1, 0, 0, kIdle},
};

Frame user(uint32_t id, const std::string& nick, uint8_t gender, uint8_t table, uint8_t seat,
           uint8_t status) {
  proto::NormalUserDes d;
  d.userId = id;
  // Name and score are derived from the id, so they are the same on each run: 20240001 gives
  // "player1" and a score of 1000 + 78 * 7 = 1546.
  d.userName = "player" + std::to_string(id % 1000);
  d.nickName = nick;
  d.gender = gender;
  d.roomId = 1;
  d.tableId = table;
  d.seatId = seat;
  d.serverStatus = status;
  d.score = 1000 + int(id % 97) * 7;
  return gameData(kSubUserInfo, d.encode());
}

}  // namespace

std::vector<Frame> filledRoomConversation() {
  // Room 1's count of 13 is the 12 entries of kPeople plus the player; keep it in step when that
  // list changes.
  std::vector<Frame> frames = {room(1, 20, 13, 0, true), room(2, 20, 8, 0, false),
                               room(3, 12, 21, 0x04, true)};
  frames.push_back(user(kSelf, "Me", 0, 0, 0, kIdle));
  std::vector<proto::TableMap::Table> tables;
  for (const Person& p : kPeople) {
    frames.push_back(user(p.id, p.nick, p.gender, p.table, p.seat, p.status));
    // Table 0 means standing: the person is sent as a user but has no seat in the map, and seat 0
    // would give no valid index below.
    if (p.table == 0) continue;
    // Only the last table is compared, so the entries of one table must stand together in kPeople,
    // or the table would be added twice. Its playing flag comes from its first entry.
    if (tables.empty() || tables.back().tableId != p.table)
      tables.push_back({p.table, p.status == kPlaying, std::vector<uint32_t>(6, 0)});
    // Seats count from 1: the first two entries sit on seats 1 and 4 of table 1 and fill
    // userIds[0] and userIds[3]. Free seats stay 0.
    tables.back().userIds[p.seat - 1u] = p.id;
  }
  proto::TableMap map;
  map.roomId = 1;
  map.seats = 6;
  map.tables = tables;
  frames.push_back(gameData(kSubTableMap, map.encode()));
  return frames;
}

ReplayServer* ReplayServer::create(std::vector<Frame> conversation) {
  auto* server = new ReplayServer();
  server->conversation_ = std::move(conversation);
  if (!server->listen()) {
    // Deleted directly, as autorelease comes only after success; the destructor closes the socket
    // if one was opened.
    delete server;
    return nullptr;
  }
  server->autorelease();
  return server;
}

ReplayServer::~ReplayServer() {
  if (conn_ >= 0) ::close(conn_);
  if (listener_ >= 0) ::close(listener_);
}

bool ReplayServer::listen() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;  // any free port
  socklen_t len = sizeof a;
  // getsockname must follow bind, as it reads back the port the system picked in place of 0.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return false;
  port_ = ntohs(a.sin_port);
  return true;
}

// Only queues the bytes; flush writes them at the end of a poll.
void ReplayServer::send(const Frame& frame) { out_.insert(out_.end(), frame.begin(), frame.end()); }

void ReplayServer::flush() {
  while (conn_ >= 0 && !out_.empty()) {
    // MSG_NOSIGNAL turns writing to a client that has gone into an error return instead of a
    // SIGPIPE that could end the program.
    ssize_t n = ::send(conn_, out_.data(), out_.size(), MSG_NOSIGNAL);
    if (n <= 0) return;  // full: the rest goes on the next poll
    // Only what went out is dropped, so after a partial send the next one goes on in the middle of
    // the frame.
    out_.erase(out_.begin(), out_.begin() + n);
  }
}

void ReplayServer::poll() {
  // Once the client has gone both descriptors are -1, and without this check a later poll would
  // try to accept again.
  if (closed_) return;
  if (conn_ < 0) {
    conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (conn_ < 0) return;
    ::close(listener_);  // one client only
    listener_ = -1;
    send(proto::Reply{0}.encode());  // the greeting
  }
  uint8_t buf[4096];
  for (;;) {
    ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
    if (n > 0) {
      in_.insert(in_.end(), buf, buf + n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      ::close(conn_);  // the client went: nothing more to say
      conn_ = -1;
      closed_ = true;
      return;
    }
    break;
  }
  // Every whole frame is a request: it gets a success; the login's answer brings the room.
  while (!in_.empty() && in_[0] > 0 && in_.size() >= in_[0]) {
    // The first byte is a frame's length, itself included. With 5 a b c d 4 x in the buffer, five
    // bytes go and the rest waits, as two bytes are fewer than 4.
    in_.erase(in_.begin(), in_.begin() + in_[0]);
    send(proto::Reply{0}.encode());
    // The greeting is not counted, so the count is still 0 at the client's first request, and the
    // conversation follows the reply to it.
    if (answered_++ == 0)
      for (const Frame& f : conversation_) send(f);
  }
  // The loop above stops at a zero length and could not get past it later, so the buffer is
  // dropped.
  if (!in_.empty() && in_[0] == 0) in_.clear();  // not a frame of ours
  flush();
}

eng::Scene* replayedRoomScene(const TitleRoutes& routes) { return replayedScene(filledRoomConversation(), routes); }

eng::Scene* replayedTableScene(const TitleRoutes& routes) {
  return replayedScene(table_recording::conversation(), routes);
}

eng::Scene* replayedScene(std::vector<Frame> conversation, const TitleRoutes& routes) {
  ReplayServer* server = ReplayServer::create(std::move(conversation));
  if (!server) return nullptr;
  TQHallController* hall = TQHallController::sharedHallController();
  hall->setTitleRoutes(routes);
  // The game item as a server list would have left it, without asking for one.
  TQGameGameItem* game = TQGameGameItem::create();
  game->setType(TQGameItemTypeGame);
  game->setItemId(kGameId);
  GameInfo info;
  // The lookup is given info to fill, so the icon name is read after it.
  game->setModule(findGameModule(kGameId, &info));
  game->setIconName(info.iconName);
  hall->getGameItems().set(kGameId, game);
  TQGameServerItem* item = hall->addServerItem(kGameId, 1, "127.0.0.1", server->port(), "Replay", 0);
  if (!game || !item) return nullptr;
  // The server is listening by now, so a connection made before its first poll can wait in the
  // backlog.
  hall->requestLogin(game, item);
  // The server lives as long as its poll is scheduled: the poll holds it.
  eng::Director::getInstance()->getScheduler()->schedule(
      [keep = eng::RefPtr<ReplayServer>(server)](float) { keep->poll(); }, server, kPollKey, 0, false);
  // Hosting the game made its controller, which made the room scene: that is the one to show.
  CNCheckersController* controller = CNCheckersMain::shared().controller();
  TQRoomView* room = controller ? controller->getRoomScene() : nullptr;
  auto* scene = room ? dynamic_cast<eng::Scene*>(room->getParent()) : nullptr;
  // Without a room scene an empty one is returned; null is left for a server or item that could
  // not be made.
  return scene ? scene : eng::Scene::create();
}

}  // namespace host
