#!/usr/bin/env python3
"""scripts/check-nothing-left-running on stand-in commands: what a command leaves running is named
and ended, with what it starts as it ends, and fails the run, as what the check cannot see does; a
helper that ends once its parent is gone, and what others run beside it, are not counted; the
command's status and the signals sent to the check pass through.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "check-nothing-left-running")
WAIT_SECONDS = 300

# Starts a keeper in a session of its own, which starts a sleeper and waits; writes both their ids
# once both run, then ends.
KEEPER = "import signal, subprocess; print(subprocess.Popen(['sleep', '100000']).pid, flush=True); signal.pause()"
LEAVES_A_DAEMON = """
import subprocess, sys
keeper = subprocess.Popen([sys.executable, "-c", sys.argv[1]], start_new_session=True, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
print(keeper.pid, keeper.stdout.readline(), flush=True)
"""
# A keeper that answers SIGTERM by starting a sleeper, whose id it writes to the file named, and
# ending.
STARTS_AS_IT_ENDS = """import os, signal, subprocess
def start_and_end(*_):
    sleeper = subprocess.Popen(['sleep', '100000'])
    with open(%r, 'w') as started:
        started.write(str(sleeper.pid))
    os._exit(0)
signal.signal(signal.SIGTERM, start_and_end)
print('ready', flush=True)
signal.pause()"""
# The check, on a /proc that shows none of its children.
BLIND_CHECK = """
import sys
check = {"__name__": "check"}
exec(compile(open(sys.argv[1]).read(), sys.argv[1], "exec"), check)
check["processes"] = lambda: {}
del sys.argv[1]
check["main"]()
"""


def alive(pid):
    """Whether pid runs (a zombie does not)."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


def end_if_alive(*pids):
    for pid in pids:
        if alive(pid):
            os.kill(pid, signal.SIGKILL)


class CheckNothingLeftRunning(unittest.TestCase):
    def check(self, *command, wait="0"):
        return subprocess.run([CHECK, "--wait", wait, *command], capture_output=True, text=True,
                              timeout=WAIT_SECONDS)

    def test_what_the_command_left_running_is_named_and_ended(self):
        checked = self.check(sys.executable, "-c", LEAVES_A_DAEMON, KEEPER)
        keeper, sleeper = map(int, checked.stdout.split())
        self.addCleanup(end_if_alive, keeper, sleeper)  # where the check failed
        self.assertEqual(checked.returncode, 1, checked.stderr)
        self.assertIn("still running after %s ended" % sys.executable, checked.stderr)
        self.assertIn("\n  %d %s -c %s\n    %d sleep 100000\n" % (keeper, sys.executable, KEEPER, sleeper),
                      checked.stderr)
        self.assertFalse(alive(keeper))
        self.assertFalse(alive(sleeper))

    def test_what_a_leftover_starts_as_it_ends_is_ended_too(self):
        folder = tempfile.mkdtemp(prefix="check-nothing-left-running-")
        self.addCleanup(shutil.rmtree, folder)
        sleeper_id = os.path.join(folder, "sleeper")
        keeper_program = STARTS_AS_IT_ENDS % sleeper_id
        checked = self.check(sys.executable, "-c", LEAVES_A_DAEMON, keeper_program)
        keeper = int(checked.stdout.split()[0])
        with open(sleeper_id) as started:
            sleeper = int(started.read())
        self.addCleanup(end_if_alive, keeper, sleeper)  # where the check failed
        self.assertEqual(checked.returncode, 1, checked.stderr)
        self.assertIn("\n  %d %s -c %s\n" % (keeper, sys.executable, keeper_program), checked.stderr)
        self.assertRegex(checked.stderr, "started as they were ended, now ended:\n(  .*\n)*  %d " % sleeper)
        self.assertNotIn("cannot end", checked.stderr)
        self.assertFalse(alive(keeper))
        self.assertFalse(alive(sleeper))

    def test_children_that_the_check_cannot_see_fail_the_run_without_a_hang(self):
        checked = subprocess.run([sys.executable, "-c", BLIND_CHECK, CHECK, "--wait", "0", "sh", "-c",
                                  "sleep 100000 >/dev/null 2>&1 & echo $!"],
                                 capture_output=True, text=True, timeout=WAIT_SECONDS)
        self.addCleanup(end_if_alive, int(checked.stdout))
        self.assertEqual(checked.returncode, 1, checked.stderr)
        self.assertIn("cannot end what sh left: no scan of /proc shows it", checked.stderr)

    def test_a_helper_that_ends_after_its_parent_is_not_a_leftover(self):
        # cat ends at the end of its input, which its parent's end closes.
        checked = self.check("bash", "-c", "exec 3> >(exec cat >/dev/null)", wait="300")
        self.assertEqual(checked.returncode, 0, checked.stderr)
        self.assertEqual(checked.stderr, "")

    def test_what_others_run_meanwhile_is_not_counted(self):
        # The command ends when its input does; the test's own process starts while it runs.
        command = subprocess.Popen([CHECK, "--wait", "0", "cat"], stdin=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True)
        beside = subprocess.Popen(["sleep", "100000"])
        self.addCleanup(beside.wait)
        self.addCleanup(beside.kill)
        _, errors = command.communicate("", timeout=WAIT_SECONDS)
        self.assertEqual(command.returncode, 0, errors)
        self.assertTrue(alive(beside.pid))

    def test_the_commands_status_passes_through(self):
        for command, status in ((["sh", "-c", "exit 3"], 3), (["sh", "-c", "kill -KILL $$"], 128 + signal.SIGKILL),
                                (["/nonexistent/command"], 1)):
            with self.subTest(command):
                self.assertEqual(self.check(*command).returncode, status)

    def test_a_signal_to_the_check_reaches_the_command(self):
        waits = "import signal, sys; signal.signal(signal.SIGTERM, lambda *_: sys.exit(7)); " \
                "print('ready', flush=True); signal.pause()"
        checked = subprocess.Popen([CHECK, sys.executable, "-c", waits], stdout=subprocess.PIPE, text=True,
                                   start_new_session=True)
        self.addCleanup(checked.stdout.close)
        # Where the signal did not pass, the check and the command (in its process group) are ended.
        self.addCleanup(lambda: checked.poll() is None and os.killpg(checked.pid, signal.SIGKILL))
        self.assertEqual(checked.stdout.readline(), "ready\n")
        checked.send_signal(signal.SIGTERM)
        self.assertEqual(checked.wait(timeout=WAIT_SECONDS), 7)

    def test_bad_arguments_are_refused(self):
        for arguments in ([], ["--wait", "-1", "true"], ["--wait", "nan", "true"], ["--wait", "x", "true"]):
            with self.subTest(arguments):
                refused = subprocess.run([CHECK, *arguments], capture_output=True, text=True, timeout=WAIT_SECONDS)
                self.assertEqual(refused.returncode, 2, refused.stderr)


if __name__ == "__main__":
    unittest.main()
