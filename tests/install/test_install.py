#!/usr/bin/env python3
"""The game installed with `cmake --install BUILD --prefix PREFIX` into a prefix whose path needs
quoting: what lands where, a desktop entry that desktop-file-validate passes and that the launchers'
badge (application://ve-game.desktop) names, named after the bundle's display_name, with the icon
the build drew and actions that keep the player's choice of notifications; and the installed game,
started by its entry's Exec from elsewhere, runs headless on the bundle and engine modules beside it
for a few frames. A prefix no desktop entry can name is refused before anything is installed; any
other gets an entry that GLib's launchers load.

Usage: test_install.py BUILD_DIR WORK_DIR DESKTOP_ENTRY_LOADS [TEST_CLASS]
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import unittest

BUILD, WORK, ENTRY_LOADS = sys.argv[1:4] if len(sys.argv) in (4, 5) else (None, None, None)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MODULES = ["libve-web-engine.so", "libve-movie-engine.so", "libve-address-book.so", "libve-http-engine.so",
           "libve-secret-service.so"]


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=300, **kwargs)


def install(prefix):
    """cmake --install into PREFIX (bytes), its messages' lines joined as CMake folds them."""
    installed = subprocess.run([b"cmake", b"--install", os.fsencode(BUILD), b"--prefix", prefix],
                               capture_output=True, timeout=300)
    installed.stderr = b" ".join(installed.stderr.split())
    return installed


def entry_groups(path):
    """The groups of a desktop entry by name, each with its keys as written (escapes not undone)."""
    groups, group = {}, None
    with open(path, encoding="utf-8") as entry:
        for line in entry.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                group = groups.setdefault(line[1:-1], {})
            elif line and group is not None:
                key, _, value = line.partition("=")
                group[key] = value
    return groups


def entry_values(path):
    """The keys of a desktop entry's main group, as written (escapes not undone)."""
    return entry_groups(path)["Desktop Entry"]


def user_settings(user_data):
    """The user's settings the program kept: key to value as stored, from UserDefaults.txt's lines
    of type letter, key and value between tabs."""
    settings = {}
    with open(os.path.join(user_data, "UserDefaults.txt"), encoding="utf-8") as text:
        for line in text.read().splitlines():
            _, key, value = line.split("\t")
            settings[key] = value
    return settings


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
        installed = install(os.fsencode(cls.prefix))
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

    def test_its_actions_keep_the_players_choice_of_notifications(self):
        groups = entry_groups(self.entry)
        # action: the settings "notifications" and "notificationsSound" it leaves
        expected = {"notifications-sound": ("1", "1"), "notifications-on": ("1", "0"),
                    "notifications-off": ("0", "0")}
        self.assertEqual(groups["Desktop Entry"]["Actions"], "".join(f"{action};" for action in expected))
        user_data = os.path.join(WORK, "notifications")
        for action, (on, sound) in expected.items():
            command = exec_arguments(groups[f"Desktop Action {action}"]["Exec"])
            self.assertEqual(command[0], os.path.join(self.prefix, "bin", "ve-game"), action)
            played = run(command + ["--headless", "--frames", "1", "--user-data", user_data], cwd="/")
            self.assertEqual(played.returncode, 0, played.stderr)
            settings = user_settings(user_data)
            self.assertEqual((settings["notifications"], settings["notificationsSound"]), (on, sound), action)
        # Kept: a run without the option leaves the last choice.
        played = run([os.path.join(self.prefix, "bin", "ve-game"), "--headless", "--frames", "1", "--user-data",
                      user_data], cwd="/")
        self.assertEqual(played.returncode, 0, played.stderr)
        self.assertEqual(user_settings(user_data)["notifications"], "0")

    def test_ending_the_installed_game_sets_one_reminder_and_says_it_once(self):
        # The sample's intro replay, played on past the movie's end (180 frames) before the game ends:
        # the game stops under the movie and goes on after it.
        with open(os.path.join(SOURCE, "sample", "replays", "intro.txt"), encoding="utf-8") as replay:
            touches = [line for line in replay.read().splitlines() if not line.startswith("end ")]
        intro_played = os.path.join(WORK, "intro-played-through.txt")
        with open(intro_played, "w", encoding="utf-8") as replay:
            replay.write("\n".join(touches + ["end 260"]) + "\n")
        # case: the game's options, and its lines on the reminder
        cases = {
            "it ends": (["--frames", "30"], ["reminder in 6 hours"]),
            "the intro played, then it ends": (["--replay", intro_played],
                                               ["reminder in 6 hours", "reminder cancelled", "reminder in 6 hours"]),
        }
        for case, (options, said) in cases.items():
            with self.subTest(case):
                user_data = os.path.join(WORK, "reminded", case)
                # In a window (the video driver the test runs with shows none).
                played = run([os.path.join(self.prefix, "bin", "ve-game"), "--user-data", user_data,
                              "--notifications", "on"] + options, cwd="/")
                self.assertEqual(played.returncode, 0, played.stderr)
                self.assertEqual([line for line in played.stdout.splitlines() if line.startswith("reminder")], said)
                with open(os.path.join(user_data, "LocalNotifications.json"), encoding="utf-8") as kept:
                    scheduled = json.load(kept)["notifications"]
                self.assertEqual([notification["userInfo"]["eventName"] for notification in scheduled],
                                 ["towersStandAgain"])


