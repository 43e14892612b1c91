/*
 * Keeps the play area of one table in step with what the server waits for, and turns the user's
 * button presses into requests. The panel is the source for who sits where: its entry 0 holds the
 * own user's id, and seats count from 1. Seats are turned into places around the table as seen
 * from the own seat, and the clock is given places, not seats. gameWait records status, mask and
 * seconds, and isWaittingForMe and isCloseable answer from that record.
 */
#include "table/game_desktop.h"

#include <algorithm>
#include <sstream>

#include "engine/action.h"
#include "engine/director.h"
#include "engine/label.h"
#include "table/game_room.h"
#include "table/game_user.h"
#include "protocol/chat.h"
#include "protocol/descriptions.h"
#include "protocol/frame.h"
#include "protocol/game_records.h"
#include "shell/os_native.h"
#include "shell/screen_parts.h"
#include "shell/settings.h"
#include "shell/sound_app.h"
#include "table/canvas_timer.h"
#include "table/game_controller.h"
#include "table/game_panel.h"

namespace {
constexpr int kNoticeTag = 0x5445;  // the sliding notice of ShowAutoDisappearText
}  // namespace

TQGameDesktop::TQGameDesktop() : allItems_(eng::Array::create()) {}

TQGameDesktop::~TQGameDesktop() = default;

TQGameDesktop* TQGameDesktop::create(TQGamePanel* panel, uint32_t a, uint32_t b) {
  auto* desktop = new TQGameDesktop();
  return eng::autoreleasedIf(desktop, desktop->init(panel, a, b));
}

bool TQGameDesktop::init(TQGamePanel* panel, uint32_t a, uint32_t b) {
  if (!eng::Layer::init()) return false;
  panel_ = panel;
  valueA_ = a;
  valueB_ = b;
  tableStatus_ = 0;
  waitMask_ = 0;
  waitTimeout_ = 0;
  totalGames_ = 0;
  menu_ = eng::Menu::create();
  menu_->setPosition(0, 0);
  addChild(menu_, kZMenu);
  return true;
}

// ---- seats ----

int TQGameDesktop::selfSeat() const {
  // A looker's panel carries the seat being watched: that seat is not the user's.
  const unsigned seat = panel_ ? panel_->getSelfSeatId() : 0;
  // Entry 0 is the own user's id, so the seat counts as his only when it holds the same id. Seat 0
  // is ruled out because it would compare entry 0 with itself and match.
  const uint32_t self = panel_ ? panel_->userIdOfSeat(0) : 0;
  return seat != 0 && self != 0 && panel_->userIdOfSeat(seat) == self ? int(seat) : 0;
}

bool TQGameDesktop::isSeated() const { return selfSeat() != 0; }

unsigned TQGameDesktop::seatCount() const { return panel_ ? panel_->seatCount() : 0; }

unsigned TQGameDesktop::numberOfSeatUsers() {
  unsigned n = 0;
  for (unsigned s = 1; s <= seatCount(); ++s)
    if (panel_->userIdOfSeat(s)) ++n;
  return n;
}

static bool seatsFollowPlayers(TQGamePanel* panel) {
  TQGameRoom* room = panel ? panel->getGameRoom() : nullptr;
  return room && (room->roomFlags & proto::NormalRoomDes::kFlagSeatsFollowPlayers);
}

// With the room's flag set only occupied seats count, otherwise the full table does, empty seats
// included. seatsOfPlayers goes by the same flag, and MapSeat2View needs the two to agree.
unsigned TQGameDesktop::numberOfPlayers() {
  return seatsFollowPlayers(panel_) ? numberOfSeatUsers() : seatCount();
}

std::vector<int> TQGameDesktop::seatsOfPlayers() {
  const bool occupiedOnly = seatsFollowPlayers(panel_);
  std::vector<int> seats;
  for (unsigned s = 1; s <= seatCount(); ++s)
    if (!occupiedOnly || panel_->userIdOfSeat(s)) seats.push_back(int(s));
  return seats;
}

