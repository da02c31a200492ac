#!/usr/bin/env python3
"""scripts/check-layers on three small layers built here: it passes calls downward and within a
layer, and a function that a layer and one above it both define; it fails, naming the call, when
a lower layer calls a function only an upper one defines.

Usage: test_check_layers.py CXX AR NM
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check-layers")

# Each layer: its objects' sources. The base calls within itself, across its two objects, and a
# function it defines again (as an inline function or template instance is defined in every layer
# that uses it, here a weak definition the middle has too); the middle calls the base; the top
# calls both.
SHARED = "__attribute__((weak)) int shared() { return 3; }\n"
LAYERS = {
    "base": {
        "inner.cpp": "int inner() { return 1; }\n" + SHARED,
        "base.cpp": "int inner();\nint shared();\nint base() { return inner() + shared(); }\n",
    },
    "middle": {"middle.cpp": SHARED + "int base();\nint middle() { return base() + shared(); }\n"},
    "top": {"top.cpp": "int base();\nint middle();\nint top() { return base() + middle(); }\n"},
}
UPWARD = "int middle();\nint base_calls_up() { return middle(); }\n"


def build(cxx, ar, folder, name, sources):
    objects = []
    for file_name, text in sources.items():
        source = os.path.join(folder, file_name)
        with open(source, "w") as out:
            out.write(text)
        objects.append(source + ".o")
        subprocess.run([cxx, "-O2", "-c", source, "-o", objects[-1]], check=True)
    archive = os.path.join(folder, f"lib{name}.a")
    subprocess.run([ar, "rcs", archive] + objects, check=True)
    return archive


def check(nm, archives):
    return subprocess.run([sys.executable, CHECK, "--nm", nm] + archives, capture_output=True, text=True)


def main():
    cxx, ar, nm = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        layered = [build(cxx, ar, folder, name, sources) for name, sources in LAYERS.items()]
        clean = check(nm, layered)
        if clean.returncode != 0:
            failures.append(f"layers calling down failed the check:\n{clean.stdout}{clean.stderr}")

        upward_base = dict(LAYERS["base"], **{"up.cpp": UPWARD})
        broken = [build(cxx, ar, folder, "base-up", upward_base)] + layered[1:]
        caught = check(nm, broken)
        if caught.returncode != 1 or "up.cpp.o] calls up to" not in caught.stdout or "middle()" not in caught.stdout:
            failures.append(f"a call from the base to the middle layer passed:\n{caught.stdout}{caught.stderr}")

        # The same libraries in the wrong order: every call the top made down is now upward.
        reversed_order = check(nm, list(reversed(layered)))
        if reversed_order.returncode != 1 or "base()" not in reversed_order.stdout:
            failures.append(f"layers given top first passed:\n{reversed_order.stdout}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
