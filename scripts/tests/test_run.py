#!/usr/bin/env python3
"""scripts/run killed outright (kill -9): the game it started ends with it, and the next run removes
the service folder the killed run left behind.

The launcher runs in a copy of the repository's layout with stand-ins for what it starts: a build
that is up to date, a game that waits until it is told to end (or ends at once), and a service that
ends once its parent is gone, as the real one does.
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LAUNCHER = os.path.join(HERE, "..", "run")
WAIT_SECONDS = 120

GAME = """#!/bin/sh
# Notes its process id, then waits for SIGTERM (or ends at once when STUB_GAME_EXITS is set).
[ -n "${STUB_GAME_EXITS:-}" ] && exit 0
trap 'echo terminated >"$STUB_STATE/game.ended"; exit 0' TERM
echo $$ >"$STUB_STATE/game.pid.new" && mv "$STUB_STATE/game.pid.new" "$STUB_STATE/game.pid"
while :; do sleep 1 & wait $!; done
"""

SERVICE = """import os, sys, time
work = sys.argv[-2]
os.makedirs(work, exist_ok=True)
with open(os.path.join(work, "service.json"), "w") as out:
    out.write('{"port": 1}')
parent = os.getppid()
while os.getppid() == parent:
    time.sleep(0.05)
"""


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)


def wait_for(what, condition):
    deadline = time.monotonic() + WAIT_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            sys.exit("scripts/run test: gave up waiting for " + what)
        time.sleep(0.05)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


def service_folders(temporary):
    return sorted(name for name in os.listdir(temporary) if name.startswith("ve-game-service."))


def launcher_layout(scratch, game):
    """The repository's layout in scratch with scripts/run, a build that is up to date and game as
    its game; answers the launcher and the environment it runs in (a display; STUB_STATE and TMPDIR
    folders of scratch, which also holds the user data folders). The service is the caller's to put
    in root/LumenSDK/service."""
    root, state, temporary = (os.path.join(scratch, name) for name in ("root", "state", "tmp"))
    for folder in (state, temporary):
        os.makedirs(folder)
    os.makedirs(os.path.join(root, "scripts"))
    shutil.copy(LAUNCHER, os.path.join(root, "scripts", "run"))
    shutil.copy(os.path.join(HERE, "..", "configure-build"), os.path.join(root, "scripts", "configure-build"))
    write(os.path.join(root, "scripts", "setup-deps"), "#!/bin/sh\n", executable=True)
    write(os.path.join(root, "build", "CMakeCache.txt"), "")
    write(os.path.join(root, "build", "programs", "game", "ve-game"), game, executable=True)
    write(os.path.join(scratch, "bin", "cmake"), "#!/bin/sh\n", executable=True)
    environment = dict(os.environ, PATH=os.path.join(scratch, "bin") + os.pathsep + os.environ["PATH"],
                       TMPDIR=temporary, STUB_STATE=state, DISPLAY=":ve-test",
                       XDG_DATA_HOME=os.path.join(scratch, "data"))
    environment.pop("STUB_GAME_EXITS", None)
    return os.path.join(root, "scripts", "run"), environment


def main():
    scratch = tempfile.mkdtemp(prefix="run-killed-")
    launcher, environment = launcher_layout(scratch, GAME)
    state, temporary = environment["STUB_STATE"], environment["TMPDIR"]
    write(os.path.join(scratch, "root", "LumenSDK", "service", "lumen_service.py"), SERVICE)

    first = subprocess.Popen([launcher], env=environment, stdout=subprocess.DEVNULL)
    wait_for("the game to start", lambda: os.path.exists(os.path.join(state, "game.pid")))
    game = int(open(os.path.join(state, "game.pid")).read())
    try:
        check_killed_run(first, game, state, temporary, launcher, environment)
    finally:
        if alive(game):  # a launcher that failed leaves it running
            os.kill(game, signal.SIGTERM)
    shutil.rmtree(scratch)
    print("scripts/run: a killed launcher's game ended and its folder was removed by the next run")


def check_killed_run(first, game, state, temporary, launcher, environment):
    left = service_folders(temporary)
    if len(left) != 1:
        sys.exit("scripts/run test: expected one service folder, found %s" % left)
    first.send_signal(signal.SIGKILL)
    first.wait()
    wait_for("the game to end with its launcher", lambda: not alive(game))
    if not os.path.exists(os.path.join(state, "game.ended")):
        sys.exit("scripts/run test: the game did not get SIGTERM")
    if service_folders(temporary) != left:
        sys.exit("scripts/run test: the killed run's folder is not where it was left")

    environment["STUB_GAME_EXITS"] = "1"
    second = subprocess.run([launcher], env=environment, stdout=subprocess.DEVNULL, timeout=WAIT_SECONDS)
    if second.returncode != 0:
        sys.exit("scripts/run test: the second run failed with %d" % second.returncode)
    if service_folders(temporary):
        sys.exit("scripts/run test: service folders left behind: %s" % service_folders(temporary))


if __name__ == "__main__":
    main()