std::vector<int> TQGameDesktop::mask2Seat(uint16_t mask) {
  std::vector<int> seats;
  for (int bit = 0; bit < 16; ++bit)
    if (mask & (1u << bit)) seats.push_back(bit + 1);
  return seats;
}

// Counts the steps from the own seat to the given one among the playing seats, then looks up the
// place by number of players. With players at seats 1, 2 and 3 and the user at 3, seat 1 is one
// step on and gets place 2; with two players the other one gets place 3. The result is 0 for more
// than four players, for a seat not in the list, and for a user who only looks on, since his
// selfSeat is 0.
int TQGameDesktop::MapSeat2View(int seat) {
  if (seat == 0) return 0;
  const unsigned n = numberOfPlayers();
  static const std::vector<int> places[5] = {{}, {1}, {1, 3}, {1, 2, 4}, {1, 2, 3, 4}};
  if (n < 1 || n > 4) return 0;
  const std::vector<int> list = seatsOfPlayers();
  auto own = std::find(list.begin(), list.end(), selfSeat());
  auto it = std::find(list.begin(), list.end(), seat);
  if (own == list.end() || it == list.end()) return 0;
  // The size is added because the difference is negative for a seat listed before the own one:
  // indexes 0 and 2 of three give (0 - 2 + 3) % 3 = 1.
  const size_t step = size_t((it - own + long(list.size())) % long(list.size()));
  return step < places[n].size() ? places[n][step] : 0;
}

// Searches through MapSeat2View instead of keeping a reverse table, so a game that overrides that
// mapping gets the matching inverse here.
int TQGameDesktop::MapView2Seat(int view) {
  for (unsigned s = 1; s <= seatCount(); ++s)
    if (MapSeat2View(int(s)) == view) return int(s);
  return 0;
}

// Walks round the table, skipping empty seats and wrapping at both ends. With four seats and users
// at 1 and 3, going forward from 3 passes 4 and returns 1. A user alone at the table gets his own
// seat back; an empty table gives 0.
int TQGameDesktop::nextSeatId(int seat, bool forward) {
  const int seats = int(seatCount());
  if (seats == 0 || numberOfSeatUsers() == 0) return 0;
  const int delta = forward ? 1 : -1;
  int s = seat;
  for (int i = 0; i <= seats; ++i) {
    s += delta;
    if (s > seats) s = 1;
    if (s < 1) s = seats;
    if (panel_->userIdOfSeat(unsigned(s))) return s;
  }
  return 0;
}

int TQGameDesktop::prevSeatId(int seat, bool forward) { return nextSeatId(seat, !forward); }

// ---- waits and the clock ----

bool TQGameDesktop::isWaittingForMe() {
  const int seat = selfSeat();
  // Seat s has bit s - 1, so seat 3 is waited for when the mask contains 4. The range test keeps
  // seat 0 from giving a negative shift.
  return seat >= 1 && seat <= 16 && (waitMask_ & (1u << (seat - 1)));
}

// The panel's closeEvent asks this before a seated user leaves: he can go only while his own start
// is awaited.
bool TQGameDesktop::isCloseable() { return tableStatus_ == kStatusWaitStart && isWaittingForMe(); }

void TQGameDesktop::showStartItem(bool shown) {
  if (!startItem_) return;
  startItem_->setEnabled(shown);
  startItem_->setVisible(shown);
}

void TQGameDesktop::gameWait(uint16_t mask, uint8_t status, uint16_t seconds) {
  tableStatus_ = status;
  // Stored before the button is handled below, because isWaittingForMe reads this mask.
  waitMask_ = mask;
  waitTimeout_ = seconds;
  setClockTimeout(mask, seconds);
  if (status == kStatusWaitStart) {
    // Left as it is for a user not waited for, or looking on.
    if (isWaittingForMe() && isSeated()) showStartItem(true);
    return;
  }
  showStartItem(false);
}

