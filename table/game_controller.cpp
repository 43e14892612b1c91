/*
 * Sits between one game's online session and its table view. As the session's observer it gets
 * changes to rooms, users, tables and games, copies them into its own room and user records, and
 * then updates the view, the table's game panel or the chat box. Taps and menu choices go the
 * other way, through the request methods, which mostly hand them to the session. The records must
 * exist before the view can show them: a room is known first, then the own user's arrival builds
 * the tables, then other users are seated.
 */
#include "table/game_controller.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/director.h"
#include "hall/game_item.h"
#include "hall/hall_controller.h"
#include "hall/hall_text.h"
#include "net/message_box.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "table/canvas_view.h"
#include "table/game_panel.h"
#include "table/online_views.h"

namespace {

// The highest valid index, not the number of names: the key table has one entry more, 18 in all.
constexpr size_t kMaxSectionName = 17;

// The pattern must take exactly two strings. The result is cut at 511 characters, because snprintf
// ends the text within the buffer.
std::string format(const char* fmt, const std::string& a, const std::string& b) {
  char text[512];
  std::snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  return text;
}


}  // namespace

// Any of the link's three parts may be null. Without a hall there are no routes, so neither a room
// scene nor a chat box is made, but the table view is still created and kept in canvasHolder_.
TQGameController::TQGameController(uint16_t gameId, const std::string& name, const TQGameLink& link)
    : session_(link.session), gameId_(gameId), name_(name) {
  gameItem_.reset(link.gameItem);
  hall_.reset(link.hall);
  if (session_) session_->setObserver(this);
  // The room scene, whose child kRoomLayerTag is its TQRoomView, leads back with the routes too.
  const TitleRoutes routes = hall_ ? hall_->titleRoutes() : TitleRoutes{};
  if (routes.room) {
    if (eng::Scene* scene = routes.room(routes)) {
      roomSceneHolder_.reset(scene);
      // The cast gives null when the scene has no such child or one of another type. roomScene_
      // then stays null and the table view is held by the controller instead.
      roomScene_ = dynamic_cast<TQRoomView*>(scene->getChildByTag(TQRoomView::kRoomLayerTag));
      if (roomScene_) roomScene_->setGameController(this);
      eng::Director* director = eng::Director::getInstance();
      // A director with no running scene has nothing to replace, so the first scene has to be
      // started with runWithScene.
      if (director->getRunningScene())
        director->replaceScene(scene);
      else
        director->runWithScene(scene);
    }
  }
  if (routes.chatBox) {
    if (auto* box = dynamic_cast<TQChatView*>(routes.chatBox())) {
      box->setGameController(this);
      setChatBox(box);
    }
  }
  if (TQCanvasView* view = TQCanvasView::create(this)) {
    // A plain pointer in both cases: the view is kept alive by the room scene as its parent or by
    // canvasHolder_.
    userCanvasView_ = view;
    if (roomScene_) {
      view->setPosition(0, 0);
      roomScene_->addChild(view, 2);
    } else {
      // Without a room scene the controller keeps the view itself.
      canvasHolder_.reset(view);
    }
  }
}

// Everything that points back here is detached before the records are released, since the view,
// the room scene and the panels can outlive this controller through other owners.
TQGameController::~TQGameController() {
  if (chatBox_) chatBox_->removeFromParent();
  chatBox_.reset();
  // Another observer may have taken over the session in the meantime; it must not be cut off here.
  if (session_ && session_->observer() == this) session_->setObserver(nullptr);
  // Users keep pointers to this controller and its view: cut them first.
  for (auto& [id, user] : users_) {
    user->canvasView = nullptr;
    user->controller = nullptr;
  }
  // The own user gets the same treatment separately, because selfUser_ holds its own reference and
  // the user need not be in users_.
  if (selfUser_) {
    selfUser_->canvasView = nullptr;
    selfUser_->controller = nullptr;
  }
  // The set is moved to a local one first, so the loop stays valid even if a panel takes itself
  // out of panels_ while it is being detached.
  std::set<TQGamePanel*> panels;
  panels.swap(panels_);
  for (TQGamePanel* panel : panels) panel->setGameController(nullptr);
  if (userCanvasView_) userCanvasView_->detachController();
  if (roomScene_) roomScene_->setGameController(nullptr);
  users_.clear();
  rooms_.clear();
  selfUser_.reset();
  gameItem_.reset();
  session_.reset();
  hall_.reset();
}

