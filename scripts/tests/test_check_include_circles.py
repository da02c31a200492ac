#!/usr/bin/env python3
"""scripts/check-include-circles on small folders written here: classes that use each other in one
direction pass; a circle of classes through their source files, one class split over two of them,
fails, naming each class in it and a file of each step.

Usage: test_check_include_circles.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check-include-circles")

# Game is split over two source files, each including its header first; Game uses Host and
# Service, Service uses Host and a helper header of its own folder.
CLEAN = {
    "include/Game.h": "#include <Host.h>\n",
    "include/Host.h": "",
    "include/Service.h": '#include "Host.h"\n',
    "source/Game.cpp": "#include <Game.h>\n\n#include <Host.h>\n#include <vector>\n",
    "source/GameParts.cpp": "#include <Game.h>\n#include <Service.h>\n",
    "source/Service.cpp": '#include <Service.h>\n#include "Helpers.h"\n',
    "source/Helpers.h": "#include <Host.h>\n",
}
# Service's source file now reaches back to Game, whose second source file uses Service.
CIRCLE = dict(CLEAN, **{"source/Service.cpp": "#include <Service.h>\n#include <Game.h>\n"})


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
    code, output = check(CIRCLE)
    expected = ["Game, Service:", "Game -> Service: source/GameParts.cpp", "Service -> Game: source/Service.cpp"]
    if code != 1 or any(line not in output for line in expected):
        failures.append(f"a circle through the source files passed or was not named:\n{output}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
