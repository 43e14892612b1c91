#!/usr/bin/env python3
"""Plays the desktop game in a real (virtual) window, as a person would.

Starts Xvfb and the `sternhalma` binary on a fresh configuration folder, then
with xdotool: swipes through the first-run help pages and starts, goes from the
title to the set-up menu (music switched off and on from the drop-down panel
on the way), sets one human and one "Master", starts, plays the
human's first moves by clicking holes, opens pause, goes back to the set-up
menu and back to the title, switches music off and exits, and starts again to
find the title at once with music still off. Then it makes the window wider than
the phone and moves it: the phone screen is scaled into it with black bars at
the sides, a click on the local-game button at its new place opens the set-up
menu, and the next run opens at the same size and place. Last, a whole game of two computers
runs at full speed; its results panel's Replay button shows it again, and at its last move the
board is the game's final board hole by hole, also after a step back and forth. With --full-screen it runs a window
manager (openbox) and presses F11: the window fills the display with the phone
screen scaled in, and a second F11 brings the window back. A screenshot is taken at each step (kept in --out)
and checked against what that step must show: the program's own offscreen
rendering of the same screen (--screenshot --scene) with the same stored
preferences, and the generated pictures at their places.

Every wait is for a state of the window (a screen that matches, a process that
ended) and ends as soon as that state is there; its deadline is generous, so that
a loaded or slow machine only makes the test slower. When a wait runs out, the
message names the step and what the window showed, and that last screenshot is
kept beside the program's log in --out.

Exit status: 0 passed, 1 failed, 77 skipped (no Xvfb, xdotool or ImageMagick).
"""
import argparse
import ctypes
import glob
import os
import plistlib
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
WAIT = 60  # seconds: the deadline of a wait for a state
PR_SET_PDEATHSIG = 1
DEVICES = {"phone": (640, 960), "tall": (640, 1136), "tablet": (768, 1024)}
W, H = DEVICES["phone"]  # the design size of the device in use; the window shows it 1:1
DISPLAY_SIZE = (1400, 1400)


def use_device(device):
    global W, H
    W, H = DEVICES[device]


def copy_present(src, dst):
    """Copies a file unless it is gone: the program replaces its preferences through a
    temporary file, which can vanish between the folder listing and its copy."""
    try:
        shutil.copy2(src, dst)
    except FileNotFoundError:
        pass


class Failure(Exception):
    pass