// ---- virtual operations ------------------------------------------------------------------------

TQGamePanel* TQGameController::createGamePanel(TQGameController* controller, TQGameRoom* room,
                                               const std::vector<uint32_t>& ids, uint8_t tableId,
                                               uint8_t seatId) {
  return TQGamePanel::create(controller, room, ids, tableId, seatId);
}

eng::Size TQGameController::cellSize(unsigned) { return eng::Size(240, 240); }

// Offsets are listed in seat order, starting with seat 1, around a centre of (0, 0). With three
// seats the place at (0, -64) is left out; with two they face each other on the x axis. Any other
// count gets a single offset.
TQGameController::Points TQGameController::seatOffsets(unsigned seats) {
  switch (seats) {
    case 4:
      return {{0, 64}, {64, 0}, {0, -64}, {-64, 0}};
    case 3:
      return {{0, 64}, {64, 0}, {-64, 0}};
    case 2:
      return {{-64, 0}, {64, 0}};
    default:
      return {{0, 64}};
  }
}

std::string TQGameController::roomTitle() { return hallText("msgRoom"); }

// Takes the icon of the hall's entry for this game id, and the general icon when there is no hall
// or no such entry.
std::string TQGameController::playingPixmap() {
  if (hall_) {
    if (TQGameGameItem* item = hall_->getGameItems().get(gameId_)) return item->getIconName();
  }
  return "icon.png";
}

std::vector<std::string> TQGameController::seatPixmaps(unsigned seats) {
  return std::vector<std::string>(seats, "seat.png");
}

void TQGameController::setChatBox(TQChatView* box) { chatBox_.reset(box); }

TQUserCanvas* TQGameController::userCanvas() { return userCanvasView_; }

// Gives 0 as long as there is no own user, which is the case between clearing a room and the own
// user's arrival in it.
uint32_t TQGameController::selfUserId() { return selfUser_ ? selfUser_->userId : 0; }

// ---- requests ----------------------------------------------------------------------------------

void TQGameController::requestUserInfo(uint32_t userId) {
  if (session_) session_->requestUserInfo(userId);
}

void TQGameController::requestTableMap(uint8_t first, uint8_t last, uint8_t room) {
  if (session_) session_->requestTableMap(first, last, room);
}

// Ignored without a message while the own user is playing, so a stray tap on a seat can't ask to
// leave a running game.
void TQGameController::requestSitDown(uint8_t table, uint8_t seat) {
  if (!selfUser_ || selfUser_->status == TQUserStatusPlaying) return;
  if (session_) session_->sitDown(table, seat);
}

void TQGameController::requestStandUp() {
  if (session_) session_->standUp();
}

void TQGameController::requestReady() {
  if (session_) session_->ready();
}

void TQGameController::requestChangeRoom(uint8_t room) {
  // Not having an own user yet counts as idle. Open panels are checked as well, because a user who
  // only looks on at a table has a panel without playing.
  bool idle = !selfUser_ || selfUser_->status == TQUserStatusIdle;
  if (!idle || !allPanels().empty()) {
    TQMessageBox::create(hallText("msgMustBeIdleWhenChangeRoom"), hallText("msgCantChangeRoom"));
    return;
  }
  if (session_) session_->changeRoom(room);
}

void TQGameController::roomItemDoubleClicked(TQGameRoom* room) {
  if (room) requestChangeRoom(room->roomId);
}

