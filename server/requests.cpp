/*
 * Turns the bytes of one frame into a typed request. decodeRequest picks by frame type and passes
 * game data on to gameData, which picks again by subtype. Neither keeps state, and what cannot be
 * decoded comes back as an ordinary Bad or BadLogin value. isTableAction then looks only at that
 * value, so the limit on table actions can be applied without going back to the bytes.
 */
#include "server/requests.h"

#include "protocol/frame.h"

namespace srv {

namespace {

Request gameData(ByteSpan f) {
  // A frame too short for the game header stops here, before gamePayload is asked for what follows
  // it.
  if (proto::frameGameId(f) != kGameId || f.size() < kGameHeaderSize) return req::Bad{};
  const ByteSpan payload = proto::gamePayload(f);
  // A sit, room change or look-on that does not decode is still charged as a table action, so
  // broken ones cost the sender the same as good ones.
  const req::Bad badAction{true};
  switch (proto::frameSubtype(f)) {
    case kSubUserInfo:
      if (auto id = proto::decodeUserId(payload)) return req::UserInfo{*id};
      return req::Bad{};
    case kSubTableMap:
      if (auto r = proto::TableMapRequest::decode(payload)) return req::TableMap{*r};
      return req::Bad{};
    case kSubSitDown:
      if (auto ts = proto::TableSeat::decode(payload)) return req::SitDown{*ts};
      return badAction;
    case kSubStandUp:
    case kSubLeave:
      return req::StandUp{};
    case kSubReady:
      return req::Ready{};
    case kSubChangeRoom:
      if (auto room = proto::decodeTable(payload)) return req::ChangeRoom{*room};
      return badAction;
    case kSubStart:
      return req::Start{};
    case kSubLookOn:
      if (auto ts = proto::TableSeat::decode(payload)) return req::LookOn{*ts};
      return badAction;
    case kSubLookOnEnd:
      return req::LookOnEnd{};
    case kSubSetup:
      return req::Setup{};
    case kSubGameTrace:
      if (auto t = proto::TraceView::decode(payload); t && t->complete) return req::Trace{*t};
      return req::Bad{};
    default:
      return req::Bad{};
  }
}

}  // namespace

Request decodeRequest(ByteSpan f) {
  switch (proto::frameType(f)) {
    case kFrameReply:
    case kFramePing:
      return req::Ignore{};
    case kFrameLogin: {
      auto login = proto::Login::decode(proto::generalPayload(f));
      // A login for another game or without a name is answered like one that does not decode.
      if (!login || login->gameId != kGameId || login->userName.empty()) return req::BadLogin{};
      return req::Login{*login};
    }
    case kFrameAfterLogin:
    case kFrameFeature:
      return req::Hello{};
    case kFrameGameData:
      return gameData(f);
    case kFrameChat: {
      auto chat = proto::ChatContent::decodeFrame(f);
      if (!chat || chat->text.empty() || chat->game != kChatGroupGame) return req::Bad{};
      return req::Chat{*chat};
    }
    case kFrameQuit: {
      auto game = proto::quitRequestGame(f);
      if (!game || *game != kGameId) return req::Bad{};
      return req::Quit{};
    }
    default:
      return req::Bad{};
  }
}

bool isTableAction(const Request& r) {
  // Bad has to be asked first: its type alone does not tell whether it came from a table action.
  if (auto* bad = std::get_if<req::Bad>(&r)) return bad->action;
  return std::holds_alternative<req::SitDown>(r) || std::holds_alternative<req::StandUp>(r) ||
         std::holds_alternative<req::Ready>(r) || std::holds_alternative<req::ChangeRoom>(r) ||
         std::holds_alternative<req::Start>(r) || std::holds_alternative<req::LookOn>(r) ||
         std::holds_alternative<req::LookOnEnd>(r);
}

}  // namespace srv
