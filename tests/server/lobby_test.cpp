/*
 * Runs the lobby through logins, seating, whole games, chat, rate limits, shutdown and lost
 * connections, and checks what each client is sent and what the store keeps. A test hands a frame
 * to the lobby and reads the answer from the frames its fake peer has gathered, so there is no
 * socket and no waiting. Time stands still until advance() moves it, which is why limits and
 * time-outs can be checked to the second. Frames pile up over a test, so checks look at the latest
 * one, count from a noted size, or clear the list first. The last tests build two lobbies that
 * share room counts and login tickets, and carry the messages between them by hand.
 */
#include <gtest/gtest.h>

#include "board/byte_rules.h"
#include "board/game_record.h"
#include "server/bot_moves.h"
#include "tests/server/lobby_fixture.h"

namespace srvtest {
namespace {

// The one game the store keeps, read back from its record.
GameRecord keptRecord(srv::AccountStore& store) {
  // Asks for up to ten games though one is expected, so that a game kept twice shows up in the
  // size check. The checks are EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::vector<srv::GameListing> kept;
  std::string text, error;
  EXPECT_TRUE(store.recentGames(10, kept));
  EXPECT_EQ(kept.size(), 1u);
  // Without exactly one game kept[0] might not exist. The empty record returned here makes the
  // caller's comparisons fail instead of ending the whole run.
  if (kept.size() != 1 || store.gameRecord(kept[0].id, text) != srv::Lookup::kFound) return {};
  auto record = readGameRecord(text, error);
  EXPECT_TRUE(record) << error;
  return record ? *record : GameRecord{};
}

TEST_F(LobbyTest, LoginGivesRoomsAndOwnUserButNeverTheLoginName) {
  Client& c = login("device-secret-1234", "Alice");
  // connect() already draws one reply, the greeting, and the login frame draws the second. The
  // size is asserted first because both are indexed next.
  ASSERT_EQ(c.replies().size(), 2u);
  EXPECT_EQ(c.replies()[0], kResultOk);  // greeting
  EXPECT_EQ(c.replies()[1], kResultOk);  // login
  auto rooms = c.game(kSubRoom);
  ASSERT_EQ(rooms.size(), 2u);
  for (size_t i = 0; i < rooms.size(); ++i) {
    auto des = proto::NormalRoomDes::decode(proto::gamePayload(rooms[i]));
    EXPECT_EQ(des.roomId, i + 1);
    EXPECT_EQ(des.tableCount, 12);
    EXPECT_EQ(des.seatCount, 6);
    ASSERT_FALSE(des.privateData.empty());
    EXPECT_EQ(des.privateData[0], i == 0 ? 1 : 0) << "room 1 fast, room 2 slow";
  }
  auto self = c.lastInfoAbout(c.userId);
  ASSERT_TRUE(self);
  EXPECT_GE(self->userId, srv::kFirstUserId);
  EXPECT_EQ(self->roomId, 1);
  EXPECT_EQ(self->nickName, "Alice");
  EXPECT_EQ(self->userName, "Alice");

  Client& other = login("device-secret-5678", "Bob");
  EXPECT_TRUE(other.lastInfoAbout(c.userId)) << "the room's users come with the room";
  // The room list's counts, under the user the whole room knows.
  auto entries = c.broadcasts();
  // Searches from the back because broadcasts() returns every entry since the login, and an
  // earlier count for room 1 may stand before the one that includes Bob.
  auto count = std::find_if(entries.rbegin(), entries.rend(), [](const proto::BroadcastEntry& e) {
    return e.kind == kBroadcastRoomUsers && e.subtype == 1;
  });
  ASSERT_NE(count, entries.rend());
  EXPECT_EQ(count->value(), 2u);
  EXPECT_EQ(count->userId, c.userId);
  // Looks for the shared beginning of both login names in the raw bytes of every frame, so a leak
  // shows in whatever field or frame type it happens. Both clients are searched, since an owner
  // must not be sent his own login name either.
  for (auto& cl : clients) EXPECT_FALSE(cl->received("device-secret")) << "a login name went out";
}

// The login name decides the account: the second login uses the same one with another nick, gets
// the same id and closes the first connection. The references stay good while more clients log in,
// because the fixture holds each client by its own pointer.
TEST_F(LobbyTest, AccountKeepsIdAcrossLoginsAndTakesOverOldConnection) {
  Client& first = login("same-device");
  Client& second = login("same-device", "New Nick");
  EXPECT_EQ(first.userId, second.userId);
  EXPECT_TRUE(first.peer.closed);
  EXPECT_EQ(second.lastInfoAbout(second.userId)->nickName, "New Nick");
  Client& third = login("another-device");
  EXPECT_NE(third.userId, first.userId);
  srv::Account a;
  // Reads the store as well, since the frame checked above could be right while the new nick was
  // not saved.
  ASSERT_TRUE(store->load(second.userId, a));
  EXPECT_EQ(a.nickName, "New Nick");
}

// What others see of a nick: plain text, and "player ID" for one that is blank or is the login
// name (the one credential), which is then not kept either.
TEST_F(LobbyTest, NicksAreShownAsPlainTextAndNeverAsTheLoginName) {
  Client& watcher = login("watcher-device", "Watcher");
  // Two cases in numbers. For device-g the leading blank goes, the escape byte becomes a space and
  // the trailing 0x7f goes, which leaves "a [31mb". For device-h none of the three bytes after
  // "ok" is valid UTF-8, so each becomes one replacement character, EF BF BD. The nick of device-c
  // shows that the comparison with the login name ignores case and outer blanks.
  struct Case {
    const char* login;
    const char* nick;
    const char* shown;  // nullptr: "player ID"
  } cases[] = {
      {"device-a", "Alice", "Alice"},
      {"device-b", "device-b", nullptr},
      {"device-c", "  DEVICE-C ", nullptr},
      {"device-d", "", nullptr},
      {"device-e", "   ", nullptr},
      {"device-f", "\t\r\n", nullptr},
      {"device-g", " a\x1b[31mb\x7f", "a [31mb"},
      {"device-h", "ok\xff\xc0\xaf", "ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    // Logs in by hand because login() puts "nick-" and the name in place of an empty nick, while
    // these cases need the nick sent exactly as written.
    Client& cl = connect();
    proto::Login l;
    l.userName = c.login;
    l.nickName = c.nick;
    l.gameId = kGameId;
    lobby->frame(cl.session, l.frame(), now);
    ASSERT_EQ(cl.lastReply(), kResultOk);
    cl.userId = proto::NormalUserDes::decode(proto::gamePayload(cl.game(kSubUserInfo).front())).userId;
    const std::string shown = c.shown ? c.shown : "player " + std::to_string(cl.userId);
    // The watcher asks for the user by id, so the check is on what another client gets and not on
    // what the owner sees of himself.
    request(watcher, kSubUserInfo, proto::userIdPayload(cl.userId));
    auto seen = watcher.lastInfoAbout(cl.userId);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->nickName, shown);
    EXPECT_EQ(seen->userName, shown);
    srv::Account kept;
    ASSERT_TRUE(store->load(cl.userId, kept));
    // The stored nick stays empty where the shown one is made up from the id, so "player ID" is
    // built for showing and is not itself saved.
    EXPECT_EQ(kept.nickName, c.shown ? c.shown : "") << "the login name is not kept as the nick";
  }
  // The login names of the cases share this beginning, so one search per client covers them all.
  for (auto& cl : clients) EXPECT_FALSE(cl->received("device-")) << "a login name went out";
}

// Chat goes out as plain text, whatever its sender's client let through.
TEST_F(LobbyTest, ChatIsRelayedAsPlainText) {
  Client& a = login("alice");
  Client& b = login("bob");
  proto::ChatContent chat;
  // The last argument is the table, and 0 addresses the room as a whole. Both users are in room 1
  // after login, so Bob is in the group.
  chat.group = makeChatGroup(kGameId, 1, 0);
  chat.text = "hi\r\n\x1b]0;x\x07 \xc2\x85 \xe2\x82 ok";
  lobby->frame(a.session, chat.frame(), now);
  ASSERT_EQ(a.lastReply(), kResultOk);
  std::optional<std::string> got;
  for (const Bytes& f : b.peer.frames)
    if (proto::frameType(f) == kFrameChat) got = proto::ChatContent::decodeFrame(f)->text;
  ASSERT_TRUE(got);
  // Each control character becomes one space and nothing is trimmed: CR, LF and ESC give the three
  // spaces after "hi". BEL, a plain space, the two-byte control C2 85 and another space give the
  // four after "x". The cut-off sequence E2 82 gives one replacement character for each of its two
  // bytes.
  EXPECT_EQ(*got, "hi   ]0;x    \xEF\xBF\xBD\xEF\xBF\xBD ok");
}

TEST_F(LobbyTest, FramesThatMakeNoSenseAreRefused) {
  // The connection has its greeting, whose code is OK, so the failure read below must be the
  // answer to the sit request.
  Client& early = connect();
  lobby->frame(early.session, MakeGameData(kGameId, 0, kSubSitDown, Bytes{1, 1}), now);
  EXPECT_EQ(early.lastReply(), kResultFailure) << "before login";
  proto::Login wrongGame;
  wrongGame.userName = "x";
  wrongGame.gameId = 300;
  // A login for another game is refused and the connection closed as well, unlike the bad requests
  // further down, after which the client stays connected.
  Client& bad = connect();
  lobby->frame(bad.session, wrongGame.frame(), now);
  EXPECT_EQ(bad.lastReply(), kResultFailure);
  EXPECT_TRUE(bad.peer.closed);

  Client& a = login("a");
  Client& b = login("b");
  // Bob's seat serves two cases: it is the taken seat, and his table is one where somebody sits
  // but no game runs.
  sitReady(b, 2, 1);
  // The fixture has 12 tables and 6 seats, both counted from 1, so 0 and 13 or 7 lie just outside
  // the ranges. The cases for a standing user rely on every sit request before them being refused:
  // one that got through would put the user at a table and change what the later cases test.
  struct Case {
    const char* what;
    uint8_t subtype;
    Bytes payload;
  } cases[] = {
      {"sit without payload", kSubSitDown, {}},
      {"sit at seat 0", kSubSitDown, {1, 0}},
      {"sit at seat 7", kSubSitDown, {1, 7}},
      {"sit at table 0", kSubSitDown, {0, 1}},
      {"sit past the last table", kSubSitDown, {13, 1}},
      {"sit on a taken seat", kSubSitDown, {2, 1}},
      {"ready while standing", kSubReady, {}},
      {"start while standing", kSubStart, {}},
      {"stand up while standing", kSubStandUp, {}},
      {"look on at a table without a game", kSubLookOn, {2, 1}},
      {"table map of another room", kSubTableMap, {2, 1, 12}},
      {"change to a room that does not exist", kSubChangeRoom, {9}},
      {"trace while standing", kSubGameTrace, {1, 2, 1, 2, 0, 10, 0}},
      {"unknown subtype", 99, {}},
  };
  for (const Case& c : cases) {
    request(a, c.subtype, c.payload);
    EXPECT_EQ(a.lastReply(), kResultFailure) << c.what;
  }
  lobby->frame(a.session, MakeGameData(300, 0, kSubUserInfo, Bytes{0, 0, 0, 0}), now);
  EXPECT_EQ(a.lastReply(), kResultFailure) << "another game id";
  lobby->frame(a.session, MakeGeneralData(0x55, 0, 0, {}), now);
  EXPECT_EQ(a.lastReply(), kResultFailure) << "unknown frame type";
  // Compares the number of replies because the last one is already a failure, and looking at its
  // code could not tell silence from a new refusal.
  size_t before = a.replies().size();
  lobby->frame(a.session, Bytes(proto::kKeepAliveFrame.begin(), proto::kKeepAliveFrame.end()), now);
  lobby->frame(a.session, Bytes(proto::kPongFrame.begin(), proto::kPongFrame.end()), now);
  EXPECT_EQ(a.replies().size(), before) << "keep-alive and pong are not answered";
  EXPECT_FALSE(a.peer.closed);
}

TEST_F(LobbyTest, TwoPeoplePlayAWholeGameAndScoresAreStored) {
  Client& a = login("alice");
  Client& b = login("bob");
  sitReady(a, 3, 1);
  sitReady(b, 3, 4);
  // In the session both see the table as playing; the start wait names both seats.
  EXPECT_EQ(a.lastInfoAbout(a.userId)->serverStatus, 4);
  ASSERT_TRUE(a.lastWait());
  EXPECT_EQ(a.lastWait()->status, kWaitStart);
  // Seat s has bit s - 1 in the mask, so seats 1 and 4 give 0x01 + 0x08 = 0x09. After Alice's
  // start her bit is gone and 0x08 is left, the seat still waited for.
  EXPECT_EQ(a.lastWait()->mask, 0x09);
  request(a, kSubStart);
  EXPECT_TRUE(a.game(kSubGameInfo).empty()) << "bob has not pressed start";
  EXPECT_EQ(b.lastWait()->mask, 0x08);
  request(b, kSubStart);
  auto info = a.game(kSubGameInfo);
  ASSERT_EQ(info.size(), 1u);
  // The frame's parameter carries the table number, here 3, and the payload lists the seats that
  // take part.
  EXPECT_EQ(proto::frameParam(info[0]), 3);
  EXPECT_EQ(proto::CheckersGameInfo::decode(proto::gamePayload(info[0])).seats(), (std::vector<uint8_t>{1, 4}));

  std::map<uint8_t, Client*> bySeat = {{1, &a}, {4, &b}};
  int moves = 0;
  // The limit of 2000 moves turns a game that does not end into a failed check after the loop
  // instead of a test that hangs.
  while (a.game(kSubGameOver).empty() && moves < 2000) {
    auto wait = a.lastWait();
    ASSERT_TRUE(wait);
    ASSERT_EQ(wait->status, kWaitMove);
    // Alice's frames are enough to tell whose turn it is, since the wait for a move goes to the
    // whole table. The mask then picks the client that must send the move.
    uint8_t seat = seatOfMask(wait->mask);
    Client& mover = *bySeat.at(seat);
    int from, to;
    Rand48 autoRandom(1);
    // The move is chosen on the board rebuilt from the mover's own frames. If a move failed to
    // reach one of the players, his board would drift and one of his next moves would probably be
    // refused.
    srv::chooseAutoMove(boardSeenBy(mover), seat, true, autoRandom, from, to);
    ASSERT_GE(from, 0);
    trace(mover, 3, kTraceMove, seat, {uint8_t(from), uint8_t(to)});
    ASSERT_EQ(mover.lastReply(), kResultOk) << "move " << moves;
    ++moves;
  }
  ASSERT_EQ(a.game(kSubGameOver).size(), 1u);
  EXPECT_EQ(a.traces(kTraceMove).size(), size_t(moves));
  EXPECT_EQ(b.traces(kTraceMove).size(), size_t(moves)) << "every move reached both";
  // The round trace carries its round number, counted from 1. With 30 round traces the last one
  // must say 30, so a round that is skipped or announced twice breaks the equality.
  EXPECT_EQ(a.traces(kTraceRound).back().data[0], a.traces(kTraceRound).size()) << "one round trace a round";
  auto over = proto::GameOver::decode(proto::gamePayload(a.game(kSubGameOver)[0]));
  ASSERT_EQ(over.entries.size(), 2u);
  // Entries come in order of finish, winner first. The two seats are looked up from the entries
  // because the test does not fix who wins.
  EXPECT_EQ(over.entries[0].change, 5);
  EXPECT_EQ(over.entries[1].change, -5);
  uint32_t winner = bySeat.at(over.entries[0].seat)->userId;
  uint32_t loser = bySeat.at(over.entries[1].seat)->userId;
  srv::Account w, l;
  ASSERT_TRUE(store->load(winner, w));
  ASSERT_TRUE(store->load(loser, l));
  // The store is new for each test and both accounts started at 0, so the stored score equals the
  // change of this one game.
  EXPECT_EQ(w.score, 5);
  EXPECT_EQ(w.wins, 1);
  EXPECT_EQ(l.score, -5);
  EXPECT_EQ(l.losses, 1);
  // The table waits for the next start; user information carries the new record.
  EXPECT_EQ(a.lastWait()->status, kWaitStart);
  request(a, kSubUserInfo, proto::userIdPayload(winner));
  EXPECT_EQ(a.lastInfoAbout(winner)->score, 5);
  EXPECT_EQ(a.lastInfoAbout(winner)->wins, 1);
}

TEST_F(LobbyTest, MovesAreTakenOnlyFromTheSeatToMoveAndOnlyWhenLegal) {
  auto [a, b] = startGameOfTwo();
  uint8_t mover = seatOfMask(a.lastWait()->mask);
  ASSERT_EQ(mover, 1);
  proto::CheckersBoard board = boardSeenBy(a);
  // A legal move worked out before the refusals. It is used with the wrong table number, where
  // nothing but the table can be at fault, and again at the end, where it must still be accepted
  // because no refused move touched the board.
  int from, to;
  Rand48 autoRandom(1);
  srv::chooseAutoMove(board, 1, true, autoRandom, from, to);
  size_t waits = a.game(kSubGameWait).size();
  struct Case {
    const char* what;
    Client* who;
    uint8_t table;
    Bytes data;
  } cases[] = {
      {"not this seat's turn", &b, 1, {uint8_t(marbleIndexs[4][0]), 60}},
      {"another seat's marble", &a, 1, {uint8_t(marbleIndexs[4][0]), 60}},
      {"an empty hole", &a, 1, {60, 61}},
      {"not a legal move", &a, 1, {uint8_t(marbleIndexs[1][0]), 60}},
      {"off the board", &a, 1, {200, 10}},
      {"another table", &a, 2, {uint8_t(from), uint8_t(to)}},
      {"no data", &a, 1, {}},
  };
  for (const Case& c : cases) {
    trace(*c.who, c.table, kTraceMove, 1, c.data);
    EXPECT_EQ(c.who->lastReply(), kResultFailure) << c.what;
  }
  // Refused moves must not reach the table: a trace sent out before the check would move a marble
  // on the clients' boards and not on the server's.
  EXPECT_TRUE(a.traces(kTraceMove).empty());
  // Each refusal of the seat to move repeats the wait for it.
  EXPECT_GT(a.game(kSubGameWait).size(), waits);
  EXPECT_EQ(a.lastWait()->mask, 0x01);
  trace(a, 1, kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  EXPECT_EQ(a.lastReply(), kResultOk);
  ASSERT_EQ(b.traces(kTraceMove).size(), 1u);
  EXPECT_EQ(b.traces(kTraceMove)[0].seat, 1);
  EXPECT_EQ(b.lastWait()->mask, 0x08);
}

TEST_F(LobbyTest, TimeOutAndTrustPlayTheSeatAutomatically) {
  auto [a, b] = startGameOfTwo();
  // Stops one second before the limit, then goes half a second past it, so a time-out that comes
  // too early and one that does not come are both caught.
  advance(config.moveSeconds - 1);
  EXPECT_TRUE(a.traces(kTraceMove).empty()) << "still seat 1's time";
  advance(1.5);
  ASSERT_EQ(a.traces(kTraceMove).size(), 1u) << "the time-out moved for seat 1";
  EXPECT_EQ(a.traces(kTraceMove)[0].seat, 1);
  EXPECT_EQ(a.lastWait()->mask, 0x08);
  // Bob hands his seat over: the server plays it at once, and again each turn.
  trace(b, 1, kTraceTrustOn, 4, {4});
  EXPECT_EQ(b.lastReply(), kResultOk);
  ASSERT_EQ(a.traces(kTraceTrustOn).size(), 1u);
  EXPECT_EQ(a.traces(kTraceTrustOn)[0].seat, 4);
  // Bob himself is told that no move is expected of him, while the server plays his seat after
  // botDelay.
  EXPECT_EQ(b.lastWait()->status, kWaitNoMove);
  // With a botDelay of 0.5 this steps 0.7 seconds, enough for the server's move for seat 4. Seat 1
  // has its full time again, so the count stays at two moves.
  advance(config.botDelay + 0.2);
  ASSERT_EQ(a.traces(kTraceMove).size(), 2u);
  EXPECT_EQ(a.traces(kTraceMove)[1].seat, 4);
  trace(b, 1, kTraceTrustOff, 4, {4});
  EXPECT_EQ(a.traces(kTraceTrustOff).size(), 1u);
}

TEST_F(LobbyTest, LonePlayerGetsComputerPlayersWhoPlayToTheEnd) {
  // SetUp has already built a lobby with six seats, so changed settings need a new one, made
  // before anybody connects. With two seats a single computer player fills the table, and without
  // a delay it moves on the next tick.
  config.seats = 2;
  config.botDelay = 0;
  lobby = std::make_unique<srv::Lobby>(config, *store);
  Client& a = login("alice");
  Client& watcher = login("watcher");
  sitReady(a, 5, 1);
  request(a, kSubStart);
  // botsAfter is 10, so the table must still be waiting after 9 seconds and have its game after
  // 10.5.
  advance(config.botsAfter - 1);
  EXPECT_TRUE(a.game(kSubGameInfo).empty());
  advance(1.5);
  ASSERT_EQ(a.game(kSubGameInfo).size(), 1u) << "a computer player took the free seat and started";
  EXPECT_EQ(lobby->stats().bots, 1u);
  // The computer player is a user like anyone: the room hears of it and may ask about it.
  auto entries = watcher.broadcasts();
  // The other seated user can only be found by not being Alice, since the computer player's id is
  // given out by the server and not known beforehand.
  auto sat = std::find_if(entries.begin(), entries.end(),
                          [&](const proto::BroadcastEntry& e) {
                            return e.kind == kBroadcastUser && e.subtype == kUserSat && e.userId != a.userId;
                          });
  ASSERT_NE(sat, entries.end());
  request(watcher, kSubUserInfo, proto::userIdPayload(sat->userId));
  auto botInfo = watcher.lastInfoAbout(sat->userId);
  ASSERT_TRUE(botInfo);
  EXPECT_EQ(botInfo->nickName, "Dull");
  EXPECT_GE(botInfo->userId, srv::kFirstUserId);
  // The watcher looks on and sees the same moves from then on.
  request(watcher, kSubLookOn, {5, 1});
  EXPECT_EQ(watcher.lastReply(), kResultOk);
  EXPECT_EQ(watcher.game(kSubLookOn).size(), 1u);
  EXPECT_EQ(a.game(kSubLookerIn).size(), 1u);
  int guard = 0;
  // Each pass either sends Alice's move or lets a tenth of a second go by for the computer player.
  // The guard counts passes, so a table that stops moving ends the loop too.
  while (a.game(kSubGameOver).empty() && guard++ < 2000) {
    auto wait = a.lastWait();
    ASSERT_TRUE(wait);
    uint8_t seat = seatOfMask(wait->mask);
    if (seat == 1) {
      int from, to;
      Rand48 autoRandom(1);
      srv::chooseAutoMove(boardSeenBy(a), 1, true, autoRandom, from, to);
      trace(a, 5, kTraceMove, 1, {uint8_t(from), uint8_t(to)});
      ASSERT_EQ(a.lastReply(), kResultOk);
    } else {
      advance(0.1);
    }
  }
  ASSERT_EQ(a.game(kSubGameOver).size(), 1u);
  EXPECT_EQ(watcher.game(kSubGameOver).size(), 1u);
  // The looker's board, rebuilt from what it was sent, is the player's board.
  proto::CheckersBoard pb = boardSeenBy(a), wb = boardSeenBy(watcher);
  // The looker joined after the game began, so equal cells show that what he was sent on joining,
  // together with the later moves, gives the whole position.
  EXPECT_TRUE(std::equal(pb.cells, pb.cells + kHoleCount, wb.cells));
  srv::Account bot;
  ASSERT_TRUE(store->load(sat->userId, bot));
  // The computer player has an account in the store like a person, and the finished game is
  // counted there too.
  EXPECT_EQ(bot.games, 1);
  // The game is kept: its seats by nick and by kind, every move as played, and it replays.
  const GameRecord record = keptRecord(*store);
  EXPECT_EQ(record.seats, (std::vector<GameRecord::Seat>{{1, "nick-alice"}, {2, "Dull"}}));
  EXPECT_EQ(record.moves.size(), a.traces(kTraceMove).size());
  const auto over = proto::GameOver::decode(proto::gamePayload(a.game(kSubGameOver)[0]));
  ASSERT_EQ(record.result.size(), over.entries.size());
  // The record lists its results in the same order as the game-over frame, so the two are compared
  // entry by entry.
  for (size_t i = 0; i < over.entries.size(); ++i) {
    EXPECT_EQ(record.result[i].seat, over.entries[i].seat);
    EXPECT_EQ(record.result[i].score, over.entries[i].change);
  }
  std::string error;
  // Replaying plays the stored moves again from the start, which catches a record whose lengths
  // agree but whose moves do not.
  EXPECT_TRUE(replayGameRecord(record, error)) << error;
  // The person leaves: the computer player leaves with him.
  request(a, kSubStandUp);
  EXPECT_EQ(a.lastReply(), kResultOk);
  EXPECT_EQ(lobby->stats().bots, 0u);
}

// A room set for "Expert" seats it where the others start with "Dull"; it
// answers the person's move with one of its own.
TEST_F(LobbyTest, ExpertRoomSeatsExpert) {
  config.seats = 2;
  config.botDelay = 0;
  // One bit for each room, with bit 0 for room 1, the room a login enters here.
  config.expertRooms = 1u << 0;
  lobby = std::make_unique<srv::Lobby>(config, *store);
  Client& a = login("alice");
  sitReady(a, 5, 1);
  request(a, kSubStart);
  advance(config.botsAfter + 0.5);
  ASSERT_EQ(a.game(kSubGameInfo).size(), 1u);
  auto entries = a.broadcasts();
  auto sat = std::find_if(entries.begin(), entries.end(), [&](const proto::BroadcastEntry& e) {
    return e.kind == kBroadcastUser && e.subtype == kUserSat && e.userId != a.userId;
  });
  ASSERT_NE(sat, entries.end());
  request(a, kSubUserInfo, proto::userIdPayload(sat->userId));
  auto botInfo = a.lastInfoAbout(sat->userId);
  ASSERT_TRUE(botInfo);
  EXPECT_EQ(botInfo->nickName, "Expert");
  int from, to;
  Rand48 autoRandom(1);
  srv::chooseAutoMove(boardSeenBy(a), 1, true, autoRandom, from, to);
  trace(a, 5, kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  ASSERT_EQ(a.lastReply(), kResultOk);
  // Half a second is several ticks, yet exactly one answer is expected: after it the turn is back
  // at seat 1, whose own time has hardly begun.
  advance(0.5);
  auto moves = a.traces(kTraceMove);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1].seat, 2);
}

TEST_F(LobbyTest, PlayerWhoDisconnectsIsPlayedForAndTheOthersPlayOn) {
  Client& a = login("alice");
  Client& b = login("bob");
  Client& c = login("carol");
  sitReady(a, 1, 1);
  sitReady(b, 1, 3);
  sitReady(c, 1, 5);
  for (Client* x : {&a, &b, &c}) request(*x, kSubStart);
  ASSERT_EQ(a.game(kSubGameInfo).size(), 1u);
  // The seat is kept and switched to automatic play. The others learn this from a trust trace for
  // seat 3, and no quit frame may come, since that would end the game for them.
  lobby->disconnect(b.session, now);
  auto trust = a.traces(kTraceTrustOn);
  ASSERT_EQ(trust.size(), 1u);
  EXPECT_EQ(trust[0].seat, 3);
  EXPECT_TRUE(a.game(kSubPlayerQuit).empty());
  // Seat 1 moves, then seat 3 is played by the server, then it is seat 5's turn.
  int from, to;
  Rand48 autoRandom(1);
  srv::chooseAutoMove(boardSeenBy(a), 1, true, autoRandom, from, to);
  trace(a, 1, kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  advance(config.botDelay + 0.2);
  auto moves = c.traces(kTraceMove);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[1].seat, 3);
  // Bit 4 is seat 5, so the turn went from 1 over the automatic seat 3 to 5 and the empty seats
  // were passed by.
  EXPECT_EQ(c.lastWait()->mask, 1u << 4);
}

TEST_F(LobbyTest, AGameEveryoneLeftIsKeptUnderTheNicksItStartedWith) {
  Client& a = login("alice");
  Client& b = login("bob", "Robert");
  sitReady(a, 1, 1);
  sitReady(b, 1, 4);
  request(a, kSubStart);
  request(b, kSubStart);
  int from, to;
  Rand48 autoRandom(1);
  srv::chooseAutoMove(boardSeenBy(a), 1, true, autoRandom, from, to);
  trace(a, 1, kTraceMove, 1, {uint8_t(from), uint8_t(to)});
  // Bob leaves, then Alice (a connection that goes would keep the game for them): the game
  // ends as it stands, counted, with neither logged in.
  request(b, kSubLeave);
  request(a, kSubLeave);
  lobby->disconnect(b.session, now);
  lobby->disconnect(a.session, now);
  // Both users are logged out by now, so the nicks in the record must come from what was noted at
  // the start and not from the users at the table.
  const GameRecord record = keptRecord(*store);
  EXPECT_EQ(record.seats, (std::vector<GameRecord::Seat>{{1, "nick-alice"}, {4, "Robert"}}));
  EXPECT_EQ(record.moves, (std::vector<GameRecord::Move>{{1, from, to}}));
  EXPECT_EQ(record.result.size(), 2u);
}

TEST_F(LobbyTest, ChatReachesOnlyItsGroupUnderTheSendersOwnId) {
  Client& a = login("alice");
  Client& b = login("bob");
  Client& other = login("other");
  // Puts this user in room 2. With Alice and Bob at table 4 and the lone user standing in room 1,
  // there is one listener outside each group that is addressed.
  request(other, kSubChangeRoom, {2});
  ASSERT_EQ(other.lastReply(), kResultOk);
  sitReady(a, 4, 1);
  sitReady(b, 4, 4);
  Client& lone = login("lone");
  // The sender id is given apart from the connection, so a line can claim a user that its
  // connection does not belong to.
  auto say = [&](Client& c, uint32_t group, const std::string& text, uint32_t claimedSender) {
    proto::ChatContent chat;
    chat.sender = claimedSender;
    chat.group = group;
    chat.text = text;
    lobby->frame(c.session, chat.frame(), now);
  };
  say(a, makeChatGroup(kGameId, 1, 0), "hello room", 12345);
  EXPECT_EQ(a.lastReply(), kResultOk);
  EXPECT_TRUE(lone.received("hello room"));
  EXPECT_TRUE(a.received("hello room"));
  EXPECT_FALSE(other.received("hello room")) << "another room";
  // The frame claimed sender 12345, and what arrives must carry Alice's id instead. Otherwise a
  // client could speak under another user's name.
  for (const Bytes& f : lone.peer.frames) {
    if (proto::frameType(f) != kFrameChat) continue;
    EXPECT_EQ(proto::ChatContent::decodeFrame(f)->sender, a.userId) << "the sender is the connection's user";
  }
  say(a, makeChatGroup(kGameId, 1, 4), "hello table", a.userId);
  EXPECT_TRUE(b.received("hello table"));
  EXPECT_FALSE(lone.received("hello table"));
  struct Case {
    const char* what;
    uint32_t group;
  } refused[] = {
      {"a room the user is not in", makeChatGroup(kGameId, 2, 0)},
      {"a table the user does not sit at", makeChatGroup(kGameId, 1, 5)},
      {"another game", makeChatGroup(300, 1, 0)},
      {"the administrators", makeChatGroup(kGameId, 0, kAdminGroupTable)},
  };
  for (const Case& c : refused) {
    say(a, c.group, std::string("leak ") + c.what, a.userId);
    EXPECT_EQ(a.lastReply(), kResultFailure) << c.what;
  }
  // Each refused text starts with this word, so one search per client shows that a refusal was not
  // just a failure code sent after the line had already gone out.
  for (auto& cl : clients) EXPECT_FALSE(cl->received("leak ")) << "a refused line went out";
}

TEST_F(LobbyTest, ChatLinesBeyondTheRateAreRefused) {
  Client& a = login("alice");
  uint32_t room = makeChatGroup(kGameId, 1, 0);
  int accepted = 0;
  // All twenty lines are sent at the same moment, so nothing grows back in between and the number
  // accepted is exactly the burst. A chatBurst of 20 or more needs a longer loop here.
  for (int i = 0; i < 20; ++i) {
    proto::ChatContent chat;
    chat.group = room;
    chat.text = "line";
    lobby->frame(a.session, chat.frame(), now);
    accepted += a.lastReply() == kResultOk;
  }
  EXPECT_EQ(accepted, int(config.chatBurst));
  advance(1);
  proto::ChatContent chat;
  chat.group = room;
  chat.text = "later";
  lobby->frame(a.session, chat.frame(), now);
  EXPECT_EQ(a.lastReply(), kResultOk) << "the allowance grows back";
}

TEST_F(LobbyTest, TableActionsBeyondTheRateAreRefused) {
  Client& a = login("alice");
  Client& watcher = login("watcher");
  int accepted = 0;
  for (int i = 0; i < 30; ++i) {
    // Sitting and standing up alternate, so each accepted action is a valid one for the state the
    // last one left, and the limit is what refuses the rest. Both kinds draw on the same
    // allowance.
    request(a, i % 2 ? kSubStandUp : kSubSitDown, {2, 2});
    accepted += a.lastReply() == kResultOk;
  }
  EXPECT_EQ(accepted, int(config.actionBurst));
  // Counts the seat changes the watcher heard of. An accepted action makes one entry, so a refused
  // action that still got through to the room would make the count too high.
  size_t seatChanges = 0;
  for (const auto& e : watcher.broadcasts())
    seatChanges += e.kind == kBroadcastUser && (e.subtype == kUserSat || e.subtype == kUserStoodUp);
  EXPECT_EQ(seatChanges, size_t(config.actionBurst)) << "the room hears only what was done";
  advance(1);
  request(a, kSubSitDown, {2, 2});
  EXPECT_EQ(a.lastReply(), kResultOk) << "the allowance grows back";
}

TEST_F(LobbyTest, ShutdownEndsRunningGamesWithoutScoreChanges) {
  auto [a, b] = startGameOfTwo();
  lobby->shutdown();
  // The notice first, so that a client that knows it need not show the game's end as well.
  auto first = std::find_if(a.peer.frames.begin(), a.peer.frames.end(), [](const Bytes& f) {
    return proto::frameSubtype(f) == kSubServerStop || proto::frameSubtype(f) == kSubPlayerQuit;
  });
  ASSERT_NE(first, a.peer.frames.end());
  EXPECT_EQ(proto::frameSubtype(*first), kSubServerStop);
  ASSERT_EQ(a.game(kSubServerStop).size(), 1u);
  ASSERT_EQ(a.game(kSubPlayerQuit).size(), 1u);
  EXPECT_EQ(proto::gamePayload(a.game(kSubPlayerQuit)[0])[0], 1);
  EXPECT_TRUE(a.game(kSubGameOver).empty());
  // The store shows whether the broken-off game was counted: neither the number of games nor the
  // score may have moved.
  srv::Account acc;
  ASSERT_TRUE(store->load(a.userId, acc));
  EXPECT_EQ(acc.games, 0);
  EXPECT_EQ(acc.score, 0);
}

TEST_F(LobbyTest, TableMapAndSeatsFollowSittingAndStandingUp) {
  Client& a = login("alice");
  Client& b = login("bob");
  request(a, kSubSitDown, {7, 2});
  auto entries = b.broadcasts();
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back().subtype, kUserSat);
  EXPECT_EQ(entries.back().table(), 7);
  EXPECT_EQ(entries.back().seat(), 2);
  // The room's tables come with the room; later the client asks for the ones it wants.
  EXPECT_EQ(b.game(kSubTableMap).size(), 2u) << "12 tables of 6 seats: 9 in one frame, 3 in the next";
  // Drops the maps that came with the login, so that the tables gathered below come from the
  // answer to the request alone.
  b.peer.frames.clear();
  request(b, kSubTableMap, {1, 1, 12});
  EXPECT_EQ(b.lastReply(), kResultOk);
  // The answer is split over several frames because a frame may not exceed kMaxFrame, so the
  // tables are joined in the order they arrive.
  std::vector<proto::TableMap::Table> tables;
  for (ByteSpan f : b.game(kSubTableMap)) {
    auto m = proto::TableMap::decode(proto::gamePayload(f));
    ASSERT_TRUE(m);
    EXPECT_LE(f.size(), kMaxFrame);
    tables.insert(tables.end(), m->tables.begin(), m->tables.end());
  }
  ASSERT_EQ(tables.size(), 12u);
  // Table and seat numbers start at 1 and the lists at 0: index 6 is table 7 and index 1 is seat
  // 2, where Alice sat down.
  EXPECT_EQ(tables[6].userIds[1], a.userId);
  EXPECT_FALSE(tables[6].playing);
  request(a, kSubStandUp);
  EXPECT_EQ(a.lastReply(), kResultOk);
  EXPECT_EQ(a.game(kSubStandUp).size(), 1u);
  EXPECT_EQ(b.broadcasts().back().subtype, kUserStoodUp);
  // Table 0 means that the user sits nowhere.
  EXPECT_EQ(a.lastInfoAbout(a.userId)->tableId, 0);
}

// A ready player sees his own table as playing (that opens it); once he has left a table that
// never started, he must see it as idle again, or his room view keeps it marked as playing.
TEST_F(LobbyTest, PlayerWhoLeavesAWaitingTableSeesItIdleAgain) {
  Client& a = login("alice");
  sitReady(a, 4, 1);
  ASSERT_EQ(a.lastInfoAbout(a.userId)->tableId, 4);
  // Clears the frames so that a map from the login, which also shows table 4 as idle, cannot pass
  // for the one sent on standing up.
  a.peer.frames.clear();
  request(a, kSubStandUp);
  EXPECT_EQ(a.lastReply(), kResultOk);
  std::optional<proto::TableMap::Table> seen;
  for (ByteSpan f : a.game(kSubTableMap)) {
    auto m = proto::TableMap::decode(proto::gamePayload(f));
    ASSERT_TRUE(m);
    for (const auto& t : m->tables)
      if (t.tableId == 4) seen = t;
  }
  ASSERT_TRUE(seen) << "no table map of the table he left";
  EXPECT_FALSE(seen->playing);
  EXPECT_EQ(seen->userIds[0], 0u);
}

}  // namespace
}  // namespace srvtest