void TQGameController::requestLookOn(uint32_t userId) {
  if (session_) session_->lookOn(userId);
}

void TQGameController::requestQuit() {
  if (session_) session_->leave();
}

// The result tells the caller whether the text was handed to the session; false means nothing was
// sent.
bool TQGameController::requestChat(const proto::ChatContent& chat) {
  if (!session_ || !session_->isOpen()) return false;
  session_->chat(chat);
  return true;
}

// ---- the hall and the connection -------------------------------------------------------------

void TQGameController::quit() {
  // Removing the game deletes this controller: keep it until the hall has let it go.
  eng::RefPtr<TQGameController> keep(this);
  // A local reference to the hall is used for the call, so the hall stays alive until
  // removeGameController returns, whatever happens to hall_ meanwhile.
  if (eng::RefPtr<TQHallController> hall = hall_) hall->removeGameController(gameId_);
}

// Reports the sum over the rooms known so far: rooms with 12 and 30 users give 42. Without a game
// item the server id is 0.
void TQGameController::changeNumberOfServerUsers() {
  if (!hall_) return;
  long sum = 0;
  for (auto& [id, room] : rooms_) sum += room->userCount;
  hall_->changeServerUsers(gameId_, gameItem_ ? gameItem_->getServerId() : 0, int(sum));
}

// ---- lookups -----------------------------------------------------------------------------------

TQCell* TQGameController::cell(uint32_t tableId) const {
  // Table ids start at 1 and cells at 0, so table 5 is cell 4. Id 0 means the user sits at no
  // table; without this check the subtraction would wrap round to a huge index.
  if (tableId == 0 || !userCanvasView_) return nullptr;
  return userCanvasView_->cell(tableId - 1);
}

std::vector<TQGamePanel*> TQGameController::allPanels() const {
  return userCanvasView_ ? userCanvasView_->allPanels() : std::vector<TQGamePanel*>{};
}

TQGamePanel* TQGameController::panelOf(uint32_t tableId) const {
  TQCell* c = cell(tableId);
  return c ? c->getGamePanel() : nullptr;
}

void TQGameController::deletePanel(uint32_t tableId) {
  if (TQCell* c = cell(tableId)) c->deleteGamePanel();
}

// ---- rooms and users ---------------------------------------------------------------------------

void TQGameController::createRoom(TQGameRoom* room) {
  // The seat count picks the pictures, cell size and offsets together, so a subclass that
  // overrides one of them for some count should keep the others in step.
  if (!room || !userCanvasView_) return;
  unsigned seats = room->seatCount;
  userCanvasView_->initialize(room->tableCount, tablePixmap(seats), seatPixmaps(seats), selfReadyPixmap(),
                              playingPixmap(), cellSize(seats), seatOffsets(seats), avatarOffsets(seats));
}

void TQGameController::changeToRoom(TQGameRoom* room) {
  if (!room || !roomScene_) return;
  roomScene_->roomEntered(format("%s - %s", baseRoomName(room), roomName(room)));
}

void TQGameController::clearAllItemsInThisRoom() {
  // Users still shown survive this line, since their avatars hold references of their own;
  // clearing the view next lets those go too.
  users_.clear();
  if (userCanvasView_) userCanvasView_->clearAllItems();
}

void TQGameController::addUserToCanvas(TQGameUser* user) {
  if (userCanvasView_ && user) userCanvasView_->addUser(user, readyPixmap());
}

void TQGameController::removeUserFromCanvas(TQGameUser* user) {
  if (userCanvasView_ && user) userCanvasView_->removeUser(user);
}

// ---- display -----------------------------------------------------------------------------------

