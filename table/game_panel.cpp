/*
 * Holds the scene of one table and stands between the controller, the desktop and the game
 * session. Events are passed on to the desktop if there is one, and the desktop's requests go to
 * the session reached through the controller. Both sides depend on the list of user ids: entry 0
 * is the own user, entries from 1 to seatCount are the seats, and lookers are appended. A request
 * made when the controller or the session is gone does nothing.
 */
#include "table/game_panel.h"

#include <algorithm>

#include "engine/director.h"
#include "table/game_room.h"
#include "table/game_user.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "table/game_controller.h"
#include "table/game_desktop.h"

TQGamePanel* TQGamePanel::create(TQGameController* controller, TQGameRoom* room,
                                 const std::vector<uint32_t>& tableUserIds, uint8_t tableId,
                                 uint8_t selfSeatId) {
  auto* panel = new TQGamePanel();
  return eng::autoreleasedIf(panel, panel->initPanel(controller, room, tableUserIds, tableId, selfSeatId));
}

bool TQGamePanel::initPanel(TQGameController* controller, TQGameRoom* room,
                            const std::vector<uint32_t>& tableUserIds, uint8_t tableId, uint8_t selfSeatId) {
  if (!eng::Scene::init()) return false;
  setGameController(controller);
  room_.reset(room);
  tableUserIds_ = tableUserIds;
  tableId_ = tableId;
  selfSeatId_ = selfSeatId;
  // Pushed last, so the scene is handed to the director with its controller, room and seats
  // already set.
  eng::Director::getInstance()->pushScene(this);
  return true;
}

// Takes the panel out of the controller's set, which holds plain pointers and would otherwise keep
// one to a deleted panel.
TQGamePanel::~TQGamePanel() { setGameController(nullptr); }

void TQGamePanel::setGameController(TQGameController* c) {
  if (c == controller_) return;
  // The controller tells its panels when it goes: a panel that outlives it (a scene still on
  // its way out) then finds none.
  if (controller_) controller_->panelGone(this);
  controller_ = c;
  if (controller_) controller_->panelMade(this);
}

unsigned TQGamePanel::seatCount() const { return room_ ? room_->seatCount : 0; }

uint32_t TQGamePanel::userIdOfSeat(unsigned seat) const {
  // The seat count is tested as well as the list size, because lookers appended behind the seats
  // must not be read as seated players.
  return seat <= seatCount() && seat < tableUserIds_.size() ? tableUserIds_[seat] : 0;
}

void TQGamePanel::setUserIdOfSeat(unsigned seat, uint32_t id) {
  // Entry 0, the own user's id, cannot be overwritten through here, nor can an entry past the last
  // seat.
  if (seat < 1 || seat > seatCount()) return;
  if (tableUserIds_.size() <= seat) tableUserIds_.resize(seat + 1, 0);
  tableUserIds_[seat] = id;
}

TQGameUser* TQGamePanel::gameUser(uint32_t id) const {
  return controller_ ? controller_->gameUser(id) : nullptr;
}

// Null means either an empty seat or an id for which the controller has no user record.
TQGameUser* TQGamePanel::userAtSeat(unsigned seat) const {
  uint32_t id = userIdOfSeat(seat);
  return id ? gameUser(id) : nullptr;
}

void TQGamePanel::lookerIn(uint32_t userId, bool arrived) {
  if (userId == 0) return;
  if (arrived) {
    // A looker reported twice is listed once, though the desktop is told each time.
    if (std::find(tableUserIds_.begin(), tableUserIds_.end(), userId) == tableUserIds_.end())
      tableUserIds_.push_back(userId);
  } else {
    tableUserIds_.erase(std::remove(tableUserIds_.begin(), tableUserIds_.end(), userId), tableUserIds_.end());
  }
  if (desktop_) desktop_->lookerIn(userId, arrived);
}

void TQGamePanel::userArrived(uint32_t userId, uint8_t seat) {
  if (userId == 0) return;
  // The seat is filled before the desktop hears of it, since its default answer is to repaint
  // everything from these ids.
  setUserIdOfSeat(seat, userId);
  addPlayerItem(userId, true);
  if (desktop_) desktop_->userArrived(userId, seat);
}

