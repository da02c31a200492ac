#!/usr/bin/env python3
"""scripts/run gives the game the same local service in every run on one user data folder: the same
address and credentials, kept in the folder's LocalService/ (mode 0700, its files 0600), so that a
report the client kept in one run arrives in the next. Where another program holds the port, the
run says so in one line, the service listens on another port and the kept one stays.

The launcher runs in a copy of the repository's layout with the real service and a stand-in for the
game that plays the client: it keeps the settings it was given, sends the report an earlier run
queued (to the whole address it named, signed as it was then) and queues one of its own.
"""
import http.client
import json
import os
import shutil
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "..")
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "LumenSDK", "service"))
from test_run import WAIT_SECONDS, launcher_layout  # noqa: E402
import lumen_service  # noqa: E402

# The game: this file as the client (see client()).
GAME = '#!/bin/sh\nexec "%s" "%s" --client "$@"\n' % (sys.executable, os.path.abspath(__file__))


def client(arguments):
    """The stand-in game: keeps its settings as STUB_STATE/settings-N.json (N counts the runs),
    sends the report in STUB_STATE/queued, if any, noting the answer's status in sent-N, and queues
    a report of its own."""
    settings_file = arguments[arguments.index("--client-settings") + 1]
    with open(settings_file) as f:
        settings = json.load(f)
    state = os.environ["STUB_STATE"]
    run = len([name for name in os.listdir(state) if name.startswith("settings-")]) + 1
    shutil.copy(settings_file, os.path.join(state, "settings-%d.json" % run))
    checker = lumen_service.Checker(settings)
    queued = os.path.join(state, "queued")
    if os.path.exists(queued):
        with open(queued) as f:
            url = urllib.parse.urlsplit(f.read())
        context = ssl.create_default_context(cafile=settings["extra_ca_file"])
        connection = http.client.HTTPSConnection(url.hostname, url.port, context=context, timeout=WAIT_SECONDS)
        udid = "device-1"
        connection.request("POST", url.path + "?" + url.query, body="{}", headers={
            "x-lumen-appid": checker.app_id, "x-lumen-udid": udid, "x-lumen-uname": "quill",
            "x-lumen-secret": checker.signature(udid), "x-lumen-appversion": "1.0000",
            "x-lumen-lumenversion": lumen_service.LUMEN_VERSION})
        with open(os.path.join(state, "sent-%d" % run), "w") as out:
            out.write(str(connection.getresponse().status))
    with open(queued, "w") as out:
        out.write("https://%s/lumen/achievement_obtained?value=7&sig=%s" %
                  (settings["service_host"], checker.signature("7")))


class RunServiceTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="run-service-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.launcher, self.environment = launcher_layout(self.scratch, GAME)
        self.state = self.environment["STUB_STATE"]
        service = os.path.join(self.scratch, "root", "LumenSDK")
        shutil.copytree(os.path.join(SOURCE, "LumenSDK", "service"), os.path.join(service, "service"),
                        ignore=shutil.ignore_patterns("test_*", "__pycache__"))
        os.makedirs(os.path.join(service, "theme"))
        shutil.copy(os.path.join(SOURCE, "LumenSDK", "theme", "palette.py"), os.path.join(service, "theme"))
        self.kept = os.path.join(self.environment["XDG_DATA_HOME"], "ve-game", "LocalService")

    def run_game(self):
        """A run of scripts/run; answers what it said on standard error and the settings it gave."""
        finished = subprocess.run([self.launcher], env=self.environment, capture_output=True, text=True,
                                  timeout=WAIT_SECONDS)
        self.assertEqual(finished.returncode, 0, finished.stderr)
        runs = len([name for name in os.listdir(self.state) if name.startswith("settings-")])
        with open(os.path.join(self.state, "settings-%d.json" % runs)) as f:
            return finished.stderr, json.load(f)

    def sent(self, run):
        with open(os.path.join(self.state, "sent-%d" % run)) as f:
            return f.read()

    def kept_port(self):
        with open(os.path.join(self.kept, "port")) as f:
            return int(f.read())

    def test_every_run_on_a_folder_has_the_same_service(self):
        said, first = self.run_game()
        self.assertEqual(said, "")
        said, second = self.run_game()
        self.assertEqual(said, "")
        for key in ("service_host", "app_id", "secret_key", "signing_strings", "twitter_consumer_secret"):
            self.assertEqual(first[key], second[key], key)
        self.assertEqual(first["service_host"], "127.0.0.1:%d" % self.kept_port())
        self.assertEqual(self.sent(2), "200")  # the first run's report, in the second
        self.assertEqual(stat.S_IMODE(os.stat(self.kept).st_mode), 0o700)
        for name in ("credentials.json", "port"):
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.kept, name)).st_mode), 0o600, name)

        # Another user data folder has a service of its own.
        os.remove(os.path.join(self.state, "queued"))
        self.environment["XDG_DATA_HOME"] = os.path.join(self.scratch, "other-data")
        _, elsewhere = self.run_game()
        self.assertNotEqual(elsewhere["secret_key"], first["secret_key"])

    def test_a_port_another_program_holds_is_said_and_stays_kept(self):
        _, first = self.run_game()
        os.remove(os.path.join(self.state, "queued"))  # it would go to the program that holds the port
        port = self.kept_port()
        with socket.socket() as holder:
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            holder.bind(("127.0.0.1", port))
            holder.listen()
            said, taken = self.run_game()
        self.assertEqual(said.count("\n"), 1, said)
        self.assertIn("port %d of the client's local service is taken by another program" % port, said)
        self.assertIn("never arrive", said)
        self.assertNotEqual(taken["service_host"], first["service_host"])
        self.assertEqual(self.kept_port(), port)
        os.remove(os.path.join(self.state, "queued"))  # to a port no one may listen on any more
        said, again = self.run_game()
        self.assertEqual((said, again["service_host"]), ("", first["service_host"]))


if __name__ == "__main__":
    if "--client" in sys.argv:
        client(sys.argv)
    else:
        unittest.main()