std::string TQGameController::baseSectionName(unsigned index) {
  static const char* const kKeys[kMaxSectionName + 1] = {
      "msgUserName", "msgStatus",    "msgTableSeat",  "msgWins",  "msgLoses",     "msgDraws",
      "msgWinRate",  "msgBreakRate", "msgScore",      "msgSpeed", "msgPlatform",  "msgMoney",
      "msgMagic",    "msgChips",     "msgOnlineTime", "msgRank",  "msgUnwelcome", "msgNickname"};
  // Filled on the first call and kept for the life of the program, so a later change of the hall's
  // texts does not show here. The error text is read at the same time and answers any index above
  // 17.
  static std::vector<std::string> names;
  static std::string error;
  if (names.empty()) {
    for (const char* key : kKeys) names.push_back(hallText(key));
    error = hallText("msgError");
  }
  return index <= kMaxSectionName ? names[index] : error;
}

namespace {

// The answer to the offer to watch a game: yes (0) asks to look on at the user's seat.
class WatchOffer : public eng::Ref, public DialogCallBack {
 public:
  // Keeps the user's id and not the record, as the user may leave or be replaced while the dialog
  // is open.
  WatchOffer(TQGameController* controller, uint32_t userId) : controller_(controller), userId_(userId) {}
  // Only while the controller still holds this receiver (the dialog checks), so it is there.
  void dialogCallBackWithReturnValue(int result) override {
    if (result == 0) controller_->requestLookOn(userId_);
  }

 private:
  TQGameController* controller_;
  uint32_t userId_;
};

}  // namespace

void TQGameController::playerTapped(TQGameUser* user) {
  if (!user) return;
  // Watching needs a table in the present view: status playing alone is not enough if the user has
  // no table or its cell does not exist. In that case, or while the own user plays, the tap shows
  // the user's figures instead.
  const bool playing = user->status == TQUserStatusPlaying && user->tableId != 0 && cell(user->tableId);
  const bool selfPlays = selfUser_ && selfUser_->status == TQUserStatusPlaying;
  if (!playing || selfPlays) {
    showPlayerInfo(user);
    return;
  }
  auto* offer = new WatchOffer(this, user->userId);
  // Holding takes a second reference, which the release below balances. A new offer replaces the
  // previous one, so a dialog still open for the old one no longer has a receiver.
  watchOffer_.reset(offer);
  offer->release();  // held by the controller alone
  OSNative::showOptionDialog(offer, offer, hallText("msgWatchGameTitle"), user->nickName, hallText("msgYes"),
                             hallText("msgNo"));
}

void TQGameController::showPlayerInfo(TQGameUser* user) {
  if (!user) return;
  // The hall text is used as a printf pattern, so it has to take nine values in this order: name
  // and number for wins, losses, draws and score, then the level as text. A translation that
  // changes the order or kinds would read the wrong arguments.
  const std::string fmt = hallText("fmtPlayerInfo");
  TQMessageBox::create(user->nickName,
                       formatString(fmt.c_str(), baseSectionName(3).c_str(), user->wins, baseSectionName(4).c_str(),
                                    user->loses, baseSectionName(5).c_str(), user->draws, baseSectionName(8).c_str(),
                                    user->score, levelName(user->score).c_str()));
}

void TQGameController::showMessage(const std::string& text) {
  TQMessageBox::create(hallText("msgNotice"), text);
}

void TQGameController::showMessageWithUInt8(uint8_t code) {
  std::string title;
  char text[256];
  if (code == kResultLackMoney || code == kResultLackChips) {
    // Index 11 is the money name and 13 the chips name in baseSectionName; reordering its keys
    // would change this message.
    std::snprintf(text, sizeof text, "because lack of %s",
                  baseSectionName(code == kResultLackMoney ? 11 : 13).c_str());
    title = text;
  } else if (code == kResultSetupConflict) {
    title = hallText("msgBecauseOfSetupConflict");
  } else {
    title = hallText("msgBecuaseOfUnknownReason");
  }
  TQMessageBox::create(title, hallText("msgSitDownFailed"));
}