void TQGameDesktop::setClockTimeout(uint16_t mask, uint16_t seconds) {
  if (!clock_) return;
  std::vector<int> views;
  // A mask of 5 names seats 1 and 3. A seat that has no place is passed on as 0.
  for (int seat : mask2Seat(mask)) views.push_back(MapSeat2View(seat));
  clock_->setTimeout(seconds, views);
}

void TQGameDesktop::relocateAndRepaintAll() {
  repaintAllPlayers(true);
  repaintClock();
  repaintHost();
  RepaintCurrentStatus();
}

void TQGameDesktop::repaintAllPlayers(bool flag) {
  // Starts at 0, so an override of repaintPlayer must cope with a number that is no seat.
  for (unsigned s = 0; s <= seatCount(); ++s) repaintPlayer(int(s), flag);
}

// ---- actions ----

void TQGameDesktop::ClickStart(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  // Hidden at once so that a second press cannot send another start; gameWait shows it again when
  // this user's start is next awaited.
  showStartItem(false);
  if (panel_) panel_->requestStart();
  ++totalGames_;
  PlayerStarted();
}

void TQGameDesktop::backToHall(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  if (!panel_) return;
  TQGameController* controller = panel_->getGameController();
  // closeEvent is false for a seated user whose table is not closeable, and no request to stand up
  // follows then.
  if (panel_->closeEvent() && controller) controller->requestStandUp();
  TQGameUser* self = controller ? controller->getSelfUser() : nullptr;
  if (self && self->status == 0) eng::Director::getInstance()->popScene();
}

void TQGameDesktop::addFriends(eng::Ref*) {
  SoundApp::playEffect("click.m4a");
  if (!panel_) return;
  std::string names;
  const uint32_t self = panel_->userIdOfSeat(0);
  for (unsigned s = 1; s <= seatCount(); ++s) {
    const uint32_t id = panel_->userIdOfSeat(s);
    // Leaves out empty seats and the user himself, so that only the others at the table are named.
    if (id == 0 || id == self) continue;
    TQGameUser* user = panel_->gameUser(id);
    if (!user) continue;
    if (!names.empty()) names += ",";
    names += user->nickName;
  }
  std::string message = formatString("%s %s: ", Settings::getUTF8LocaleString("msgFrom").c_str(),
                                     OSNative::getGameCenterPlayerName().c_str()) +
                        Settings::getUTF8LocaleString("msgInviteFriends");
  OSNative::addFriends(names, message);
}

void TQGameDesktop::ShowAutoDisappearText(const std::string& text, float seconds) {
  // The tag finds a notice that is still showing, so a new text replaces it instead of lying over
  // it.
  removeChildByTag(kNoticeTag);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  const eng::Size win = eng::Director::getInstance()->getWinSize();
  const float lineHeight = 30, width = 0.6f * win.width;
  // An empty text still gets the height of one line; three lines give 30 * 3 + 20 = 110.
  const float height = lineHeight * float(std::max<size_t>(lines.size(), 1)) + 20;
  eng::LayerColor* notice = eng::LayerColor::create(eng::Color4B(20, 40, 90, 190), width, height);
  for (size_t i = 0; i < lines.size(); ++i) {
    eng::Label* label = eng::Label::create(lines[i], "Arial-BoldMT", 22);
    label->setAnchorPoint(eng::Point(0, 0.5f));
    label->setPosition(10, height - 10 - lineHeight * (float(i) + 0.5f));
    notice->addChild(label);
  }
  notice->setPosition(win.width, 0.7f * win.height);
  addChild(notice, kZMenu + 1, kNoticeTag);
  // The notice starts beyond the right edge, slides in by its own width, stays for the given
  // seconds, slides out and removes itself.
  notice->runAction(eng::Sequence::createWith(
      eng::MoveTo::create(0.3f, eng::Point(win.width - width, 0.7f * win.height)),
      eng::DelayTime::create(seconds), eng::MoveTo::create(0.3f, eng::Point(win.width, 0.7f * win.height)),
      eng::RemoveSelf::create()));
}
