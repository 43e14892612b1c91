#!/usr/bin/env python3
"""The desktop program online in a real (virtual) window, against a real game server.

A sternhalma-server on free loopback ports; the program, pointed at its list host, goes from
the title through the nickname box to the game hall and the room scene (printing how long the
login took), takes a seat with the quick-seat button, presses start, plays against the
computer player that joins, clicks its own first moves on the holes, hands the rest to the
server's auto-play, sees the game-over panel, and goes back through the room to the title. The
server drops a connection quiet for IDLE seconds and the program sends its keep-alive every
second: minimised in the room for longer than that, the program keeps its connection (its
animation stops, its connections do not). Back in the room from the title, it shows who sits
where as others sit down: a tap on someone at a table that does not play shows who he is, a tap
on a player of a game going on (the command-line client's computer player) offers to watch it,
and the table opens with the board as it stands. The server's debug log says what happened on its
side (seat, turns, moves), so the clicks aim at a board the test knows. Exits 77 when a tool is
missing.
"""
import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import play_in_window as w  # noqa: E402  (the window session and the screen checks)

SKIP = 77
IDLE = 3  # the server's idle limit in seconds, for the minimised window
NICK = "Mei \u6885"
HOMES = {1: range(0, 10), 2: (19, 20, 21, 22, 32, 33, 34, 44, 45, 55)}  # seats of a two-seat table


class ServerLog:
    """The server's standard error, read as it grows."""

    def __init__(self, path):
        self.path = path

    def text(self):
        with open(self.path, errors="replace") as f:
            return f.read()

    def wait(self, what, pattern, timeout=w.WAIT):
        deadline = time.monotonic() + timeout
        while True:
            m = re.search(pattern, self.text())
            if m:
                return m
            if time.monotonic() >= deadline:
                raise w.Failure(f"the server never logged {what} ({pattern})")
            time.sleep(0.1)


def start_server(binary, work):
    log_path = os.path.join(work, "server.log")
    server = subprocess.Popen(
        [binary, "--http-port", "0", "--hall-port", "0", "--gate-port", "0", "--game-port", "0",
         "--db", os.path.join(work, "server.db"), "--seats", "2", "--bots-after", "1",
         "--bot-delay-ms", "150", "--idle-seconds", str(IDLE), "--log-level", "debug"],
        stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True, preexec_fn=w.end_with_parent)
    ports = {}
    deadline = time.monotonic() + w.WAIT
    while len(ports) < 4 and time.monotonic() < deadline:
        line = server.stdout.readline()
        if not line:
            break
        parts = line.split()
        if len(parts) == 3 and parts[0] == "listening":
            ports[parts[1]] = parts[2]
    if len(ports) < 4:
        server.kill()
        raise w.Failure("the server did not print its four listeners")
    return server, ports, ServerLog(log_path)


def stored_nicks(log_path):
    """The nicks of the people in the server's store (beside its log)."""
    db = sqlite3.connect(f"file:{os.path.join(os.path.dirname(log_path), 'server.db')}?mode=ro", uri=True,
                         timeout=w.WAIT)
    try:
        return [row[0] for row in db.execute("SELECT nick FROM accounts WHERE is_bot = 0")]
    finally:
        db.close()


def neighbours(hole):
    row, col = w.LATTICE[hole]
    out = []
    for dr, dc in ((0, 2), (0, -2), (1, 1), (1, -1), (-1, 1), (-1, -1)):
        try:
            out.append(w.LATTICE.index((row + dr, col + dc)))
        except ValueError:
            pass
    return out


def board_from_log(log, seats):
    """Hole -> seat, from the homes of the seats and every move the server logged."""
    board = {}
    for s in seats:
        for h in HOMES[s]:
            board[h] = s
    for m in re.finditer(r"seat (\d) moved (\d+)-(\d+)", log.text()):
        seat, a, b = int(m.group(1)), int(m.group(2)), int(m.group(3))
        board.pop(a, None)
        board[b] = seat
    return board


def a_step(board, seat):
    """A single step of one of the seat's marbles into an empty hole, toward the middle."""
    best = None
    for hole, s in board.items():
        if s != seat:
            continue
        for n in neighbours(hole):
            if n in board:
                continue
            r, c = w.LATTICE[n]
            gain = abs(w.LATTICE[hole][0] - 9) + abs(w.LATTICE[hole][1] - 13) / 2 - abs(r - 9) - abs(c - 13) / 2
            if best is None or gain > best[0]:
                best = (gain, hole, n)
    return best[1], best[2]