std::string TQGameController::baseRoomName(TQGameRoom* room) {
  if (!room) return "";
  char text[256];
  std::snprintf(text, sizeof text, "%s%d", roomTitle().c_str(), int(room->roomId));
  // Copied out before the buffer is used again, as snprintf must not read from the buffer it
  // writes to. With the title "Room" and the chips name "Chips", room 3 with multiplier 5 becomes
  // "Room3(Chipsx5)", and with multiplier 1 "Room3(Chips)".
  std::string name = text;
  if (room->roomFlags & proto::NormalRoomDes::kFlagChips) {
    if (room->chipsMultiplier <= 1)
      std::snprintf(text, sizeof text, "%s(%s)", name.c_str(), baseSectionName(13).c_str());
    else
      std::snprintf(text, sizeof text, "%s(%sx%d)", name.c_str(), baseSectionName(13).c_str(),
                    int(room->chipsMultiplier));
    name = text;
  }
  return name;
}

// ---- what the session tells ------------------------------------------------------------------

namespace {

// Works on a copy of the description, in which the session's own id and user count replace the
// ones that came with it.
TQGameRoom* roomOf(const online::Room& r) {
  proto::NormalRoomDes des = r.des;
  des.roomId = r.id;
  des.userCount = r.userCount;
  return TQGameRoom::create(des);
}

// The view record takes what the session knows of the user; its moves go to the view after.
void copyUser(TQGameUser& to, const online::User& u) {
  // The description goes first, so that the session's current values below overwrite its figures.
  // Table, seat and status are left to the caller, which needs the old ones for comparison.
  if (u.described) to.updateWithUserDesc(u.des);
  to.userId = u.id;
  to.presence = u.presence;
  to.score = u.score;
  to.wins = u.wins;
  to.loses = u.loses;
  to.draws = u.draws;
  to.chips = u.chips;
  to.counterA = u.counterA;
  to.counterB = u.counterB;
  to.extraByte5 = u.des.extraByte5;
  to.roomId = u.roomId;
}

}  // namespace

void TQGameController::handleFrame(ByteSpan f) {
  // The first byte is the frame's length, and anything behind it is dropped: a length of 10 in a
  // span of 14 passes on 10 bytes. A length beyond the span is limited to what is there.
  if (!f.empty()) f = f.first(std::min<size_t>(f[0], f.size()));
  // Receiving can end in disconnected() and quit(), which removes this controller from the hall;
  // the reference keeps it until the call has returned.
  eng::RefPtr<TQGameController> keep(this);
  if (session_) session_->receive(f);
}

void TQGameController::roomChanged(const online::Room& room) {
  // Asked before the record is set, since afterwards the id is present in either case. A room seen
  // for the first time does not send a new sum to the hall.
  const bool known = rooms_.contains(room.id);
  rooms_.set(room.id, roomOf(room));
  if (known) changeNumberOfServerUsers();
}

// Empties the view and forgets the own user before the new tables are built. If the room has no
// record, it stops there with an empty view.
void TQGameController::enterRoom(uint8_t roomId) {
  shownRoom_ = roomId;
  eng::RefPtr<TQGameRoom> room(rooms_.get(roomId));
  clearAllItemsInThisRoom();
  selfUser_.reset();
  inRoom_ = false;
  if (!room) return;
  createRoom(room.get());
  changeToRoom(room.get());
}

void TQGameController::countUsers() {
  // The users held here replace the count the server gave for this room, so the sum for the hall
  // follows arrivals and departures at once.
  if (TQGameRoom* room = selfRoom()) room->userCount = uint16_t(users_.size());
  changeNumberOfServerUsers();
}

