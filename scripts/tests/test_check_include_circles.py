#!/usr/bin/env python3
"""scripts/check-include-circles on small folders written here: classes that use each other in one
direction pass; a circle of classes through their source files fails, naming each class in it and a
file of each step, also where a class is split over several sources and where a source file's first
include is another class's header.

Usage: test_check_include_circles.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check-include-circles")

# Game is split over three source files, the third of which includes Service's header before its
# own; Game uses Host and Service, Service uses Host and a helper header of its own folder, and
# files named otherwise belong to the class whose header they include first (Hosting.cpp is no file
# of Host's).
CLEAN = {
    "include/Game.h": "#include <Host.h>\n",
    "include/Host.h": "",
    "include/Service.h": '#include "Host.h"\n',
    "source/Game.cpp": "#include <Game.h>\n\n#include <Host.h>\n#include <vector>\n",
    "source/GameParts.cpp": "#include <Game.h>\n#include <Service.h>\n",
    "source/GameDrawing.cpp": "#include <Service.h>\n#include <Game.h>\n",
    "source/Service.cpp": '#include <Service.h>\n#include "Helpers.h"\n',
    "source/Queueing.cpp": "#include <Service.h>\n#include <Host.h>\n",
    "source/Hosting.cpp": "#include <Game.h>\n",
    "source/Helpers.h": "#include <Host.h>\n",
}
# (what changes, files, the lines the check must print)
CIRCLES = [
    ("Service's source file reaches back to Game, whose second source file uses Service",
     dict(CLEAN, **{"source/Service.cpp": "#include <Service.h>\n#include <Game.h>\n"}),
     ["Game, Service:", "Game -> Service: source/GameDrawing.cpp", "Service -> Game: source/Service.cpp"]),
    ("a second source file of Host, named after it, includes Game first",
     dict(CLEAN, **{"source/HostExtras.cpp": "#include <Game.h>\n#include <Host.h>\n"}),
     ["Game, Helpers, Host, Service:", "Host -> Game: source/HostExtras.cpp"]),
    ("Service's file named otherwise uses Game",
     dict(CLEAN, **{"source/Queueing.cpp": "#include <Service.h>\n#include <Game.h>\n"}),
     ["Game, Service:", "Service -> Game: source/Queueing.cpp"]),
]


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(text)
        folders = [os.path.join(root, "source"), os.path.join(root, "include")]
        answer = subprocess.run([sys.executable, CHECK] + folders, capture_output=True, text=True)
        return answer.returncode, answer.stdout.replace(root + os.sep, "")


def main():
    failures = []
    code, output = check(CLEAN)
    if code != 0:
        failures.append(f"classes without a circle failed the check:\n{output}")
    for what, files, expected in CIRCLES:
        code, output = check(files)
        if code != 1 or any(line not in output for line in expected):
            failures.append(f"a circle passed or was not named ({what}):\n{output}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