def play(s, log, resources):
    W, H = w.W, w.H
    refs = {"help": s.reference("help"), "title": s.reference("title")}
    w.through_help(s, refs, resources)

    # The first visit to the game hall asks for a nickname, in a box that starts with the
    # system user's name; it is replaced with one typed (Latin and Chinese), Return takes it.
    title = s.capture()
    s.click(0.5 * W, 0.45 * H)
    s.wait_changed("the nickname box", title)
    s.keep("nick")
    s.xdo("key", "--repeat", "40", "--delay", "20", "BackSpace")
    subprocess.run(["xdotool", "type", "--delay", "80", NICK], env={**s.env, "LC_ALL": "C.UTF-8"},
                   check=True, capture_output=True)
    s.wait_settled("the typed nickname")
    s.keep("nick-typed")
    # Then discovery, gate, server list and login, and the room scene.
    started = time.monotonic()
    s.xdo("key", "Return")
    log.wait("the login", r"user logged in\" user=\d+")
    logged_in = time.monotonic() - started
    # The room's time is when the first screenshot that shows it began; the test's own
    # polling (0.1 s) is in both figures.
    begun = []
    capture = s.capture
    s.capture = lambda: begun.append(time.monotonic()) or capture()
    try:
        s.wait_for("the room scene", w.shows_other_than("title", refs))
    finally:
        s.capture = capture
    print(f"login: {logged_in:.2f} s from the nickname's Return to the server's login, "
          f"{begun[-1] - started:.2f} s to the room scene on screen")
    s.wait_settled("the room scene")
    s.keep("room")
    nicks = stored_nicks(log.path)
    if NICK not in nicks:
        raise w.Failure(f"the server keeps the nicks {nicks}, not {NICK!r}")

    # Minimised (unmapped: SDL reports that as minimised) for longer than the server lets a
    # quiet connection live, then shown again: the connection is still there.
    s.xdo("windowunmap", "--sync", s.window)
    end = time.monotonic() + IDLE + 2
    while time.monotonic() < end:
        if "closing an idle connection" in log.text():
            break
        time.sleep(0.2)
    s.xdo("windowmap", "--sync", s.window)
    s.xdo("windowfocus", "--sync", s.window)  # no window manager gives the focus back
    if "closing an idle connection" in log.text():
        raise w.Failure("the server dropped the minimised program's connection as idle")
    s.wait_settled("the room scene after the window came back")

    # Chat: the box opens over the room; Latin and Chinese text typed into its field goes out
    # whole on Return, and the server's copy comes back into the history.
    s.click(0.79 * W, 0.95 * H)
    s.wait_settled("the chat box")
    box = (0.5 * W, 0.4 * H)  # the box's centre; its 600 x 600 panel, the field in its lower part
    field = (box[0] - 300 + 0.4 * 600, box[1] - 300 + 0.09 * 600)  # 380 wide
    before = s.capture()
    s.click(*field)
    # Typed keys count once the field takes them: its caret shows at its left end.
    s.wait_changed("the caret in the chat field", before, region=(field[0] - 180, field[1], 10), settle=False)
    said = "hello \u4f60\u597d"
    # xdotool reads its text in the locale's encoding.
    subprocess.run(["xdotool", "type", "--delay", "80", said], env={**s.env, "LC_ALL": "C.UTF-8"},
                   check=True, capture_output=True)
    s.xdo("key", "Return")
    log.wait("the chat line", r"user \d+ chat to group \d+, %d bytes" % len(said.encode()))
    s.wait_settled("the chat history")
    s.keep("chat")
    s.click(0.79 * W, 0.95 * H)
    s.wait_settled("the room scene without the chat box")

    # Quick seat, and a second later the client declares itself ready: the table opens.
    s.click(0.92 * W, 0.95 * H)
    sat = log.wait("the seat taken", r"user \d+ sat at table (\d+) seat (\d)")
    seat = int(sat.group(2))
    start = (0.5 * W, 0.5 * H)
    s.wait_for("the table's start button", w.picture_at("btnStart_EN.png", *start, resources))
    s.keep("table")
    s.click(*start)
    log.wait("the computer player and the start", r"game starts\" room=\d+ table=\d+ players=2")
    s.wait_settled("the board")
    s.keep("game")

    # Two moves clicked on the holes, each once the server waits for this seat.
    for n in range(1, 3):
        log.wait(f"the wait for move {n}", r"(?s)(waits for seat %d)(?!.*waits for seat)" % seat, timeout=3 * w.WAIT)
        board = board_from_log(log, HOMES.keys())
        origin, target = a_step(board, seat)
        pattern = r"seat %d moved %d-%d" % (seat, origin, target)
        deadline = time.monotonic() + 3 * w.WAIT
        while not re.search(pattern, log.text()):
            if time.monotonic() >= deadline:
                raise w.Failure(f"the clicked move {origin}-{target} never reached the server")
            s.click(*w.hole_design_point(origin))
            s.click(*w.hole_design_point(target))
            end = time.monotonic() + 3
            while time.monotonic() < end and not re.search(pattern, log.text()):
                time.sleep(0.1)
        s.wait_settled(f"move {n}")
        s.keep(f"game-move-{n}")

    # Killed mid-game and started again: the hall puts it back at its seat with the board as it
    # stands, and the server's hand, which played the seat meanwhile, leaves it at its next turn.
    s.app.kill()
    s.app.wait()
    s.window = None
    log.wait("the connection gone", r"user \d+ left table \d+ mid-game, may come back")
    s.start_app()
    s.wait_for("the title after the restart", w.shows_scene("title", refs))
    s.click(0.5 * W, 0.45 * H)
    log.wait("the player back at his seat", r"user back at his game")
    log.wait("his next turn", r"(?s)user back at his game.*waits for seat %d" % seat, timeout=3 * w.WAIT)
    s.wait_settled("the table again")
    s.keep("back-at-the-table")

    # Auto-play for the rest: the server plays the seat until the game is over.
    s.click(0.23 * W, 0.95 * H)
    log.wait("auto-play and the end of the game", r"game over\" room=\d+ table=\d+ counted=yes", timeout=10 * w.WAIT)
    s.wait_settled("the game-over panel")
    s.keep("game-over")

    # Pause, back to the room, back to the title.
    s.click(0.08 * W, 0.95 * H)
    panel = (0.5 * W, 0.5 * H)
    back = (panel[0] - 310 + 0.17 * 620, panel[1] - 200 + 0.75 * 400)
    s.wait_for("the pause panel", w.picture_at("btnMenu.png", *back, resources))
    s.keep("pause")
    s.click(*back)
    s.wait_for("the room scene again", w.shows_other_than("title", refs))
    s.wait_settled("the room scene again")
    s.keep("room-again")

    # A second game, left in the middle: Home on the pause panel asks "Leave the game?", Return
    # says yes, and the room shows again while the server plays the seat to the end.
    starts = len(re.findall(r"game starts\"", log.text()))
    s.click(0.92 * W, 0.95 * H)
    s.wait_for("the table's start button again", w.picture_at("btnStart_EN.png", *start, resources))
    s.click(*start)
    log.wait("the second start", r"(?s)(game starts\".*){%d}" % (starts + 1))
    s.wait_settled("the second board")
    s.click(0.08 * W, 0.95 * H)
    s.wait_for("the pause panel mid-game", w.picture_at("btnMenu.png", *back, resources))
    s.click(*back)
    s.wait_settled("the question")
    s.keep("leave-question")
    s.xdo("key", "Return")
    log.wait("the seat left mid-game", r"user \d+ left table \d+ mid-game")
    empty_room = s.wait_settled("the room scene after leaving")
    s.keep("room-after-leaving")
    s.click(0.08 * W, 0.95 * H)
    s.wait_for("the title again", w.shows_scene("title", refs))
    s.keep("title-again")
    return empty_room