def end_with_parent():
    """In a child before exec: the kernel ends it when this script ends, however it ends."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


# ---- pictures -------------------------------------------------------------


class Image:
    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def patch(self, cx, cy, r):
        """Pixels of a (2r+1)^2 square around a design point (y up)."""
        out = []
        px, py = int(round(cx)), int(round(self.height - cy))
        for y in range(py - r, py + r + 1):
            for x in range(px - r, px + r + 1):
                if 0 <= x < self.width and 0 <= y < self.height:
                    out.append(self.pixel(x, y))
        return out


def read_ppm(blob):
    # P6 <w> <h> <max>\n<data>, comments not used by ImageMagick's writer.
    parts, pos = [], 0
    while len(parts) < 4:
        while blob[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not blob[pos : pos + 1].isspace():
            pos += 1
        parts.append(blob[start:pos])
    if parts[0] != b"P6" or int(parts[3]) != 255:
        raise Failure("unexpected picture format")
    w, h = int(parts[1]), int(parts[2])
    data = blob[pos + 1 : pos + 1 + 3 * w * h]
    if len(data) != 3 * w * h:
        raise Failure("picture cut short")
    return Image(w, h, data)


def load_png(path):
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True, capture_output=True).stdout
    return read_ppm(ppm)


def distance(a, b):
    """Mean absolute difference per channel of two equally sized pictures or patches."""
    if isinstance(a, Image):
        if (a.width, a.height) != (b.width, b.height):
            raise Failure(f"sizes differ: {a.width}x{a.height} and {b.width}x{b.height}")
        return sum(abs(x - y) for x, y in zip(a.data, b.data)) / len(a.data)
    n = min(len(a), len(b))
    return sum(abs(p[c] - q[c]) for p, q in zip(a[:n], b[:n]) for c in range(3)) / (3 * n)


# ---- the board ------------------------------------------------------------

ROW_COUNTS = [1, 2, 3, 4, 13, 12, 11, 10, 9, 10, 11, 12, 13, 4, 3, 2, 1]


def hole_lattice():
    """Hole -> (row, col): rows 1..17 bottom up, doubled columns centred on 13."""
    out = []
    for row, n in enumerate(ROW_COUNTS, start=1):
        for k in range(n):
            out.append((row, 13 - (n - 1) + 2 * k))
    return out


LATTICE = hole_lattice()


def f32_trunc(v):
    return float(int(v))


def hole_design_point(hole, back_scale=5.0 / 9.0):
    """The centre of a hole in design space, with the board at rest (phone)."""
    row, col = LATTICE[hole]
    x = int(f32_trunc(col * 40.58) + 93 + 40.58 * 0.5)
    y = int(f32_trunc(row * 70.25) - 27 + 70.25 * 0.5)
    bx, by = 0.5 * W, 0.53 * H
    return bx + (x - 640) * back_scale, by + (y - 640) * back_scale


# ---- the window -----------------------------------------------------------


class Session:
    def __init__(self, args, work, device="phone", lang="en"):
        self.args, self.work = args, work
        self.device, self.lang = device, lang
        use_device(device)
        self.env = dict(os.environ)
        self.env.update(
            XDG_CONFIG_HOME=os.path.join(work, "config"),
            XDG_STATE_HOME=os.path.join(work, "state"),
            SDL_AUDIODRIVER="dummy",
            # The X server started here and no other: without a usable X display SDL would
            # go on to other video drivers and run without a window.
            SDL_VIDEODRIVER="x11",
            LANG="en_US.UTF-8",
        )
        self.env.pop("LC_ALL", None)
        # Under LeakSanitizer, leaks inside system libraries are not the program's.
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lsan.supp")
        lsan = self.env.get("LSAN_OPTIONS", "")
        self.env["LSAN_OPTIONS"] = (lsan + ":" if lsan else "") + "suppressions=" + supp
        self.xvfb = self.app = self.wm = None
        self.extra_args = []  # more arguments for the program
        self.window = None
        # Where the phone screen lies in the window: its scale and the letterbox offset.
        self.scale, self.offset = 1.0, (0.0, 0.0)
        self.shots = 0
        self.prefix = ""

    def start_display(self):
        # Xvfb picks a free display number itself and writes it to the pipe: several
        # test runs on one machine never meet. No key repeat: on a loaded machine a typed
        # key can stay down past the repeat delay and type itself twice. No reset: when the
        # program quits as the display's last client, Xvfb would reset the server, and the next
        # start arriving during the reset finds no display ("x11 not available").
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % DISPLAY_SIZE, "-nolisten", "tcp", "-r", "-noreset"],
            pass_fds=(w,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            preexec_fn=end_with_parent,
        )
        os.close(w)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([r], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                break
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            status = self.xvfb.poll()
            raise Failure("Xvfb gave no display number within %ds (%s)" % (
                WAIT, "still running" if status is None else f"ended with status {status}"))
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def start_window_manager(self):
        """Full screen is the window manager's to give: openbox, which knows the desktop's hints."""
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   preexec_fn=end_with_parent)
        # A window mapped while openbox is still taking the display over can stay unmapped: the
        # program starts once openbox has announced itself on the root window.
        deadline = time.monotonic() + WAIT
        while True:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                               text=True)
            if r.returncode == 0 and "window id" in r.stdout:
                return
            if self.wm.poll() is not None:
                raise Failure(f"openbox ended at start with status {self.wm.returncode}")
            if time.monotonic() >= deadline:
                raise Failure(f"openbox did not take the display within {WAIT}s")
            time.sleep(0.1)

    def start_app(self, size=None):
        log = open(os.path.join(self.args.out, "sternhalma.log"), "a")
        env = dict(self.env)
        # In a window the video, GL and D-Bus libraries SDL loads keep allocations
        # to the end (some from modules already unloaded, which no suppression can
        # name); memory errors still stop a sanitized build, and the program's own
        # leaks are the unit tests' to find.
        asan = env.get("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "detect_leaks=0"
        self.app = subprocess.Popen(
            [self.args.binary, "--device", self.device, "--lang", self.lang, *self.extra_args], env=env,
            stdout=log, stderr=log,
            preexec_fn=end_with_parent,
        )
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if self.app.poll() is not None:
                raise Failure(f"sternhalma ended at start with status {self.app.returncode}; {self.log_tail()}")
            found = self.xdo("search", "--onlyvisible", "--name", "Sternhalma", check=False)
            if found:
                self.window = found.split()[0]
                break
            time.sleep(0.2)
        if not self.window:
            raise Failure(f"no Sternhalma window within {WAIT}s; {self.display_state()}")
        geometry = self.xdo("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in geometry.split())
        self.origin = (int(values["X"]), int(values["Y"]))
        got = (int(values["WIDTH"]), int(values["HEIGHT"]))
        want = size or (W, H)
        if got != want:
            raise Failure(f"window is {got[0]}x{got[1]}, expected {want[0]}x{want[1]} for a {self.device}")
        self.fit(*got)

    def fit(self, width, height):
        """The phone screen's place in a window of this size: as large as fits, centred."""
        self.size = (width, height)
        self.scale = min(width / W, height / H)
        self.offset = ((width - W * self.scale) / 2, (height - H * self.scale) / 2)

    def log_tail(self):
        with open(os.path.join(self.args.out, "sternhalma.log"), errors="replace") as f:
            lines = f.read().splitlines()[-5:]
        return "its log ends: " + " | ".join(lines) if lines else "its log is empty"

    def display_state(self):
        """What the display shows, for a message: the program's state, the windows there
        are, and a screenshot of the whole screen kept in --out."""
        parts = ["sternhalma " + ("running" if self.app.poll() is None else f"ended with status {self.app.returncode}")]
        ids = self.xdo("search", "--name", ".", check=False).split()
        names = [self.xdo("getwindowname", i, check=False) for i in ids[:20]]
        parts.append(f"windows on {self.env.get('DISPLAY')}: {names}")
        path = os.path.join(self.args.out, f"{self.prefix}screen-at-failure.png")
        r = subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)
        parts.append(f"screen in {path}" if r.returncode == 0 else "no screenshot of the screen")
        parts.append(self.log_tail())
        return "; ".join(parts)

    def stop(self):
        for p in (self.app, self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(WAIT)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def xdo(self, *argv, check=True):
        r = subprocess.run(["xdotool", *argv], env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise Failure(f"xdotool {' '.join(argv)}: {r.stderr.strip()}")
        return r.stdout.strip() if r.returncode == 0 else ""

    def screen(self, x, y):
        """Screen pixel of a design point (y up)."""
        return (str(self.origin[0] + int(round(self.offset[0] + x * self.scale))),
                str(self.origin[1] + int(round(self.offset[1] + (H - y) * self.scale))))

    def click(self, x, y):
        self.alive()
        self.xdo("mousemove", *self.screen(x, y))
        self.xdo("mousedown", "1")
        time.sleep(0.05)
        self.xdo("mouseup", "1")

    def drag(self, x0, y0, x1, y1, steps=12):
        self.alive()
        self.xdo("mousemove", *self.screen(x0, y0))
        self.xdo("mousedown", "1")
        for i in range(1, steps + 1):
            t = i / steps
            self.xdo("mousemove", *self.screen(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t))
            time.sleep(0.02)
        self.xdo("mouseup", "1")

    def alive(self):
        if self.app.poll() is not None:
            raise Failure(f"sternhalma ended with status {self.app.returncode}")

    def capture(self):
        self.alive()
        path = os.path.join(self.work, "capture.png")
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True, capture_output=True)
        if self.scale == 1.0 and self.offset == (0.0, 0.0):
            return load_png(path)
        # The phone screen cut out of a larger window and brought to the design size, so that
        # every check of a screen holds as in a window of the phone's size.
        view = os.path.join(self.work, "view.png")
        box = "%dx%d+%d+%d" % (round(W * self.scale), round(H * self.scale), round(self.offset[0]), round(self.offset[1]))
        subprocess.run(["convert", path, "-crop", box, "+repage", "-resize", f"{W}x{H}!", view], check=True,
                       capture_output=True)
        self.window_picture = load_png(path)
        return load_png(view)

    def keep(self, name):
        """Takes and keeps a numbered screenshot of the window."""
        self.shots += 1
        path = os.path.join(self.args.out, f"{self.prefix}{self.shots:02d}-{name}.png")
        subprocess.run(["import", "-window", self.window, path], env=self.env, check=True, capture_output=True)
        return load_png(path)

    def reference(self, scene, after=1.0):
        """The program's own rendering of a screen, with the stored preferences of now."""
        path = os.path.join(self.args.out, f"{self.prefix}ref-{scene}.png")
        env = dict(self.env)
        env.pop("DISPLAY", None)
        env.pop("SDL_VIDEODRIVER", None)
        # A copy of the preferences: the screenshot run goes through start-up too, and
        # must not mark the first run as handled under the window's program.
        config = os.path.join(self.work, "config")
        snapshot = tempfile.mkdtemp(dir=self.work, prefix="ref-config-")
        if os.path.isdir(config):
            shutil.copytree(config, snapshot, dirs_exist_ok=True, copy_function=copy_present)
        env["XDG_CONFIG_HOME"] = snapshot
        # Without the game kept in progress: the title would offer it.
        env["XDG_STATE_HOME"] = tempfile.mkdtemp(dir=self.work, prefix="ref-state-")
        try:
            r = subprocess.run(
                [self.args.binary, "--screenshot", path, "--after", str(after), "--scene", scene, "--device",
                 self.device, "--lang", self.lang],
                env=env, capture_output=True, text=True, timeout=4 * WAIT,
            )
        except subprocess.TimeoutExpired:
            raise Failure(f"--screenshot --scene {scene} did not end within {4 * WAIT}s")
        if r.returncode != 0:
            raise Failure(f"--screenshot --scene {scene}: {r.stderr.strip()}")
        return load_png(path)

    def wait_for(self, what, test, timeout=WAIT, quiet=False):
        """Captures until `test(picture)` holds. On time-out the last capture is kept in
        --out and the message says what the test saw in it."""
        deadline = time.monotonic() + timeout
        last = None
        while True:
            last = self.capture()
            if test(last):
                return last
            if time.monotonic() >= deadline:
                break
            time.sleep(0.1)
        if quiet:
            raise Failure(f"timed out waiting for {what}")
        self.shots += 1
        name = "".join(c if c.isalnum() else "-" for c in what)
        path = os.path.join(self.args.out, f"{self.prefix}{self.shots:02d}-timed-out-{name}.png")
        shutil.copyfile(os.path.join(self.work, "capture.png"), path)
        seen = test.explain(last) if hasattr(test, "explain") else "the check did not hold"
        raise Failure(f"timed out after {timeout}s waiting for {what}: {seen}; last screenshot {path}")

    def wait_changed(self, what, before, region=None, settle=True):
        """Waits until the window differs from `before` (in `region`, a (x, y, r) patch) and,
        with `settle`, then holds still: the change a click or a swipe makes, with its
        animation over."""
        def part(p):
            return p.patch(*region) if region else p

        changed = Check(lambda p: distance(part(p), part(before)) > 2,
                        lambda p: f"differs from before by {distance(part(p), part(before)):.1f} (need > 2)")
        after = self.wait_for(what, changed)
        return self.wait_settled(what) if settle else after

    def wait_settled(self, what):
        """Waits until two captures a moment apart are the same picture."""
        previous = [self.capture()]

        def still(p):
            same = distance(p, previous[0]) < 0.5
            previous[0] = p
            return same

        return self.wait_for(f"{what} to hold still", Check(still, lambda p: "the window kept changing"))


# ---- the play ---------------------------------------------------------------


class Check:
    """A test of a screenshot that can also say what it saw when it does not hold."""

    def __init__(self, test, explain):
        self.test, self.explain = test, explain

    def __call__(self, picture):
        return self.test(picture)


def closest(picture, refs):
    return min(refs, key=lambda name: distance(picture, refs[name]))


def shows_scene(name, refs, limit=12.0):
    def test(picture):
        return closest(picture, refs) == name and distance(picture, refs[name]) < limit

    def explain(picture):
        seen = ", ".join(f"{n} {distance(picture, refs[n]):.1f}" for n in sorted(refs))
        return f"distance to each screen: {seen} (need {name} closest and below {limit})"

    return Check(test, explain)


def shows_other_than(name, refs, limit=12.0):
    scene = shows_scene(name, refs, limit)
    return Check(lambda p: not scene(p), lambda p: f"still {name}: " + scene.explain(p))


def picture_at(name, x, y, resources, limit=40.0):
    """The generated picture `name` is drawn centred at (x, y): compares its opaque middle.
    A centre between pixels may be drawn a pixel either way (SDL's software renderer cuts
    fractions off, GL blends them), so the best of the places a pixel around counts."""
    pic = load_png(os.path.join(resources, "all", name))
    r = max(2, min(pic.width, pic.height) // 6)
    want = pic.patch(pic.width / 2, pic.height / 2, r)

    def d(picture):
        return min(distance(picture.patch(x + dx, y + dy, r), want) for dx in (-1, 0, 1) for dy in (-1, 0, 1))

    def test(picture):
        return d(picture) < limit

    def explain(picture):
        return f"at ({x:.0f}, {y:.0f}) {d(picture):.1f} from {name} (need < {limit})"

    return Check(test, explain)


def patch_near(what, point, r, want, limit, closer=True):
    """The patch at `point` is within `limit` of `want` (closer) or further than it."""
    def d(p):
        return distance(p.patch(*point, r), want)

    return Check(lambda p: d(p) < limit if closer else d(p) > limit,
                 lambda p: f"{what}: patch distance {d(p):.1f} (need {'<' if closer else '>'} {limit})")


def dialog_button(index, title_lines=1, text_lines=1):
    """Centre of a two-button dialog's button (0 the first) as the overlay lays it out."""
    panel_w = round(min(W * 0.84, 600))
    margin, button_h, gap = 32, 72, 16
    panel_h = round(margin + 38 * title_lines + 16 + 31 * text_lines + margin + button_h + margin)
    bw = (panel_w - 2 * margin - gap) // 2
    x = round((W - panel_w) / 2) + margin + index * (bw + gap) + bw / 2
    y = round((H - panel_h) / 2) + margin + button_h / 2
    return x, y


def prepare(out, tools=()):
    """The start of every window test: False (the test is skipped) when a tool is missing;
    else an empty screenshot folder, and a stop from outside (a test driver's time-out) that
    still ends Xvfb and the program."""
    for tool in ("Xvfb", "xdotool", "import", "convert") + tuple(tools):
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed", file=sys.stderr)
            return False
    os.makedirs(out, exist_ok=True)
    for old in os.listdir(out):
        if old.endswith(".png") or old == "sternhalma.log":
            os.remove(os.path.join(out, old))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    return True


def through_help(s, refs, resources):
    """A first run: the help pages swiped through, and their start button to the title."""
    s.wait_for("the first help page", shows_scene("help", refs))
    s.keep("help-page-1")
    start = (0.5 * W, 0.18 * H)
    swipe_pages(s, (2, 3))
    s.wait_for("the start button of the last help page", picture_at("btnStart_EN.png", *start, resources))
    s.click(*start)
    s.wait_for("the title", shows_scene("title", refs))
    s.keep("title")


def swipe_pages(s, pages):
    """Swipes to each next help page and waits for it to show, standing still."""
    for page in pages:
        before = s.capture()
        s.drag(0.85 * W, 0.45 * H, 0.15 * W, 0.45 * H)
        s.wait_changed(f"help page {page}", before)
        s.keep(f"help-page-{page}")


def play(s, args):
    refs = {}
    resources = args.resources

    # First run on a phone: the help pages, then the title.
    refs["help"] = s.reference("help")
    refs["title"] = s.reference("title")
    through_help(s, refs, resources)

    # The drop-down panel: music off and on again, then closed.
    drop = (W - 0.64 * 80, H - 0.6 * 80)
    panel_top = drop[1] - 0.6 * 80
    music = (drop[0], panel_top - 400 + 0.85 * 400)
    s.click(*drop)
    s.wait_for("the drop-down panel", picture_at("btnMusic.png", *music, resources))
    s.keep("title-drop-down")
    plain = s.capture().patch(*music, 30)
    s.click(*music)
    s.wait_for("music crossed out", patch_near("the music button", music, 30, plain, 10, closer=False))
    s.keep("title-music-off")
    s.click(*music)
    s.wait_for("music back on", patch_near("the music button", music, 30, plain, 4))
    s.click(*drop)
    s.wait_for("the panel closed", shows_scene("title", refs, 6))

    # The set-up menu; the first run stored seats 0..5 as kinds 0..5.
    refs["menu"] = s.reference("menu")
    s.click(0.5 * W, 0.25 * H)
    s.wait_for("the set-up menu", shows_scene("menu", refs))
    s.keep("menu")
    board = (0.5 * W - 190, 0.74 * H - 185)  # the seat board's bottom-left corner
    seats = [(185, 65), (295, 130), (295, 250), (185, 320), (75, 250), (78, 130)]
    seat_at = [(board[0] + x, board[1] + y) for x, y in seats]
    # Human stays at seat 1; seat 4 Radical -> Master; the others -> None. Each tap waits
    # for the seat to change, so that no tap lands on a seat still busy with the last.
    taps = {1: 6, 2: 5, 3: 2, 4: 3, 5: 2}
    for seat, n in taps.items():
        for tap in range(n):
            before = s.capture()
            s.click(*seat_at[seat])
            s.wait_changed(f"seat {seat + 1} after tap {tap + 1}", before, (*seat_at[seat], 20), settle=False)
    want = {0: "btnHuman_EN.png", 3: "btnMaster_EN.png", 1: "btnNone_EN.png", 2: "btnNone_EN.png",
            4: "btnNone_EN.png", 5: "btnNone_EN.png"}
    for seat, name in want.items():
        s.wait_for(f"seat {seat + 1} showing {name}", picture_at(name, *seat_at[seat], resources))
    s.keep("menu-human-and-master")

    # Start: the game with the board. The seats are stored when the menu is left.
    s.click(0.7 * W, 0.09 * H)
    s.wait_for("the set-up menu to be left", shows_other_than("menu", refs))
    refs["game"] = s.reference("game", after=4)  # the seats are stored now: the same game, dropped
    ref_marble = refs["game"].patch(*hole_design_point(6), 6)
    ref_empty = refs["game"].patch(*hole_design_point(60), 6)
    if distance(ref_marble, ref_empty) < 20:
        raise Failure("a marble and an empty hole look alike in the reference game")

    def dropped(p):
        def near_marble(h):
            q = p.patch(*hole_design_point(h), 6)
            return distance(q, ref_marble) < distance(q, ref_empty)

        return shows_scene("game", refs, 20)(p) and near_marble(0) and near_marble(6) and near_marble(9) \
            and not near_marble(15)

    before = s.wait_for("the game with the marbles dropped", dropped)
    s.keep("game")
    # From here on the window's own pictures of a marble and of an empty hole.
    marble_at_rest = before.patch(*hole_design_point(6), 6)

    def marble(picture, hole):
        return distance(picture.patch(*hole_design_point(hole), 6), marble_at_rest) < 20

    # The computer player may still be thinking: the clicks are tried again until the
    # move shows, within a deadline long enough for a slow machine.
    for origin, target in ((6, 15), (7, 16)):
        deadline = time.monotonic() + 3 * WAIT
        moved = Check(lambda p: marble(p, target) and not marble(p, origin),
                      lambda p: f"marble at {origin}: {marble(p, origin)}, at {target}: {marble(p, target)}")
        done = False
        while not done:
            s.click(*hole_design_point(origin))
            s.click(*hole_design_point(target))
            try:
                s.wait_for(f"the move {origin}-{target}", moved, timeout=3, quiet=True)
                done = True
            except Failure:
                if time.monotonic() >= deadline:
                    s.wait_for(f"the human's move {origin}-{target}", moved, timeout=0)
        s.keep(f"game-moved-{origin}-{target}")

    # The hint: its button beside pause, and the H key on the person's turn outline
    # Expert's move (a marble of seat 1 and an empty hole), and nothing moves.
    s.wait_for("the hint button", picture_at("btnHint.png", 0.2 * W, 0.95 * H, resources))
    holes = range(len(LATTICE))

    def rings(p):
        # Four spots on the outline's circle (radius 33 of 80 at the board's scale).
        out = []
        for h in holes:
            x, y = hole_design_point(h)
            out.append([c for dx, dy in ((18, 0), (-18, 0), (0, 18), (0, -18)) for c in p.patch(x + dx, y + dy, 2)])
        return out

    deadline = time.monotonic() + 3 * WAIT
    while True:
        base = s.capture()
        base_rings, base_marbles = rings(base), [marble(base, h) for h in holes]

        def hinted(p):
            if [marble(p, h) for h in holes] != base_marbles:
                return None
            changed = [h for h, r in zip(holes, rings(p)) if distance(r, base_rings[h]) > 8]
            ok = len(changed) == 2 and sorted(base_marbles[h] for h in changed) == [False, True]
            return changed if ok else None

        s.xdo("key", "--window", s.window, "h")
        try:
            shown = s.wait_for("the hint outlined", Check(lambda p: hinted(p) is not None,
                                                          lambda p: f"outlined {hinted(p)}"), timeout=3, quiet=True)
            break
        except Failure:
            if time.monotonic() >= deadline:
                raise
    s.keep("game-hint")
    outlined = hinted(shown)
    time.sleep(2)
    if hinted(s.capture()) != outlined:
        raise Failure("the hint moved a marble or went away by itself")

    # Pause, then back to the set-up menu.
    game_before_pause = s.capture()
    s.click(0.08 * W, 0.95 * H)
    panel = (0.5 * W, 0.5 * H)
    menu_button = picture_at("btnMenu.png", panel[0] - 310 + 0.17 * 620, panel[1] - 200 + 0.75 * 400, resources)
    covered = patch_near("the board's middle", panel, 40, game_before_pause.patch(*panel, 40), 15, closer=False)
    s.wait_for("the pause panel", Check(lambda p: covered(p) and menu_button(p),
                                        lambda p: covered.explain(p) + "; " + menu_button.explain(p)))
    s.keep("pause")
    s.click(panel[0] - 310 + 0.17 * 620, panel[1] - 200 + 0.75 * 400)
    refs["menu"] = s.reference("menu")  # now with the human and the Master stored
    s.wait_for("the set-up menu again", shows_scene("menu", refs))
    s.keep("menu-again")
    for seat, name in want.items():
        if not picture_at(name, *seat_at[seat], resources)(s.capture()):
            raise Failure(f"the menu came back without {name} at seat {seat + 1}")

    # Back to the title.
    s.click(0.3 * W, 0.09 * H)
    s.wait_for("the title again", shows_scene("title", refs))
    s.keep("title-again")

    # Music off, then exit: the program ends by itself; the next run keeps the
    # preferences (no help pages any more, music still off).
    s.click(*drop)
    s.wait_for("the drop-down panel", picture_at("btnMusic.png", *music, resources))
    s.click(*music)
    s.wait_for("music crossed out", patch_near("the music button", music, 30, plain, 10, closer=False))
    crossed = s.wait_settled("music crossed out").patch(*music, 30)
    s.click(*drop)
    s.wait_for("the panel closed before exit", shows_scene("title", refs, 6))
    s.wait_settled("the title before exit")
    s.click(36, H - 36)
    try:
        status = s.app.wait(WAIT)
    except subprocess.TimeoutExpired:
        s.wait_for("the program's end after the exit button", Check(lambda p: False, lambda p: "still running"),
                   timeout=0)
    if status != 0:
        raise Failure(f"the program ended with status {status} after the exit button")
    s.window = None
    s.start_app()
    # The game left at the pause is kept: the title offers it ("Continue the last game?");
    # its second button drops it.
    s.wait_for("the offer to continue the last game", shows_other_than("title", refs))
    s.keep("next-run-continue-offer")
    s.click(*dialog_button(1))
    s.wait_for("the title on the next run", shows_scene("title", refs))
    if os.path.exists(os.path.join(s.work, "state", "sternhalma", "current-game.txt")):
        raise Failure("the game kept in progress is still there after the offer was declined")
    s.keep("next-run-title")
    s.click(*drop)
    s.wait_for("music still off on the next run", patch_near("the music button", music, 30, crossed, 4))
    s.keep("next-run-music-off")


def resize(s, args):
    """The window made wider than the phone and moved: the screen is scaled in with black bars,
    clicks land on the buttons at their new places, and the next run opens the same way."""
    refs = {"title": s.reference("title"), "menu": s.reference("menu")}
    drop = (W - 0.64 * 80, H - 0.6 * 80)
    s.click(*drop)
    s.wait_for("the panel closed", shows_scene("title", refs, 6))
    size, place = (1300, 1000), (100, 50)
    s.xdo("windowsize", s.window, str(size[0]), str(size[1]))
    s.xdo("windowmove", s.window, str(place[0]), str(place[1]))
    deadline = time.monotonic() + WAIT
    while True:
        geometry = dict(line.split("=", 1) for line in s.xdo("getwindowgeometry", "--shell", s.window).split())
        got = (int(geometry["WIDTH"]), int(geometry["HEIGHT"])), (int(geometry["X"]), int(geometry["Y"]))
        if got == (size, place):
            break
        if time.monotonic() >= deadline:
            raise Failure(f"the window is {got}, not {size} at {place} after xdotool")
        time.sleep(0.1)
    s.origin = place
    s.fit(*size)
    s.wait_for("the title scaled into the wider window", shows_scene("title", refs))
    bars = s.window_picture
    for x in (5, bars.width - 6):
        if distance(bars.patch(x, bars.height / 2, 4), [(0, 0, 0)] * 81) > 1:
            raise Failure(f"no black bar at x={x} of the wider window")
    s.keep("wider-window-title")
    s.click(0.5 * W, 0.25 * H)
    s.wait_for("the set-up menu from a click at the button's new place", shows_scene("menu", refs))
    s.keep("wider-window-menu")
    # SIGTERM is a quit for SDL: the program ends as from the window's close button.
    s.app.terminate()
    if s.app.wait(WAIT) != 0:
        raise Failure(f"the program ended with status {s.app.returncode} on SIGTERM")
    s.window = None
    s.start_app(size)
    if s.origin != place:
        raise Failure(f"the next run opened at {s.origin}, not at {place}")
    s.wait_for("the title in the kept window", shows_scene("title", refs))
    s.keep("next-run-wider-window")


HOMES = {1: range(0, 10), 4: range(111, 121)}


def board_after(record, count):
    """Seat numbers by hole after the first `count` moves of a record (its seats 1 and 4)."""
    board = [0] * len(LATTICE)
    for seat in record["seats"]:
        for h in HOMES[seat]:
            board[h] = seat
    for seat, frm, to in record["moves"][:count]:
        board[frm], board[to] = 0, seat
    return board


def read_record(path):
    record = {"seats": [], "moves": []}
    with open(path) as f:
        lines = f.read().splitlines()
    count = 0
    for i, line in enumerate(lines):
        words = line.split()
        if words[0] == "seat":
            record["seats"].append(int(words[1]))
        elif words[0] == "moves":
            count = int(words[1])
            record["moves"] = [tuple(int(w) for w in l.split()) for l in lines[i + 1:i + 1 + count]]
            break
    if len(record["moves"]) != count or sorted(record["seats"]) != [1, 4]:
        raise Failure(f"the kept game {path} is not a game of seats 1 and 4 with {count} moves")
    return record


def replay_game(s, args):
    """A whole game of two computers at full speed, replayed from its results panel: at the last
    move the board is the game's final board, hole by hole, and it stays so after a step back and
    forth."""
    resources = args.resources
    s.app.terminate()
    if s.app.wait(WAIT) != 0:
        raise Failure(f"the program ended with status {s.app.returncode} on SIGTERM")
    prefs_path = os.path.join(s.work, "config", "sternhalma", "preferences.xml")
    with open(prefs_path, "rb") as f:
        prefs = plistlib.load(f)
    for seat in range(6):
        prefs[f"set.player{seat}.move"] = {0: 1, 3: 2}.get(seat, -1)  # Dull against Jumper
    with open(prefs_path, "wb") as f:
        plistlib.dump(prefs, f)
    s.window = None
    s.extra_args = ["--scene", "game", "--speed", "20"]
    s.start_app(s.size)
    replay_button = (0.5 * W - 310 + 0.84 * 620, 0.5 * H - 400 + 0.105 * 800)
    s.wait_for("the results panel with its Replay button",
               picture_at("btnReplay_EN.png", *replay_button, resources), timeout=6 * WAIT)
    s.keep("game-over-replay-button")
    kept = glob.glob(os.path.join(s.work, "state", "sternhalma", "games", "*.txt"))
    if len(kept) != 1:
        raise Failure(f"one finished game should be kept, found {kept}")
    record = read_record(kept[0])
    total = len(record["moves"])

    s.click(*replay_button)
    s.wait_for("the replay", picture_at("btnReplayBack.png", 0.08 * W, 0.95 * H, resources))
    start = s.wait_settled("the replay at its start")
    s.keep("replay-start")
    # What a hole looks like: empty, and with a marble of each seat.
    looks = {"empty": start.patch(*hole_design_point(60), 6), 1: start.patch(*hole_design_point(6), 6),
             4: start.patch(*hole_design_point(114), 6)}

    def press(key):
        s.xdo("key", "--window", s.window, key)

    def showing(count):
        want = board_after(record, count)

        def seen(picture):
            # An empty hole with a seat's footprint looks like the origin of that seat's last move.
            here = dict(looks)
            for seat, origin, _ in reversed(record["moves"][:count]):
                if f"foot{seat}" not in here and want[origin] == 0:
                    here[f"foot{seat}"] = picture.patch(*hole_design_point(origin), 6)
            out = []
            for h in range(len(LATTICE)):
                patch = picture.patch(*hole_design_point(h), 6)
                name = min(here, key=lambda k: distance(patch, here[k]))
                out.append(name if isinstance(name, int) else 0)
            return out

        return Check(lambda p: seen(p) == want,
                     lambda p: f"holes differing from the board after {count} moves: "
                               f"{[h for h, (a, b) in enumerate(zip(seen(p), want)) if a != b]}")

    press("End")
    s.wait_for("the game's final board in the replay", showing(total))
    s.keep("replay-last-move")
    press("Left")
    s.wait_for("the board before the last move", showing(total - 1))
    press("Right")
    s.wait_for("the game's final board again", showing(total))
    s.keep("replay-last-move-again")
    # Back: the results panel as it was.
    s.click(0.08 * W, 0.95 * H)
    s.wait_for("the results panel after the replay", picture_at("btnReplay_EN.png", *replay_button, resources))


def full_screen(s, args):
    """F11 under a window manager: the window fills the display with the phone screen scaled in,
    and F11 again brings the window back."""
    refs = {"help": s.reference("help"), "title": s.reference("title")}
    s.wait_for("the first help page", shows_scene("help", refs))

    def await_geometry(what, want):
        deadline = time.monotonic() + WAIT
        while True:
            values = dict(line.split("=", 1) for line in s.xdo("getwindowgeometry", "--shell", s.window).split())
            got = (int(values["WIDTH"]), int(values["HEIGHT"]))
            if got == want:
                return (int(values["X"]), int(values["Y"]))
            if time.monotonic() >= deadline:
                raise Failure(f"{what}: the window is {got[0]}x{got[1]}, not {want[0]}x{want[1]}")
            time.sleep(0.1)

    # The window manager is there once it can activate the window (the desktop's hint for it).
    deadline = time.monotonic() + WAIT
    while subprocess.run(["xdotool", "windowactivate", "--sync", s.window], env=s.env,
                         capture_output=True).returncode != 0:
        if s.wm.poll() is not None or time.monotonic() >= deadline:
            raise Failure("openbox did not take the window")
        time.sleep(0.1)
    s.xdo("key", "--window", s.window, "F11")
    s.origin = await_geometry("full screen after F11", DISPLAY_SIZE)
    s.fit(*DISPLAY_SIZE)
    s.wait_for("the help page scaled to the full screen", shows_scene("help", refs))
    s.keep("full-screen")
    s.xdo("key", "--window", s.window, "F11")
    await_geometry("the window again after a second F11", (W, H))


def gallery(s):
    """Screenshots of every screen worth looking at, for one device and language."""
    s.prefix = f"{s.device}-{s.lang}-"
    refs = {"help": s.reference("help"), "title": s.reference("title")}
    if s.device != "tablet":
        s.wait_for("the first help page", shows_scene("help", refs))
        s.keep("help-page-1")
        swipe_pages(s, (2, 3))
        s.click(0.5 * W, 0.18 * H)
    s.wait_for("the title", shows_scene("title", refs))
    s.keep("title")
    drop = (W - 0.64 * 80, H - 0.6 * 80)
    before = s.capture()
    s.click(*drop)
    s.wait_changed("the drop-down panel", before)
    s.keep("title-drop-down")
    s.click(*drop)
    s.wait_for("the panel closed", shows_scene("title", refs, 6))
    refs["menu"] = s.reference("menu")
    s.click(0.5 * W, 0.25 * H)
    s.wait_for("the set-up menu", shows_scene("menu", refs))
    s.keep("menu")
    before = s.capture()
    s.click(0.7 * W, 0.09 * H)
    s.wait_changed("the game", before)
    s.keep("game")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--resources", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--gallery", action="store_true",
                    help="instead of the play, screenshots of every screen on each device in both languages")
    ap.add_argument("--full-screen", action="store_true",
                    help="instead of the play, F11 under a window manager (openbox)")
    args = ap.parse_args()
    if not prepare(args.out, ("openbox", "xprop") if args.full_screen else ()):
        return SKIP
    runs = [(d, l) for d in DEVICES for l in ("en", "cn")] if args.gallery else [("phone", "en")]
    for device, lang in runs:
        with tempfile.TemporaryDirectory(prefix="stern-e2e-") as work:
            s = Session(args, work, device, lang)
            try:
                s.start_display()
                if args.full_screen:
                    s.start_window_manager()
                s.start_app()
                if args.gallery:
                    gallery(s)
                elif args.full_screen:
                    full_screen(s, args)
                else:
                    play(s, args)
                    resize(s, args)
                    replay_game(s, args)
            except Failure as e:
                log = os.path.join(args.out, "sternhalma.log")
                print(f"FAILED ({device}, {lang}): {e} (screenshots and the program's log {log} in {args.out})",
                      file=sys.stderr)
                return 1
            finally:
                s.stop()
    print(f"passed; screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