void TQGameController::userChanged(const online::User& u) {
  if (!session_) return;
  const bool own = u.id == session_->selfId();
  // Must come before the lookup below: entering a room empties users_, so the own user is then not
  // found and is added to the new tables as a newcomer.
  if (own && u.roomId != shownRoom_) enterRoom(u.roomId);
  eng::RefPtr<TQGameUser> user(users_.get(u.id));
  const uint8_t status = uint8_t(u.status);
  if (!user) {
    user.reset(u.described ? TQGameUser::create(u.des, this) : TQGameUser::create(u.id, this));
    copyUser(*user, u);
    user->tableId = u.tableId;
    user->seatId = u.seatId;
    user->status = status;
    users_.set(u.id, user.get());
    if (own) {
      // Set before the user goes to the view, so selfUserId() already gives the right id while the
      // view adds the player.
      selfUser_.reset(user.get());
      inRoom_ = true;
    }
    addUserToCanvas(user.get());
    countUsers();
    return;
  }
  // Taken before anything is overwritten, because the view needs the old place to clear it. All
  // three values are then written before one notice is sent: a user going from no table to table
  // 5, seat 2 is reported once, with old table 0 and old seat 0. If none of them changed, the
  // player is only reloaded.
  const uint8_t oldTable = user->tableId, oldSeat = user->seatId, oldStatus = user->status;
  copyUser(*user, u);
  user->tableId = u.tableId;
  user->seatId = u.seatId;
  user->status = status;
  if (user->tableId != oldTable || user->seatId != oldSeat || user->status != oldStatus)
    user->trinityChanged(oldTable, oldSeat, oldStatus);
  else if (user->canvasView)
    user->canvasView->reloadUser(user.get());
}

void TQGameController::userDescribed(const online::User& u) {
  eng::RefPtr<TQGameUser> user(users_.get(u.id));
  if (!user) return;
  // Done before the table check, as the chat box needs the name of users without a table too.
  if (chatBox_) chatBox_->userKnown(u.id, user->nickName);
  TQCell* c = cell(user->tableId);
  if (!c || user->status != TQUserStatusPlaying) return;
  c->setStatus(true);
  if (TQGamePanel* panel = c->getGamePanel()) panel->userArrived(u.id, user->seatId);
}

void TQGameController::userLeft(uint32_t id) {
  eng::RefPtr<TQGameUser> user(users_.get(id));
  if (!user) return;
  // The view goes first, while the user is still listed; the local reference keeps the record
  // alive through both steps. Counting follows the erase, so the size no longer includes this
  // user.
  removeUserFromCanvas(user.get());
  users_.erase(id);
  countUsers();
}

void TQGameController::tableChanged(uint8_t table) {
  TQCell* c = cell(table);
  if (!c || !session_) return;
  // Updating the table may change the view's cells, so the cell is held until the end of the call.
  eng::RefPtr<TQCell> keepCell(c);
  // The users at the table's seats in seat order, any seat the server names.
  std::vector<std::pair<uint8_t, uint32_t>> seats;
  for (const auto& [id, u] : session_->users())
    if (u.tableId == table && u.seatId != 0) seats.push_back({u.seatId, id});
  // Pairs compare by seat first and then by id, so (3, 20) and (1, 45) come out as seat 1, then
  // seat 3.
  std::sort(seats.begin(), seats.end());
  // Holds references beside the plain pointers in `seated`, so no user is freed while the cell
  // moves them around. Ids the session knows but users_ does not are skipped.
  std::vector<eng::RefPtr<TQGameUser>> kept;
  std::vector<TQGameUser*> seated;
  for (const auto& [seat, id] : seats) {
    if (TQGameUser* user = users_.get(id)) {
      kept.emplace_back(user);
      seated.push_back(user);
    }
  }
  const bool playing = session_->tablePlaying(table);
  c->synchronize(playing, seated);
  auto game = session_->games().find(table);
  // Only a game the own user plays in gets its players reset; a panel for looking on is left as it
  // is. This follows synchronize, because panelUserIds() reads the seats just filled.
  if (playing && game != session_->games().end() && !game->second.looking) {
    if (TQGamePanel* panel = c->getGamePanel()) panel->resetPlayers(c->panelUserIds());
  }
}

void TQGameController::sitDownRefused(uint8_t code) { showMessageWithUInt8(code); }

