#!/usr/bin/env python3
"""The game installed with `cmake --install BUILD --prefix PREFIX` into a prefix whose path needs
quoting: what lands where, a desktop entry that desktop-file-validate passes and that the launchers'
badge (application://ve-game.desktop) names, named after the bundle's display_name, with the icon
the build drew; and the installed game, started by its entry's Exec from elsewhere, runs headless
on the bundle and engine modules beside it for a few frames.

Usage: test_install.py BUILD_DIR WORK_DIR
"""
import os
import shutil
import struct
import subprocess
import sys
import unittest

BUILD, WORK = sys.argv[1:3] if len(sys.argv) == 3 else (None, None)
MODULES = ["libve-web-engine.so", "libve-movie-engine.so", "libve-address-book.so", "libve-http-engine.so",
           "libve-secret-service.so"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def entry_values(path):
    """The keys of a desktop entry's main group, as written (escapes not undone)."""
    values = {}
    with open(path, encoding="utf-8") as entry:
        for line in entry.read().splitlines()[1:]:
            key, _, value = line.partition("=")
            values[key] = value
    return values


def exec_arguments(value):
    r"""The arguments of a desktop entry's Exec value, its escapes undone as desktop entries have
    them: the string's escapes, then each argument's quoting ("..." with \\, \", \` and \$ escaped
    inside)."""
    text = value.replace("\\\\", "\\").replace("%%", "%")
    arguments, at = [], 0
    while at < len(text):
        if text[at] == " ":
            at += 1
            continue
        argument = ""
        if text[at] == '"':
            at += 1
            while text[at] != '"':
                if text[at] == "\\":
                    at += 1
                argument += text[at]
                at += 1
            at += 1
        else:
            while at < len(text) and text[at] != " ":
                argument += text[at]
                at += 1
        arguments.append(argument)
    return arguments


def display_name(settings):
    with open(settings, encoding="utf-8") as text:
        for line in text:
            if line.startswith("display_name = "):
                return line[len("display_name = "):].rstrip("\n")
    raise AssertionError(f"{settings} has no display_name")


class InstalledGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        cls.prefix = os.path.join(WORK, "a prefix's $HOME")
        installed = run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        assert installed.returncode == 0, installed.stdout + installed.stderr
        # The program's own folder, under the prefix's library folder.
        cls.game_dir = os.path.dirname(os.path.realpath(os.path.join(cls.prefix, "bin", "ve-game")))
        cls.entry = os.path.join(cls.prefix, "share", "applications", "ve-game.desktop")

    def test_the_program_its_modules_and_its_bundle_are_in_a_folder_of_their_own(self):
        for name in ["ve-game", "game-settings.properties", "data_iphone/scripts/gamelogic.lua"] + MODULES:
            path = os.path.join(self.game_dir, name)
            self.assertTrue(os.path.isfile(path) and not os.path.islink(path), path)
        self.assertTrue(os.access(os.path.join(self.game_dir, "ve-game"), os.X_OK))
        self.assertTrue(self.game_dir.startswith(os.path.realpath(self.prefix) + "/lib"), self.game_dir)
        self.assertEqual(os.path.basename(self.game_dir), "ve-game")
        # Relative, so that the prefix can move.
        self.assertFalse(os.path.isabs(os.readlink(os.path.join(self.prefix, "bin", "ve-game"))))

    def test_the_desktop_entry_is_valid_and_named_after_the_bundle(self):
        validated = run(["desktop-file-validate", self.entry])
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        values = entry_values(self.entry)
        self.assertEqual(values["Name"], display_name(os.path.join(self.game_dir, "game-settings.properties")))
        self.assertEqual(values["Icon"], "ve-game")
        icon = os.path.join(self.prefix, "share", "icons", "hicolor", "64x64", "apps", "ve-game.png")
        with open(icon, "rb") as png:
            header = png.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", header[16:24]), (64, 64))

    def test_the_installed_game_runs_from_its_entry(self):
        command = exec_arguments(entry_values(self.entry)["Exec"])
        self.assertEqual(command, [os.path.join(self.prefix, "bin", "ve-game")])
        user_data = os.path.join(WORK, "user data")
        screenshot = os.path.join(WORK, "installed.png")
        # From a folder far from the build, with no bundle given: the program finds its own.
        played = run(command + ["--headless", "--frames", "30", "--user-data", user_data,
                                "--screenshot", screenshot], cwd="/")
        self.assertEqual(played.returncode, 0, played.stderr)
        self.assertTrue(os.path.getsize(screenshot) > 0)
        self.assertTrue(os.path.isdir(os.path.join(user_data, "Documents")), played.stderr)


if __name__ == "__main__":
    if BUILD is None:
        print("usage: test_install.py BUILD_DIR WORK_DIR", file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=sys.argv[:1])
