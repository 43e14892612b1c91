#pragma once
// One exchange with a hall or gate server, without screens: the game list, or the server list
// of a game. It connects, waits for the greeting, asks, collects the entries and ends with the
// final reply. The owner calls poll(now) until done().
#include <cstdint>
#include <map>
#include <string>

#include "net/frame_stream.h"
#include "protocol/hall_records.h"

namespace online {

class HallLists {
 public:
  enum class State { kIdle, kWaiting, kDone, kFailed };

  // False when nobody answers (the state is then kFailed).
  bool requestGameList(const std::string& host, uint16_t port);
  bool requestServerList(const std::string& host, uint16_t port, uint16_t gameId);
  void poll();
  State state() const { return state_; }
  bool done() const { return state_ == State::kDone || state_ == State::kFailed; }
  int descriptor() const { return stream_.descriptor(); }

  // By game id; by server id for the server list's game.
  const std::map<uint16_t, proto::GameListEntry>& games() const { return games_; }
  const std::map<uint16_t, proto::ServerListEntry>& servers() const { return servers_; }
  // The greeting said the address is barred.
  bool banned() const { return banned_; }
  // Why the connection could not be made or ended, and the system's words for an error.
  net::FrameStream::Drop why() const { return stream_.why(); }
  const std::string& errorText() const { return stream_.errorText(); }

 private:
  bool start(const std::string& host, uint16_t port, Bytes request);

  net::FrameStream stream_;
  State state_ = State::kIdle;
  Bytes request_;
  bool greeted_ = false;
  bool banned_ = false;
  std::map<uint16_t, proto::GameListEntry> games_;
  std::map<uint16_t, proto::ServerListEntry> servers_;
};

}  // namespace online
