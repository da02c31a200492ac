#!/usr/bin/env python3
"""Writes the sample's recorded sessions (the shell's --replay format) from the gestures below.

    make_replays.py [OUT_DIR]

OUT_DIR defaults to this script's folder. Gestures are given in the game's landscape points
(480 x 320, the origin top left); the shell's view is portrait 320 x 480, where the landscape
point (x, y) is (y, 480 - x). Frame numbers count the frames presented before a touch; headless and
replayed, every frame is 1/60 s. Each
file is written whole through a temporary file and a rename.
"""

import os
import sys
import tempfile

LANDSCAPE_WIDTH = 480

# Where the menus put things at 480 x 320 (gamelogic.lua's layouts).
TITLE_TAP = (240, 160)
LEVEL_CARDS = {1: (89, 147), 2: (240, 147), 3: (391, 147)}
RESUME_BUTTON = (240, 176)
PAUSE_BUTTON = (455, 20)
INTRO_BUTTON = (420, 201)


def view_point(point):
    x, y = point
    return y, LANDSCAPE_WIDTH - x


class Session:
    def __init__(self, description):
        self.description = description
        self.lines = []

    def touch(self, frame, phase, point):
        x, y = view_point(point)
        self.lines.append(f"{frame} {phase} 1 {x:g} {y:g}")

    def tap(self, frame, point):
        self.touch(frame, "began", point)
        self.touch(frame + 2, "ended", point)
        return self

    def drag(self, frame, start, end, frames):
        """Presses at start, moves in a straight line to end over frames frames and lets go."""
        self.touch(frame, "began", start)
        for step in range(1, frames + 1):
            x = start[0] + (end[0] - start[0]) * step / frames
            y = start[1] + (end[1] - start[1]) * step / frames
            self.touch(frame + step, "moved", (round(x), round(y)))
        self.touch(frame + frames + 1, "ended", end)
        return self

    def text(self, end_frame):
        comments = "".join(f"# {line}\n" for line in self.description.strip().splitlines())
        return "ve-touches 1\n" + comments + "\n".join(self.lines) + f"\nend {end_frame}\n"


# A throw: the drag that the launcher turns into the pebble's velocity (away from the drag).
def throw(session, frame, pull):
    start = (200, 200)
    return session.drag(frame, start, (start[0] - pull[0], start[1] - pull[1]), 8)


SESSIONS = {
    "meadow_demo.txt": (
        Session("""The sample's demo: a tap on the title opens the level select, a tap on the first
card opens the meadow level, and a drag back, down and to the left throws the pebble at the
hut, which falls. Written by make_replays.py.""").tap(10, TITLE_TAP).tap(20, LEVEL_CARDS[1]),
        lambda s: throw(s, 40, (55, -30)),
        200,
    ),
    "level1_win.txt": (
        Session("""The first level won: the first pebble breaks the hut's gem. Written by
make_replays.py.""").tap(10, TITLE_TAP).tap(20, LEVEL_CARDS[1]),
        lambda s: throw(s, 40, (55, -30)),
        300,
    ),
    "level1_lose.txt": (
        Session("""The first level lost: three pebbles thrown short, into the grass. Written by
make_replays.py.""").tap(10, TITLE_TAP).tap(20, LEVEL_CARDS[1]),
        lambda s: throw(throw(throw(s, 40, (20, -20)), 290, (20, -20)), 540, (20, -20)),
        760,
    ),
    "level2_then_level1.txt": (
        Session("""For the test of damaged levels: the second card, then the first, and the winning
throw of level1_win.txt. Written by make_replays.py.""").tap(10, TITLE_TAP).tap(20, LEVEL_CARDS[2])
        .tap(40, LEVEL_CARDS[1]),
        lambda s: throw(s, 60, (55, -30)),
        320,
    ),
    "intro.txt": (
        Session("""The title's INTRO button: the intro movie plays over the game, and the session ends
in the middle of it (the movie is 180 frames long). Written by make_replays.py.""").tap(10, INTRO_BUTTON),
        lambda s: s,
        100,
    ),
}


def write_whole(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".tmp-", dir=folder)
    try:
        with os.fdopen(fd, "w") as out:
            out.write(text)
            out.flush()
            os.fsync(out.fileno())
        os.chmod(temp, 0o644)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    out_dir = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, (session, gestures, end_frame) in SESSIONS.items():
        write_whole(os.path.join(out_dir, name), gestures(session).text(end_frame))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