namespace srvtest {
namespace {

bool isGame(ByteSpan f, uint8_t subtype) {
  return proto::frameType(f) == kFrameGameData && proto::frameSubtype(f) == subtype;
}
bool isTrace(ByteSpan f, uint8_t type) {
  // Tests the frame's kind before decoding, since the payload of another subtype could happen to
  // read as a trace. A payload that does not decode counts as no match.
  if (!isGame(f, kSubGameTrace)) return false;
  auto t = proto::TraceHead::decode(proto::gamePayload(f));
  return t && t->traceType == type;
}

// A connection lost in the middle of a send (it stopped reading) while the lobby is in one of
// its loops: the loop finishes, the user is logged out after the event, and nothing is sent
// to him afterwards. Under the sanitizer a freed user, game or list shows here.
TEST_F(LobbyTest, AConnectionLostInsideASendIsLoggedOutAfterTheEvent) {
  struct Case {
    const char* where;
    // Sets the scene, arms the victim's drop and sets it off; returns the victim.
    std::function<Client&()> run;
  };
  // Makes a condition that comes true at the n-th matching frame: with n = 3 it is false twice and
  // then true. The counter sits behind a shared pointer because std::function copies what it
  // holds, and all copies must go on with the same count. Frames that do not match leave it alone.
  auto afterFrames = [](int n, std::function<bool(ByteSpan)> match) {
    auto count = std::make_shared<int>(0);
    return [=](ByteSpan f) { return match(f) && ++*count >= n; };
  };
  // A lone player with computer players, on auto-play (table 2, seat 1).
  auto autoPlayAgainstComputers = [&](Client& c) {
    sitReady(c, 2, 1);
    request(c, kSubStart);
    advance(config.botsAfter + 0.5);
    ASSERT_EQ(lobby->stats().runningGames, 1u);
    // With the person's seat on auto-play too, every seat is played by the server and the game
    // runs on through advance() alone.
    trace(c, 2, kTraceTrustOn, 1, {1});
  };
  const Case cases[] = {
      {"the room's user list",
       [&]() -> Client& {
         // Five others and the victim make six users in the list, so a drop at the third leaves
         // the loop with users still to send.
         for (int i = 0; i < 5; ++i) login("user" + std::to_string(i));
         Client& v = login("victim");
         dropInsideSend(v, afterFrames(3, [](ByteSpan f) { return isGame(f, kSubUserInfo); }));
         request(v, kSubUserInfo, proto::userIdPayload(0));
         return v;
       }},
      {"a round trace at a computers' table",
       [&]() -> Client& {
         Client& v = login("victim");
         login("bystander");
         autoPlayAgainstComputers(v);
         dropInsideSend(v, afterFrames(3, [](ByteSpan f) { return isTrace(f, kTraceRound); }));
         // The third round needs three full turns of the table, so this leaves plenty of time for
         // the automatic seats to get there.
         advance(60);
         return v;
       }},
      {"a room broadcast sent after its delay",
       [&]() -> Client& {
         Client& a = login("first");
         Client& v = login("victim");
         login("third");
         // Lets the delayed broadcasts of the logins go out before the drop is armed, so the one
         // that sets it off is the news of the sitting, sent from a tick and not from within a
         // request.
         advance(1);
         dropInsideSend(v, [](ByteSpan f) { return proto::frameType(f) == kFrameBroadcast; });
         request(a, kSubSitDown, {3, 1});
         advance(1);
         return v;
       }},
      {"the moves sent to a new looker",
       [&]() -> Client& {
         Client& p = login("player");
         Client& v = login("victim");
         autoPlayAgainstComputers(p);
         // Lets some moves be played first. The looker is sent the moves so far in one loop, and
         // the drop at the second of them falls inside it.
         advance(2);
         dropInsideSend(v, afterFrames(2, [](ByteSpan f) { return isTrace(f, kTraceMove); }));
         request(v, kSubLookOn, {2, 1});
         return v;
       }},
      {"the reply to a chat line to the room",
       [&]() -> Client& {
         login("listener");
         Client& v = login("victim");
         // Here the victim is the sender himself, lost while he is being answered, so the lobby is
         // still working on his own frame.
         dropInsideSend(v, [](ByteSpan f) { return proto::frameType(f) == kFrameReply; });
         proto::ChatContent chat;
         chat.group = makeChatGroup(kGameId, 1, 0);
         chat.text = "bye";
         lobby->frame(v.session, chat.frame(), now);
         return v;
       }},
  };
  // Set after the scenes are written down but before any of them runs; they read these values when
  // called. The broadcast delay must be above zero for the scene with the delayed broadcast, and
  // the short bot times keep the games quick.
  config.broadcastDelay = 0.25;
  config.botsAfter = 1;
  config.botDelay = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    // The lobby goes first because it holds pointers to the clients' peers. The store stays, so a
    // name used in an earlier scene comes back with its old account.
    lobby.reset();
    clients.clear();
    lobby = std::make_unique<srv::Lobby>(config, *store);
    Client& victim = c.run();
    ASSERT_TRUE(victim.peer.dropped) << "the scene never reached the send";
    EXPECT_FALSE(victim.peer.sentAfterDrop);
    advance(1);
    // Every client the scene connected except the victim. Computer players are not part of this
    // number, though some may still be at a table.
    EXPECT_EQ(lobby->stats().users, clients.size() - 1) << "the victim is logged out";
    // The lobby goes on: a newcomer logs in and is told of everyone but the victim.
    Client& late = login("late");
    EXPECT_EQ(late.lastReply(), kResultOk);
    // A victim taken off the list of users only in part would still be described to newcomers.
    EXPECT_FALSE(late.lastInfoAbout(victim.userId));
    for (auto& other : clients) {
      if (other.get() == &victim || other.get() == &late) continue;
      EXPECT_TRUE(late.lastInfoAbout(other->userId));
    }
  }
}

// Another loop's change of the room counts comes in as an event of its own: a connection lost
// in its broadcast is logged out after it, not in the middle of the loop over the room.
TEST_F(LobbyTest, AConnectionLostInTheBroadcastOfAnotherLoopsCountsGoesAfterIt) {
  login("first");
  Client& v = login("victim");
  Client& last = login("last");
  // Taken inside the drop, right after disconnect(). It shows whether the logout waits: 3 means
  // the victim is still in the list while the broadcast runs over it, and 2 afterwards means he
  // was removed.
  size_t usersDuring = 0;
  v.peer.dropWhen = [](ByteSpan f) { return proto::frameType(f) == kFrameBroadcast; };
  v.peer.drop = [&] {
    lobby->disconnect(v.session, now);
    usersDuring = lobby->stats().users;
  };
  lobby->countsChangedElsewhere();
  ASSERT_TRUE(v.peer.dropped);
  EXPECT_EQ(usersDuring, 3u) << "logged out inside the broadcast";
  EXPECT_FALSE(v.peer.sentAfterDrop);
  EXPECT_EQ(lobby->stats().users, 2u);
  const auto news = last.broadcasts();
  EXPECT_TRUE(std::any_of(news.begin(), news.end(), [&](const proto::BroadcastEntry& e) {
    return e.subtype == kUserLeft && e.userId == v.userId;
  })) << "the others hear that the victim left";
}

// A connection that goes away while the lobby tells it of its hand-over to another loop (in
// the reply, or in the room list) is never handed over: the place kept for it in the room it
// was going to goes back.
TEST_F(LobbyTest, AConnectionLostBeforeItsHandOverGivesThePlaceBack) {
  struct Links : srv::LobbyLinks {
    // Odd rooms belong to loop 0 and even ones to loop 1, so going from room 1 to room 2 always
    // needs a hand-over.
    int loopOfRoom(int room) const override { return (room - 1) % 2; }
    void countsChanged() override {}
    void takeOver(uint32_t, uint64_t) override {}
  };
  struct MovingPeer : FakePeer {
    bool moved = false;
    void moveTo(srv::Arrival) override { moved = true; }
  };
  struct Case {
    const char* what;
    bool changeRoom;  // else a login that finds room 1 full
    std::function<bool(ByteSpan)> dropWhen;
  };
  const Case cases[] = {
      {"in the reply to a change of room", true, [](ByteSpan f) { return proto::frameType(f) == kFrameReply; }},
      {"in the room list of a login", false, [](ByteSpan f) { return isGame(f, kSubRoom); }},
  };
  srv::LobbyConfig small = config;
  // One user fills a room, so the login scene can push the victim to room 2 with a single
  // resident.
  small.userLimit = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both lobbies work on this one set of counts, which is how a place kept by loop 0 in room 2
    // can be seen, and must be given back, without loop 1 taking part.
    srv::RoomCounts counts(small.rooms);
    srv::LoginTickets tickets;
    Links links0, links1;
    srv::Lobby loop0(small, *store, {0, &counts, &links0, nullptr, nullptr, &tickets});
    srv::Lobby loop1(small, *store, {1, &counts, &links1, nullptr, nullptr, &tickets});
    MovingPeer resident, v;
    auto loginFrame = [](const char* name) {
      proto::Login login;
      login.userName = name;
      login.gameId = kGameId;
      return login.frame();
    };
    int session = 0;
    // Takes the session by reference because its number is known only after connect(). The drop
    // condition is set later still, so this cannot run with the initial 0.
    v.drop = [&] { loop0.disconnect(session, now); };
    if (c.changeRoom) {
      session = loop0.connect(&v, now);
      loop0.frame(session, loginFrame("victim"), now);
      // Armed after the login, whose own replies would otherwise set off the drop before the
      // change of room is asked for.
      v.dropWhen = c.dropWhen;
      loop0.frame(session, MakeGameData(kGameId, 0, kSubChangeRoom, Bytes{2}), now);
    } else {
      // Room 1 holds the resident, so this login's room is room 2, on the other loop.
      loop0.frame(loop0.connect(&resident, now), loginFrame("resident"), now);
      session = loop0.connect(&v, now);
      v.dropWhen = c.dropWhen;
      loop0.frame(session, loginFrame("victim"), now);
    }
    ASSERT_TRUE(v.dropped) << "the scene never reached the send";
    EXPECT_FALSE(v.moved);
    EXPECT_EQ(counts.users(2), 0) << "room 2 keeps a place for a connection that is gone";
    // In the change of room the victim was the only one in room 1 and is gone, so 0 is left. In
    // the login scene the resident is still there, so it stays at 1.
    EXPECT_EQ(counts.users(1), c.changeRoom ? 0 : 1);
  }
}

