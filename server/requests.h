#pragma once
// A client's frame decoded once, before any handler sees it: handlers take typed requests
// and never read bytes.
#include <cstdint>
#include <variant>

#include "protocol/bytes.h"
#include "protocol/chat.h"
#include "protocol/game_records.h"
#include "protocol/hall_records.h"

namespace srv::req {

struct Ignore {};  // the keep-alive and the pong answer nothing
// Makes no sense or does not decode: a failure reply. `action` when it was a table action that
// takes from the user's allowance even so.
struct Bad {
  bool action = false;
};
struct Login {
  proto::Login login;
};
struct BadLogin {};  // a login that does not decode: failure and the connection ends
struct Hello {};     // after-login and feature frames: a success reply
struct Quit {};
struct Chat {
  proto::ChatContent chat;
};
struct UserInfo {
  uint32_t id = 0;  // 0: every user of the room
};
struct TableMap {
  proto::TableMapRequest range;
};
struct SitDown {
  proto::TableSeat at;
};
struct StandUp {};
struct Ready {};
struct ChangeRoom {
  uint8_t room = 0;
};
struct Start {};
struct LookOn {
  proto::TableSeat at;
};
struct LookOnEnd {};
struct Setup {};
struct Trace {
  proto::TraceView trace;  // points into the frame being handled
};

}  // namespace srv::req

namespace srv {

using Request = std::variant<req::Ignore, req::Bad, req::Login, req::BadLogin, req::Hello, req::Quit, req::Chat,
                             req::UserInfo, req::TableMap, req::SitDown, req::StandUp, req::Ready,
                             req::ChangeRoom, req::Start, req::LookOn, req::LookOnEnd, req::Setup, req::Trace>;

Request decodeRequest(ByteSpan frame);

// Sitting, standing, ready, start, rooms, looking on: each tells the whole room, so a user
// may do only so many a second.
bool isTableAction(const Request& r);

}  // namespace srv
