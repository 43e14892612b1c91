// The table screens' view records of the users and rooms a game server shows.
#include <gtest/gtest.h>

#include <vector>

#include "engine/containers.h"
#include "table/game_room.h"
#include "table/game_user.h"

namespace {

// Stands in for the room's table view and its controller.
struct FakeCanvas : TQUserCanvas, TQUserOwner {
  void reloadUser(TQGameUser*) override { ++reloads; }
  // Keeps the three numbers as they are passed; the tests below show that they are the user's
  // values before the change.
  void changeContents(TQGameUser*, uint8_t table, uint8_t seat, uint8_t status) override {
    moves.push_back({table, seat, status});
  }
  // One object plays both the owner and its canvas, so a user made with &canvas must end up with
  // that same object as its canvasView.
  TQUserCanvas* userCanvas() override { return this; }
  uint32_t selfUserId() override { return self; }

  int reloads = 0;
  std::vector<std::vector<uint8_t>> moves;
  uint32_t self = 0;
};

// Builds a description of 132 bytes: a head of four, whose first three give the block lengths 84,
// 28 and 16, then the blocks themselves. The second block starts at 4 + 84 = 88, so status, table
// and seat land at 102, 104 and 105.
std::vector<uint8_t> userDes(uint32_t id, uint8_t serverStatus, uint8_t table, uint8_t seat) {
  std::vector<uint8_t> d(4 + 84 + 28 + 16, 0);
  d[0] = 84;  // nick name 88..87: none
  d[1] = 28;
  d[2] = 16;
  // The id goes in low byte first and only its low 16 bits are written: 300 becomes 44 and 1.
  d[4] = uint8_t(id);
  d[5] = uint8_t(id >> 8);
  d[88 + 14] = serverStatus;
  d[88 + 16] = table;
  d[88 + 17] = seat;
  return d;
}

class UserTest : public testing::Test {
 protected:
  // Draining here releases the users while the canvas they point to, a member of the fixture,
  // still exists.
  void TearDown() override { eng::AutoreleasePool::current().drain(); }
  FakeCanvas canvas;
};

TEST_F(UserTest, ServerStatusCodes) {
  // Indexed by the server's code: 1, 2 and 4 become 1, 3 and 7, and the other codes tried become
  // 0.
  const uint8_t want[] = {0, 1, 3, 0, 7, 0, 0};
  for (uint8_t code = 0; code <= 6; ++code)
    EXPECT_EQ(TQGameUser::gameStatusFromServer(code), want[code]) << int(code);
}

TEST_F(UserTest, MadeFromAnIdOrADescription) {
  TQGameUser* bare = TQGameUser::create(42, &canvas);
  EXPECT_EQ(bare->userId, 42u);
  EXPECT_EQ(bare->userName, "msgNoName");
  EXPECT_EQ(bare->nickName, "msgNoName");
  EXPECT_EQ(bare->canvasView, &canvas);
  // Server status 2 has to arrive as status 3, by the same mapping as in the test above.
  auto d = userDes(300, 2, 4, 6);
  TQGameUser* user = TQGameUser::create(d.data(), d.size(), &canvas);
  EXPECT_EQ(user->userId, 300u);
  EXPECT_EQ(user->status, 3);
  EXPECT_EQ(user->tableId, 4);
  EXPECT_EQ(user->seatId, 6);
  EXPECT_FALSE(user->isSelf());
  // Changing the owner's id alone turns isSelf true, so the answer is worked out on each call and
  // not stored in the user.
  canvas.self = 300;
  EXPECT_TRUE(user->isSelf());
}

// Every case starts from table 3, seat 2, status 2. Or-ing 1 at the same seat gives 2 | 1 = 3,
// while at seat 4 the old bits are dropped and 1 remains.
TEST_F(UserTest, TrinityChanges) {
  struct Case {
    const char* what;
    bool useOr;
    uint8_t table, seat, status;
    uint8_t wantStatus;
    bool moved;
  } cases[] = {
      {"or at the same seat adds bits", true, 3, 2, 1, 3, true},
      {"or at another seat replaces", true, 3, 4, 1, 1, true},
      {"set to the same three", false, 3, 2, 2, 2, false},
      {"set to another status", false, 3, 2, 7, 7, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQGameUser* u = TQGameUser::create(1, &canvas);
    u->tableId = 3;
    u->seatId = 2;
    u->status = 2;
    // Leaves only the moves reported by the call under test.
    canvas.moves.clear();
    if (c.useOr) {
      u->orTrinity(c.table, c.seat, c.status);
    } else {
      u->setTrinity(c.table, c.seat, c.status);
    }
    EXPECT_EQ(u->status, c.wantStatus);
    // An ASSERT, because moves[0] below must not be read from an empty list.
    ASSERT_EQ(canvas.moves.size(), c.moved ? 1u : 0u);
    if (c.moved) {
      EXPECT_EQ(canvas.moves[0], (std::vector<uint8_t>{3, 2, 2}));  // the old three
    }
  }
}

// Every reload redraws, but a move is reported only when the place or status differs. Server
// status 4 turns the status from 1 to 7, and the report carries the old table 2, seat 3 and status
// 1.
TEST_F(UserTest, ReloadRedrawsAndMovesOnlyOnChange) {
  auto d = userDes(5, 1, 2, 3);
  TQGameUser* u = TQGameUser::create(d.data(), d.size(), &canvas);
  u->reload(d.data(), d.size());
  EXPECT_EQ(canvas.reloads, 1);
  EXPECT_TRUE(canvas.moves.empty());
  auto moved = userDes(5, 4, 2, 3);
  u->reload(moved.data(), moved.size());
  EXPECT_EQ(canvas.reloads, 2);
  ASSERT_EQ(canvas.moves.size(), 1u);
  EXPECT_EQ(canvas.moves[0], (std::vector<uint8_t>{2, 3, 1}));
  EXPECT_EQ(u->status, 7);
}

// Draws count as games: 1 win in 1 + 1 + 2 games is 25 percent. Fractions are cut off, so 2 of 3
// gives 66, and a base of 0 gives 0 even with 5 breaks.
TEST_F(UserTest, Rates) {
  struct Case {
    int wins, loses, draws, breaks, breakBase;
    unsigned winRate, breakRate;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0},
      {3, 1, 0, 1, 4, 75, 25},
      {1, 1, 2, 5, 0, 25, 0},
      {2, 1, 0, 3, 9, 66, 33},
  };
  for (const auto& c : cases) {
    TQGameUser* u = TQGameUser::create(1, nullptr);
    u->wins = c.wins;
    u->loses = c.loses;
    u->draws = c.draws;
    u->breaks = c.breaks;
    u->breakBase = c.breakBase;
    EXPECT_EQ(u->winRate(), c.winRate);
    EXPECT_EQ(u->breakRate(), c.breakRate);
  }
}

TEST_F(UserTest, AvatarsAndContactColours) {
  TQGameUser* u = TQGameUser::create(1, nullptr);
  const char* avatars[] = {"AvatarSecret.png", "AvatarMale.png", "AvatarFemale.png", "AvatarSecret.png"};
  for (uint8_t g = 0; g < 4; ++g) {
    u->gender = g;
    EXPECT_STREQ(u->avatarName(), avatars[g]);
  }
  TQGameUserItem* item = TQGameUserItem::create(u);
  struct Case {
    int type;
    uint8_t r, g, b;
  } colours[] = {{1, 255, 0, 0}, {2, 166, 166, 166}, {3, 0, 0, 0}, {0, 0, 0, 0}};
  // One item serves all the cases, so type 3 must write black over the grey left by type 2.
  for (const auto& c : colours) {
    item->setContactUserType(c.type);
    EXPECT_EQ(item->contactColour[0], c.r);
    EXPECT_EQ(item->contactColour[1], c.g);
    EXPECT_EQ(item->contactColour[2], c.b);
  }
}

TEST(Room, FromItsDescriptionAndCopied) {
  std::vector<uint8_t> p(34);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i + 1);
  // Byte 5 holds the offset of the private part: bytes 20 to 33 of the 34 belong to it, and the
  // first of them has the value 21.
  p[5] = 20;
  TQGameRoom* room = TQGameRoom::create(p.data(), p.size());
  EXPECT_EQ(room->getPrivateRoom(), std::vector<uint8_t>(p.begin() + 20, p.end()));
  EXPECT_EQ(room->privateByte(), 21);
  auto* copy = new TQGameRoom(*room);
  EXPECT_EQ(copy->roomId, room->roomId);
  EXPECT_EQ(copy->userCount, room->userCount);
  EXPECT_EQ(copy->getPrivateRoom(), room->getPrivateRoom());
  // The copy was made with new and is released by hand; the room from create is left to the pool,
  // drained here because this test has no fixture to do it.
  copy->release();
  eng::AutoreleasePool::current().drain();
}

}  // namespace