// Two loops' lobbies by hand: room 1 on loop 0, room 2 on loop 1, the messages between them
// delivered when the test says. Of two logins of one account only the newer stays.
TEST_F(LobbyTest, OfTwoLoginsOnTwoLoopsOnlyTheNewerStays) {
  struct Links : srv::LobbyLinks {
    // Keeps the messages instead of passing them on, so the test decides when, and in which order,
    // the other loop hears of a login.
    std::vector<std::pair<uint32_t, uint64_t>> takeOvers;
    int loopOfRoom(int room) const override { return (room - 1) % 2; }
    void countsChanged() override {}
    void takeOver(uint32_t user, uint64_t ticket) override { takeOvers.emplace_back(user, ticket); }
  };
  struct MovingPeer : FakePeer {
    std::optional<srv::Arrival> moving;
    void moveTo(srv::Arrival a) override { moving = std::move(a); }
  };
  srv::RoomCounts counts(config.rooms);
  srv::LoginTickets tickets;
  Links links0, links1;
  srv::Lobby loop0(config, *store, {0, &counts, &links0, nullptr, nullptr, &tickets});
  srv::Lobby loop1(config, *store, {1, &counts, &links1, nullptr, nullptr, &tickets});
  auto logIn = [&](srv::Lobby& l, MovingPeer& p) {
    const int session = l.connect(&p, now);
    proto::Login login;
    login.userName = "traveller";
    login.nickName = "T";
    login.gameId = kGameId;
    l.frame(session, login.frame(), now);
    return session;
  };
  // The first login, in room 1, asks for room 2: the connection is on its way to loop 1.
  MovingPeer first;
  const int s1 = logIn(loop0, first);
  loop0.frame(s1, MakeGameData(kGameId, 0, kSubChangeRoom, Bytes{2}), now);
  ASSERT_TRUE(first.moving);
  // The old loop lets go of the connection, as happens after a real hand-over. What goes on to
  // loop 1 is the saved arrival, which still carries the first login's ticket.
  loop0.disconnect(s1, now);
  // A second login on loop 0 meanwhile; its news reaches loop 1 before the traveller does.
  MovingPeer second;
  logIn(loop0, second);
  ASSERT_EQ(loop0.stats().users, 1u);
  ASSERT_EQ(links0.takeOvers.size(), 2u);
  const auto [user, ticket] = links0.takeOvers.back();
  // Loop 1 does not have this user yet, so it must remember the ticket. Otherwise the outdated
  // login would find nothing against it when it arrives.
  loop1.takenOver(user, ticket, now);
  MovingPeer arrived;
  loop1.arrive(&arrived, *first.moving, now);
  EXPECT_TRUE(arrived.closed) << "the outdated login is closed on arrival";
  EXPECT_EQ(loop1.stats().users, 0u);
  // The place was taken when loop 0 agreed to the change of room, so loop 1 has to release it when
  // it turns the arrival away.
  EXPECT_EQ(counts.users(2), 0) << "its place in room 2 is given back";
  EXPECT_EQ(loop0.stats().users, 1u) << "the newer login stays";

  // Both logins in a room of their own loop, their take-overs on the way to each other: room 1
  // holds one, so the second login, on loop 1, stays in room 2.
  struct Order {
    const char* what;
    bool firstHeardEarly;  // loop 1 hears of the first login before the second begins
    bool loop1First;       // else loop 0 hears of the second login first
  };
  const Order orders[] = {
      {"one after the other", true, false},
      {"crossing, loop 1 hears first", false, true},
      {"crossing, loop 0 hears first", false, false},
  };
  srv::LobbyConfig small = config;
  small.userLimit = 1;
  for (const Order& o : orders) {
    SCOPED_TRACE(o.what);
    srv::RoomCounts counts(small.rooms);
    srv::LoginTickets tickets;
    Links links0, links1;
    srv::Lobby loop0(small, *store, {0, &counts, &links0, nullptr, nullptr, &tickets});
    srv::Lobby loop1(small, *store, {1, &counts, &links1, nullptr, nullptr, &tickets});
    MovingPeer older, newer;
    logIn(loop0, older);
    ASSERT_EQ(links0.takeOvers.size(), 1u);
    const auto [user, olderTicket] = links0.takeOvers[0];
    // Here loop 1 knows the older ticket before the newer login starts. That login draws a later
    // ticket and must not be closed on account of the remembered one.
    if (o.firstHeardEarly) loop1.takenOver(user, olderTicket, now);
    logIn(loop1, newer);
    ASSERT_FALSE(older.moving || newer.moving) << "each stays on its own loop";
    // Both logins stand at this point, since no loop has yet heard of a login that is newer than
    // its own.
    ASSERT_EQ(loop0.stats().users + loop1.stats().users, 2u);
    ASSERT_EQ(links1.takeOvers.size(), 1u);
    const uint64_t newerTicket = links1.takeOvers[0].second;
    // In each order loop 0 gets the newer ticket once and loop 1 the older one once. Loop 0 must
    // close its login and loop 1 must ignore the message, because tickets are compared by age and
    // not by which message came last. If the latest message won, crossing messages would close
    // both logins.
    if (!o.firstHeardEarly && o.loop1First) loop1.takenOver(user, olderTicket, now);
    loop0.takenOver(user, newerTicket, now);
    if (!o.firstHeardEarly && !o.loop1First) loop1.takenOver(user, olderTicket, now);
    EXPECT_TRUE(older.closed) << "the older login is closed";
    EXPECT_FALSE(newer.closed) << "the newer login stays";
    EXPECT_EQ(loop0.stats().users, 0u);
    EXPECT_EQ(loop1.stats().users, 1u);
    EXPECT_EQ(counts.users(1), 0) << "the older login's place is given back";
  }
}

}  // namespace
}  // namespace srvtest
