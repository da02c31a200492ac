#!/usr/bin/env python3
"""scripts/check-conventions on small trees written here: code that keeps the rules passes, also
where a comment names what the rules forbid or a test throws what its layer may not; each line that
breaks a rule fails the check, named with its path and line.

Usage: test_check_conventions.py
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check-conventions")

CLEAN = {
    "host/include/host/Pager.h": (
        "#include <host/LifeToken.h>\n"
        "// Not a std::shared_ptr<char> of its own: a LifeToken.\n"
        "class Pager {\n  host::LifeToken m_lifeToken;\n  std::shared_ptr<void> m_object;\n"
        "  std::unique_ptr<char[]> m_buffer;\n};\n"
    ),
    "host/source/Pager.cpp": '#include <host/Log.h>\nvoid f() { host::log("x"); throw std::runtime_error("x"); }\n',
    "ve3d/source/gr/Texture.cpp": '#include <lang/Debug.h>\nvoid f() { lang::throwError(lang::Exception("x")); }\n',
    "ve3d/tests/TextureTest.cpp": 'void f() { throw std::runtime_error("a foreign exception"); }\n',
    "LumenSDK/Lumen/data/Store.cpp": '#include <host/SystemLog.h>\nvoid f() { throw std::invalid_argument("x"); }\n',
    "build/generated.cpp": "std::shared_ptr<char> m_token;\n",
}

# (what breaks a rule, file, its text, the line that breaks it)
BREACHES = [
    ("a life token by hand", "LumenSDK/Lumen/ui/Page.h", "class Page {\n  std::shared_ptr<char> m_alive;\n};\n", 2),
    ("a life token by hand in a test", "LumenSDK/tests/PageTest.cpp", "auto token = std::make_shared<char>();\n", 1),
    ("its watch", "source/Game.cpp", "void f() {\n  std::weak_ptr<const char> alive = m_token;\n}\n", 2),
    ("a flag made shared", "host/ui/source/View.cpp", "auto alive = std::make_shared<bool>(true);\n", 1),
    ("a std:: exception in the engine", "ve-core/source/io/File.cpp", "\n\nvoid f() { throw std::runtime_error(\"x\"); }\n", 3),
    ("a std:: exception's kind in the game", "include/Level.h", "class LevelError : public std::runtime_error {};\n", 1),
    ("an engine exception on the platform", "host/shell/source/Window.cpp", "void f() { throw lang::Exception(); }\n", 1),
    ("throwError in the client", "LumenSDK/Lumen/session/Session.cpp", "void f() { lang::throwError(e); }\n", 1),
    ("the platform's log in the client", "LumenSDK/Lumen/session/Login.cpp", 'void f() { host::log("x"); }\n', 1),
    ("the platform's log in the rating prompt", "external/Rating/Rating.cpp", "#include <host/Log.h>\n", 1),
    ("the engine's log on the platform", "host/source/Paths.cpp", 'void f() { lang::Debug::printf("x"); }\n', 1),
]


def check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = os.path.join(root, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(text)
        answer = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return answer.returncode, answer.stdout


def main():
    failures = []
    code, output = check(CLEAN)
    if code != 0:
        failures.append(f"code that keeps the rules failed the check:\n{output}")
    for what, name, text, line in BREACHES:
        code, output = check(dict(CLEAN, **{name: text}))
        lines = output.splitlines()
        if code != 1 or len(lines) != 1 or not lines[0].startswith(f"{name}:{line}: "):
            failures.append(f"{what} ({name}:{line}) passed or was not named alone:\n{output}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