void TQGamePanel::gameInfo(const proto::CheckersGameInfo& info) {
  if (desktop_) {
    desktop_->gameInfo(info);
    // In such a room the places depend on which seats are occupied, so the desktop is laid out
    // again after it has taken in the info.
    if (room_ && (room_->roomFlags & proto::NormalRoomDes::kFlagSeatsFollowPlayers)) desktop_->relocateAndRepaintAll();
  }
  repaintAllPlayerItems();
}

void TQGamePanel::gameWait(uint16_t mask, uint8_t status, uint16_t seconds) {
  if (desktop_) desktop_->gameWait(mask, status, seconds);
}

void TQGamePanel::gameTrace(const proto::TraceHead& trace) {
  if (desktop_) desktop_->gameTrace(trace);
}

void TQGamePanel::caughtUp(const proto::CheckersBoard& board) {
  if (desktop_) desktop_->caughtUp(board);
}

void TQGamePanel::moveRefused() {
  if (desktop_) desktop_->moveRefused();
}

void TQGamePanel::gameOver(const proto::GameOver& record) {
  if (desktop_) desktop_->gameOver(record);
}

std::string TQGamePanel::playerItemNameSuffix(TQGameUser* user) {
  return desktop_ ? desktop_->playerItemNameSuffix(user) : std::string();
}

void TQGamePanel::repaintAllPlayerItems() {
  for (unsigned seat = 1; seat <= seatCount(); ++seat)
    if (uint32_t id = userIdOfSeat(seat)) addPlayerItem(id, true);
}

TQGamePlayerItem* TQGamePanel::createPlayerItem(TQGameUser* user) {
  return TQGamePlayerItem::create(user, this);
}

// Tells whether the user may go, and sends the matching request on the way. A seated user is held
// back until the desktop is closeable, and then leaves the table. Anyone else stops looking on and
// gets true, even without a session.
bool TQGamePanel::closeEvent() {
  uint32_t self = tableUserIds_.empty() ? 0 : tableUserIds_[0];
  // Seat 0 would read the own id back: without a seat the user only looks on.
  if (selfSeatId_ != 0 && self == userIdOfSeat(selfSeatId_)) {
    if (!desktop_ || !desktop_->isCloseable()) return false;
    requestLeave();
    return true;
  }
  if (online::GameSession* s = session()) s->stopLooking(tableId_);
  return true;
}

// Looked up afresh for each request and not kept, because the controller's session becomes null
// once the connection is let go.
online::GameSession* TQGamePanel::session() const { return controller_ ? controller_->getSession() : nullptr; }

void TQGamePanel::requestStart() {
  if (online::GameSession* s = session()) s->start();
}

void TQGamePanel::requestMove(int from, int to) {
  if (online::GameSession* s = session()) s->move(from, to);
}

void TQGamePanel::requestTrust(bool on) {
  if (online::GameSession* s = session()) s->trust(on);
}

void TQGamePanel::requestTrace(uint8_t type, ByteSpan data) {
  if (online::GameSession* s = session()) s->trace(tableId_, selfSeatId_, type, data);
}

void TQGamePanel::requestLeave() {
  if (online::GameSession* s = session()) s->leaveTable();
}

// Brings the seats in line with a new list indexed by seat. If seats 1 and 2 held 10 and 20 and
// the new list has 10 and 30, the item of 20 goes, 30 gets one and 10 is left alone. A user who
// only changes seats keeps his item too. Seats beyond the end of a short list become empty.
void TQGamePanel::resetPlayers(const std::vector<uint32_t>& newIds) {
  const unsigned seats = seatCount();
  auto contains = [](const std::vector<uint32_t>& v, uint32_t id) {
    return std::find(v.begin(), v.end(), id) != v.end();
  };
  for (unsigned s = 1; s <= seats; ++s) {
    uint32_t old = userIdOfSeat(s);
    if (old && !contains(newIds, old)) removePlayerItem(old);
  }
  for (unsigned s = 1; s <= seats && s < newIds.size(); ++s)
    if (newIds[s] && !contains(tableUserIds_, newIds[s])) addPlayerItem(newIds[s], true);
  // The ids are written last, because both loops above compare the new list with the old entries.
  for (unsigned s = 1; s <= seats; ++s) setUserIdOfSeat(s, s < newIds.size() ? newIds[s] : 0);
}
