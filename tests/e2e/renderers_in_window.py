#!/usr/bin/env python3
"""The desktop program in a real (virtual) window with each renderer.

For `--renderer software`, `--renderer accelerated` and no option: a fresh first run shows
the first help page as the program's own offscreen picture of it, the pages swipe on, and
the start button leads to the title; the program's log names the renderer it draws with.
Without the option the program reads the GL renderer string; under Xvfb that is always
Mesa's software rasteriser, so it must choose SDL's software renderer and say why.
Exits 77 when a tool is missing.
"""
import argparse
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import play_in_window as w  # noqa: E402  (the window session and the screen checks)

SKIP = 77
# The option given, and what the log must say.
RUNS = (
    (["--renderer", "software"], r"drawing with SDL's software renderer\n"),
    (["--renderer", "accelerated"], r"drawing with SDL's opengl renderer\n"),
    ([], r"drawing with SDL's software renderer; OpenGL here is .*, a software rasteriser\n"),
)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--resources", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    if not w.prepare(args.out):
        return SKIP
    log_path = os.path.join(args.out, "sternhalma.log")
    with tempfile.TemporaryDirectory(prefix="stern-renderers-") as work:
        s = w.Session(args, work)
        try:
            s.start_display()
            refs = {"help": s.reference("help"), "title": s.reference("title")}
            for extra, said in RUNS:
                name = " ".join(extra) or "no option"
                s.prefix = (extra[-1] if extra else "auto") + "-"
                # A first run each time: a configuration folder of its own.
                s.env["XDG_CONFIG_HOME"] = tempfile.mkdtemp(dir=work, prefix="config-")
                s.extra_args = extra
                start = os.path.getsize(log_path) if os.path.exists(log_path) else 0
                s.window = None
                s.start_app()
                w.through_help(s, refs, args.resources)
                with open(log_path, errors="replace") as f:
                    f.seek(start)
                    text = f.read()
                if not re.search(said, text):
                    raise w.Failure(f"with {name} the log does not say /{said.strip()}/; it says: {text.strip()}")
                s.app.terminate()
                s.app.wait(w.WAIT)
        except w.Failure as e:
            print(f"FAILED: {e} (screenshots and the program's log in {args.out})", file=sys.stderr)
            return 1
        finally:
            s.stop()
    print(f"passed; screenshots in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