def table_moves(log, table):
    """The moves the server logged at one table, in order: (seat, from, to)."""
    return [(int(m.group(1)), int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r"table %d seat (\d) moved (\d+)-(\d+)" % table, log.text())]


def seat_point(table, seat):
    """Where a player at a seat of a table of the room's first page stands (design point, phone):
    nine tables a page in columns of three, 208 x 280 apart from (112, 160), seat 1 of two 80 below
    the table and seat 2 80 above it."""
    k = table - 1
    return 112 + 208 * (k // 3), 160 + 280 * (2 - k % 3) + (80 if seat == 2 else -80)


def board_check(log, table, looks):
    """The holes of the watched table against the board the server's log gives, allowing for a
    screen a few moves behind the log: each hole is told by the nearest of the patches of a hole
    known empty, of one known to hold each seat's marble, and of the hole each seat last left."""
    def showing(picture):
        moves = table_moves(log, table)
        for count in range(max(0, len(moves) - 4), len(moves) + 1):
            want = {h: seat for seat in HOMES for h in HOMES[seat]}
            for seat, a, b in moves[:count]:
                want.pop(a, None)
                want[b] = seat
            here = {"empty": picture.patch(*w.hole_design_point(next(h for h in range(len(w.LATTICE))
                                                                     if h not in want)), 6)}
            for seat in HOMES:
                here[seat] = picture.patch(*w.hole_design_point(next(h for h in want if want[h] == seat)), 6)
            for seat, origin, _ in reversed(moves[:count]):
                if f"foot{seat}" not in here and origin not in want:
                    here[f"foot{seat}"] = picture.patch(*w.hole_design_point(origin), 6)
            seen = {}
            for h in range(len(w.LATTICE)):
                patch = picture.patch(*w.hole_design_point(h), 6)
                name = min(here, key=lambda k: w.distance(patch, here[k]))
                if isinstance(name, int):
                    seen[h] = name
            looks["last"] = (count, len(moves), sorted(set(seen.items()) ^ set(want.items())))
            if seen == want:
                return True
        return False

    return w.Check(showing, lambda p: f"(moves shown, moves logged, holes off) {looks.get('last')}")


def watch(s, log, cli, game_port, empty_room):
    """A game at another table, watched from the room: the program enters the room, a computer
    player (the command-line client, thinking a while a move so the game lasts) sits down there
    and gets a computer opponent, and both show at their seats as it happens. A tap on one asks
    "Watch this game?", yes opens the table with the board as it stands, the moves played before
    included. The client keeps its connection with a keep-alive sooner than the server's limit."""
    W, H = w.W, w.H
    refs = {"title": s.reference("title")}
    used = {int(t) for t in re.findall(r"sat at table (\d+)", log.text())}
    table, resting_table = sorted(set(range(1, 10)) - used)[:2]
    s.click(0.5 * W, 0.45 * H)
    s.wait_for("the room scene for watching", w.shows_other_than("title", refs))
    s.wait_settled("the room scene for watching")
    player = subprocess.Popen([cli, "play", "--server", game_port, "--kind", "Dull", "--table", str(table),
                               "--user", "watched", "--nick", "Wen", "--think-ms", "1500",
                               "--keep-alive", "1", "--timeout", "600"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=w.end_with_parent)
    # Someone seated at a table that does not play: a tap on him shows who he is.
    resting = subprocess.Popen([cli, "login", "--server", game_port, "--user", "resting", "--nick", "Ida",
                                "--sit", f"{resting_table}:1", "--stay", "600", "--keep-alive", "1"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=w.end_with_parent)
    try:
        s.wait_changed("the resting player in the room", empty_room, region=(*seat_point(resting_table, 1), 12))
        room = s.capture()
        s.click(*seat_point(resting_table, 1))
        s.wait_changed("the resting player's information", room, region=(0.5 * W, 0.5 * H, 40))
        s.keep("resting-player")
        # Only an OK to close it: Return brings the room back, no table opens.
        s.xdo("key", "Return")
        middle = (0.5 * W, 0.5 * H, 40)
        s.wait_for("the room again after the information",
                   w.Check(lambda p: w.distance(p.patch(*middle), room.patch(*middle)) < 1,
                           lambda p: "the middle of the window is not the room's"))
        sat = log.wait("the watched player's seat", r"user (\d+) sat at table %d seat 1" % table)
        log.wait("the watched game's start", r"game starts\" room=\d+ table=%d " % table)
        for seat in (1, 2):
            s.wait_changed(f"the player at seat {seat} of table {table} in the room", empty_room,
                           region=(*seat_point(table, seat), 12))
        room = s.keep("room-with-the-watched-game")
        s.click(*seat_point(table, 1))
        s.wait_changed("the question to watch", room, region=(0.5 * W, 0.5 * H, 40))
        s.keep("watch-question")
        s.xdo("key", "Return")
        looks = {}
        s.wait_for("the watched board as it stands", board_check(log, table, looks), timeout=3 * w.WAIT)
        s.keep("watching")
        # Both clients were quiet for longer than the server's limit at times (the resting one
        # all along): their keep-alive kept them.
        gone = re.search(r"user disconnected\" user=%s\b" % sat.group(1), log.text())
        if gone or player.poll() is not None:
            raise w.Failure("the watched player lost its connection to the server during the game")
        if resting.poll() is not None:
            raise w.Failure("the resting player lost its connection to the server")
    finally:
        for p in (player, resting):
            p.kill()
            p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--cli", required=True)
    ap.add_argument("--resources", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if not w.prepare(args.out):
        return SKIP
    with tempfile.TemporaryDirectory(prefix="stern-online-") as work:
        server, ports, log = start_server(args.server, work)
        # The program, pointed at this server's list host for the run.
        wrapper = os.path.join(work, "sternhalma")
        with open(wrapper, "w") as f:
            f.write("#!/bin/sh\nexec '%s' --list-url 'http://%s/games/vantrell.txt' --keep-alive 1 \"$@\"\n"
                    % (args.binary, ports["list"]))
        os.chmod(wrapper, 0o755)
        session_args = argparse.Namespace(binary=wrapper, resources=args.resources, out=args.out)
        s = w.Session(session_args, work)
        try:
            s.start_display()
            s.start_app()
            empty_room = play(s, log, args.resources)
            watch(s, log, args.cli, ports["game"], empty_room)
        except w.Failure as e:
            shutil.copy(log.path, os.path.join(args.out, "server.log"))
            print(f"FAILED: {e} (screenshots, the program's and the server's logs in {args.out})", file=sys.stderr)
            return 1
        finally:
            s.stop()
            server.terminate()
            server.wait()
        shutil.copy(log.path, os.path.join(args.out, "server.log"))
    print(f"passed; screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