void TQGameController::gameOpened(const online::Game& g) {
  TQCell* c = cell(g.table);
  // A table has one panel at a time: a repeated notice keeps the present panel and its state.
  if (!c || c->getGamePanel()) return;
  c->setGamePanel(createGamePanel(this, selfRoom(), g.seatUsers, g.table, g.ownSeat));
}

void TQGameController::gameClosed(uint8_t table, bool aborted) {
  TQCell* c = cell(table);
  if (!c) return;
  eng::RefPtr<TQCell> keepCell(c);
  // The panel is asked for before it is deleted, so the message appears only if there was a game
  // on show at this table.
  if (aborted && c->getGamePanel()) TQMessageBox::create(hallText("msgSomeoneQuitGame"), hallText("msgGameAbort"));
  c->deleteGamePanel();
}

void TQGameController::gameStarted(const online::Game& g) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->gameInfo(g.info);
}

void TQGameController::waitFor(const online::Game& g) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->gameWait(g.waitMask, g.waitStatus, g.waitSeconds);
}

void TQGameController::lookerChanged(const online::Game& g, uint32_t userId, bool in) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->lookerIn(userId, in);
}

void TQGameController::moved(const online::Game& g, int seat, int from, int to) {
  // Moves, rounds and trust changes are packed as trace records and enter the panel through the
  // same gameTrace call.
  if (TQGamePanel* panel = panelOf(g.table))
    panel->gameTrace(proto::moveTrace(g.table, uint8_t(seat), uint8_t(from), uint8_t(to)));
}

void TQGameController::caughtUp(const online::Game& g) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->caughtUp(g.board);
}

// The refusal names no game, so the session's own game decides which panel is told.
void TQGameController::moveRefused() {
  if (!session_) return;
  if (const online::Game* g = session_->ownGame()) {
    if (TQGamePanel* panel = panelOf(g->table)) panel->moveRefused();
  }
}

void TQGameController::roundChanged(const online::Game& g, int round) {
  // A round belongs to the whole table, so the seat argument is 0.
  if (TQGamePanel* panel = panelOf(g.table)) panel->gameTrace(proto::roundTrace(g.table, 0, uint8_t(round)));
}

void TQGameController::trustChanged(const online::Game& g, int seat, bool on) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->gameTrace(proto::trustTrace(g.table, uint8_t(seat), on));
}

void TQGameController::gameOver(const online::Game& g, const proto::GameOver& record) {
  if (TQGamePanel* panel = panelOf(g.table)) panel->gameOver(record);
}

void TQGameController::playRefused(uint32_t userId) {
  if (TQGameUser* user = users_.get(userId))
    showMessage(format("%s %s", user->userName, hallText("msgDontWantPlayWithYou")));
}

void TQGameController::chatReceived(const proto::ChatContent& chat, uint8_t code) {
  if (chatBox_) chatBox_->receiveChat(chat, code);
}

void TQGameController::dropped(const std::string& title, const std::string& text) {
  // Going back to the splash may make the hall drop this controller, so it is held until the end.
  eng::RefPtr<TQGameController> keep(this);
  inRoom_ = false;
  TQMessageBox::create(title, text);
  if (hall_) hall_->returnToSplash();
}

// A lost connection shows a message and returns to the splash, while leaving on request goes
// through quit() without one.
void TQGameController::disconnected(online::Drop why) {
  switch (why) {
    case online::Drop::kClosed:
      dropped(hallText("msgNotice"), hallText("msgDisconnected_connectInMinute"));
      break;
    case online::Drop::kError:
      dropped(hallText("msgConnectError"),
              (session_ ? session_->errorText() : std::string()) + " - " + hallText("msgRejoinOnlineGame"));
      break;
    case online::Drop::kServerStopped:
      dropped(hallText("msgNotice"), hallText("msgServerStopped"));
      break;
    case online::Drop::kLeft:
      quit();
      break;
    case online::Drop::kRefused:
    case online::Drop::kLoginRefused:
      // The hall tells of a login that did not come about.
      break;
  }
}
