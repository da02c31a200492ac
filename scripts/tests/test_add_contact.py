#!/usr/bin/env python3
"""scripts/add-contact on a session bus of its own, with a home of its own: the contact is in the
personal address book that the next session bus's Evolution Data Server serves, as the game reads
it; without a session bus it fails and says why; what cannot stand in the book is refused before
it is asked.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

ADD_CONTACT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "add-contact")
EXPORT = "/usr/libexec/evolution-data-server/addressbook-export"


class AddContact(unittest.TestCase):
    def setUp(self):
        home = tempfile.mkdtemp(prefix="add-contact-")
        self.addCleanup(shutil.rmtree, home)
        self.environment = {"PATH": os.environ["PATH"], "HOME": home, "XDG_DATA_HOME": home + "/data",
                            "XDG_CONFIG_HOME": home + "/config", "XDG_CACHE_HOME": home + "/cache",
                            "XDG_RUNTIME_DIR": home + "/runtime", "GSETTINGS_BACKEND": "memory"}
        os.makedirs(self.environment["XDG_RUNTIME_DIR"], mode=0o700)

    def run_on_a_bus(self, *command):
        return subprocess.run(["dbus-run-session", "--", *command], env=self.environment, capture_output=True,
                              text=True, timeout=300)

    def test_the_contact_is_in_the_book_on_the_next_bus(self):
        added = self.run_on_a_bus(ADD_CONTACT, "Moss Fern", "--phone", "+1 555 0100", "--email",
                                  "moss@example.org")
        self.assertEqual(added.returncode, 0, added.stderr)
        exported = self.run_on_a_bus(EXPORT)
        for line in ("FN:Moss Fern", "N:Fern;Moss;;;", "EMAIL:moss@example.org"):
            self.assertIn(line, exported.stdout.splitlines())
        self.assertIn(":+1 555 0100", exported.stdout)

    def test_without_a_session_bus_it_fails_saying_why(self):
        failed = subprocess.run([ADD_CONTACT, "Moss Fern"], env=self.environment, capture_output=True, text=True,
                                timeout=120)
        self.assertEqual(failed.returncode, 1)
        self.assertIn("the address book cannot be reached", failed.stderr)

    # Refused before the book is asked (there is no bus here, which would fail later and otherwise).
    def test_what_cannot_stand_in_the_book_is_refused(self):
        cases = (("a blank name", [" "], "the name is empty"),
                 ("an empty phone", ["Moss Fern", "--phone", ""], "an empty --phone"),
                 ("a blank phone", ["Moss Fern", "--phone", "+1 555 0100", "--phone", " "], "an empty --phone"),
                 ("an empty e-mail address", ["Moss Fern", "--email", ""], "an empty --email"),
                 ("a line break in the name", ["Moss\nFern"], "holds a line break"),
                 ("a line break at the name's end", ["Moss Fern\r"], "holds a line break"),
                 ("a line break in a phone", ["Moss Fern", "--phone", "+1 555\n0100"], "holds a line break"),
                 ("a line separator in an e-mail address", ["Moss Fern", "--email", "moss@example.org\u2028x"],
                  "holds a line break"),
                 ("a byte that is never UTF-8 in the name", [b"Moss \xffFern"], "b'Moss \\xffFern' is not UTF-8"),
                 ("a sequence cut short in a phone", ["Moss Fern", "--phone", b"+1 555 0100\xc3"],
                  "b'+1 555 0100\\xc3' is not UTF-8"),
                 ("an encoded surrogate in an e-mail address",
                  ["Moss Fern", "--email", b"moss@example.org\xed\xa0\x80"],
                  "b'moss@example.org\\xed\\xa0\\x80' is not UTF-8"))
        for case, arguments, reason in cases:
            with self.subTest(case):
                refused = subprocess.run([ADD_CONTACT, *arguments], env=self.environment, capture_output=True,
                                         text=True, timeout=120)
                self.assertEqual(refused.returncode, 2, refused.stderr)
                self.assertIn(reason, refused.stderr)


if __name__ == "__main__":
    unittest.main()