class OddPrefixes(unittest.TestCase):
    def test_an_entry_that_loads_wherever_the_install_succeeds(self):
        for name, expect_installed in [(b"tab\there", True), (b"new\nline", True), (b"back\\slash", False),
                                       (b"per%cent", False), (b"not \xff UTF-8", False)]:
            with self.subTest(prefix=name):
                prefix = os.path.join(os.fsencode(WORK), b"odd", name)
                installed = install(prefix)
                if not expect_installed:
                    self.assertNotEqual(installed.returncode, 0)
                    self.assertIn(b"Cannot install the game under", installed.stderr)
                    self.assertFalse(os.path.exists(prefix), "nothing is installed")
                    continue
                self.assertEqual(installed.returncode, 0, installed.stderr)
                entry = os.path.join(prefix, b"share", b"applications", b"ve-game.desktop")
                validated = run(["desktop-file-validate", entry])
                self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
                loaded = subprocess.run([ENTRY_LOADS, entry], capture_output=True, timeout=60)
                self.assertEqual(loaded.returncode, 0, loaded.stderr)
                self.assertEqual(loaded.stdout, os.path.join(prefix, b"bin", b"ve-game") + b"\n")
                shutil.rmtree(prefix)

    def test_an_install_of_what_is_not_built_installs_nothing(self):
        assert_refused_without(self, os.path.join(BUILD, "desktop", "ve-game.png"))


class HalfBuiltBundle(unittest.TestCase):
    """A bundle build stopped midway: data_iphone/ is there, some of its scripts or the client's
    theme are not, or its list of files. Run alone, as the game's other tests read these files."""

    def setUp(self):
        shutil.rmtree(WORK, ignore_errors=True)

    def test_an_install_of_a_half_built_bundle_installs_nothing_and_the_game_does_not_start(self):
        bundle = os.path.join(BUILD, "bundle")
        for part in ("data_iphone/scripts/gamelogic.lua", "plumbrook_003.lumentheme", "lumen.lumentheme"):
            with self.subTest(part=part):
                started = assert_refused_without(self, os.path.join(bundle, part), start_game=True)
                self.assertIn(f"ve-game: the game in {bundle} is half built (it has no {part}): ", started.stderr)
        assert_refused_without(self, os.path.join(bundle, "bundle-files.txt"))


def assert_refused_without(test, built, start_game=False):
    """An install while the file BUILT is missing fails, names it and leaves no prefix behind; with
    start_game, so does a start of the built game on the built bundle, which makes no user data folder.
    Answers that start's run."""
    kept = built + ".kept"
    os.rename(built, kept)
    try:
        prefix = os.path.join(WORK, "unbuilt")
        installed = install(os.fsencode(prefix))
        user_data = os.path.join(WORK, "user-data")
        game = os.path.join(BUILD, "programs", "game", "ve-game")
        started = run([game, "--headless", "--frames", "1", "--bundle", os.path.join(BUILD, "bundle"), "--user-data",
                       user_data]) if start_game else None
    finally:
        os.rename(kept, built)
    test.assertNotEqual(installed.returncode, 0)
    test.assertIn(os.fsencode(os.path.basename(built)) + b" is not built; nothing was installed", installed.stderr)
    test.assertFalse(os.path.exists(prefix))
    if started is not None:
        test.assertEqual(started.returncode, 1, started.stderr)
        test.assertFalse(os.path.exists(user_data))
    return started


if __name__ == "__main__":
    if BUILD is None:
        print("usage: test_install.py BUILD_DIR WORK_DIR DESKTOP_ENTRY_LOADS [TEST_CLASS]", file=sys.stderr)
        sys.exit(2)
    unittest.main(argv=sys.argv[:1] + sys.argv[4:5])
