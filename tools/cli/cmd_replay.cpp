// replay: a game record from a file or a URL, move by move with the board after each,
// every move checked against the rules.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "board/game_record.h"
#include "board/geometry.h"
#include "cli.h"
#include "net/deadline_io.h"
#include "net/discovery.h"

namespace {

using deadline_io::Clock;
using deadline_io::Deadline;

// One limit for connecting, sending and receiving together, not for each step.
constexpr auto kFetchLimit = std::chrono::seconds(30);

// The body of a 200 reply to a GET of `url`; throws UsageError otherwise.
std::string fetch(const std::string& url) {
  discovery::ListUrl where;
  if (!discovery::splitListUrl(url, where)) throw cli::UsageError("bad URL '" + url + "'");
  Deadline deadline = Deadline::at(Clock::now() + kFetchLimit);
  int fd = deadline_io::connectStream(where.host, where.port, deadline);
  if (fd < 0) throw cli::UsageError("cannot connect to " + where.host + ":" + std::to_string(where.port));
  // An IPv6 address gets its brackets back for the Host header, so ::1 with port 8080 becomes
  // [::1]:8080 and its colons are not mistaken for the port's.
  std::string host = where.host.find(':') != std::string::npos ? "[" + where.host + "]" : where.host;
  // HTTP/1.0: the whole body and then the end of the stream, never in chunks.
  const std::string request = "GET " + where.dir + " HTTP/1.0\r\nHost: " + host + ":" +
                              std::to_string(where.port) + "\r\nConnection: close\r\n\r\n";
  std::string reply;
  // A request sent in part counts as a failure, and the receive loop is then not entered.
  bool whole = deadline_io::sendAll(fd, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                                    deadline) == ssize_t(request.size());
  uint8_t chunk[4096];
  while (whole) {
    ssize_t n = deadline_io::receive(fd, chunk, sizeof chunk, deadline);
    // The end of the stream is the one good way out of this loop, as the reply's length is not
    // looked up in its headers.
    if (n == 0) break;
    // The limit is the largest record plus 4096 bytes for the headers. It is tested before
    // appending, so reply never grows past it.
    if (n < 0 || reply.size() + size_t(n) > kGameRecordMaxBytes + 4096) whole = false;
    if (whole) reply.append(reinterpret_cast<const char*>(chunk), size_t(n));
  }
  ::close(fd);
  // Thrown after the close, so that a failed transfer does not leave the descriptor open.
  if (!whole) throw cli::UsageError("no whole answer from " + url);
  const size_t head = reply.find("\r\n\r\n");
  const size_t space = reply.find(' ');
  if (head == std::string::npos || space == std::string::npos || reply.compare(0, 5, "HTTP/") != 0)
    throw cli::UsageError("not an HTTP answer from " + url);
  // The three characters after the first space: "HTTP/1.0 200 OK" gives 200. Anything else, a
  // redirect included, is refused.
  const std::string status = reply.substr(space + 1, 3);
  if (status != "200") throw cli::UsageError(url + " answered " + status);
  return reply.substr(head + 4);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cli::UsageError("cannot read " + path);
  std::string text;
  char buffer[8192];
  // The last read usually comes up short and fails, yet gcount tells what it brought: 10000 bytes
  // arrive as 8192 and then 1808. Testing the read alone would lose that tail.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    // Stops at most one buffer past the limit, so an endless source cannot fill the memory, and
    // the text stays long enough to be seen as too large.
    if (text.size() > kGameRecordMaxBytes) break;  // refused by the reader
  }
  return text;
}

// The star with row 17 at the top: the seat number on each hole, '.' on an empty one.
void printBoard(const int* board) {
  for (int row = kRowCount; row >= 1; --row) {
    std::string line(kColCount, ' ');
    // The holes of a row lie two columns apart, and the spaces left between them let neighbouring
    // rows interlock as on the real star.
    for (int col = kRowFirstCol[row - 1]; col <= kRowLastCol[row - 1]; col += 2) {
      const int hole = fromrc(row, col);
      // Columns count from 1 but the string from 0. One character per hole is enough, as seats
      // have a single digit.
      line[col - 1] = board[hole] == 0 ? '.' : char('0' + board[hole]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("  %s\n", line.c_str());
  }
}

int replay(const cli::Args& args) {
  const std::string& source = args.get("record");
  const std::string text = source.compare(0, 7, "http://") == 0 ? fetch(source) : readFile(source);
  std::string error;
  std::optional<GameRecord> record = readGameRecord(text, error);
  if (!record) {
    std::fprintf(stderr, "sternhalma-cli: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  std::printf("game of %s, long jumps %s\n", record->date.c_str(), record->longJumps ? "on" : "off");
  for (const GameRecord::Seat& s : record->seats) std::printf("seat %d: %s\n", s.seat, s.player.c_str());
  // The moves are numbered from 1, hence the - 1 for the index. Boards already printed stay on
  // stdout if a later move is refused; the reason goes to stderr and the exit code is 1.
  const bool legal = replayGameRecord(*record, error, [&](size_t number, const int* board) {
    const GameRecord::Move& m = record->moves[number - 1];
    std::printf("move %zu: seat %d %d-%d\n", number, m.seat, m.from, m.to);
    printBoard(board);
  });
  if (!legal) {
    std::fprintf(stderr, "sternhalma-cli: %s: %s\n", source.c_str(), error.c_str());
    return 1;
  }
  // A record that breaks off before the end of its game is still a good one, and the command
  // returns 0 for it.
  if (record->finished()) {
    std::printf("result:");
    for (const ResultLine& r : record->result) std::printf(" seat %d %d", r.seat, r.score);
    std::printf("\n");
  } else {
    std::printf("not over\n");
  }
  return 0;
}

const cli::Registrar kReplay(
    {"replay", "replay --record FILE|http://HOST:PORT/games/ID", {"record"}, {}, &replay});

}  // namespace
