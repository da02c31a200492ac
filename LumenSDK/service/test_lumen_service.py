#!/usr/bin/env python3
"""The local test service's own behaviour, on the service itself: its sign-in pages sign in only
from a posted form, its record of requests holds no secret, the player's record is one player's,
and a service started again on its port is the same service to a client that kept its address."""

import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "lumen_service.py")
sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, HERE)
import lumen_service  # noqa: E402

START_SECONDS = 60
CREDENTIALS = {"app_id": "test-app-17", "secret_key": "Test-Secret-Key", "signing_strings": ["elevenchars", "sixchr"],
               "twitter_consumer_key": "TwitterTestConsumerKey", "twitter_consumer_secret": "TwitterTestConsumerSecret",
               "facebook_app_id": "100000000042"}
PASSWORD = lumen_service.SIGN_IN_PASSWORD
# The query of the Facebook log-in page the client opens.
LOG_IN = "/dialog/oauth?" + urllib.parse.urlencode({
    "client_id": "100000000042", "response_type": "token", "scope": "publish_stream,offline_access",
    "redirect_uri": "https://127.0.0.1/connect/login_success.html"})


class Service:
    """The service started in folder with credentials (on port, when given) until stopped."""

    def __init__(self, folder, credentials=CREDENTIALS, port=None):
        self.work = os.path.join(folder, "work")
        credentials_file = os.path.join(folder, "credentials.json")
        with open(credentials_file, "w") as out:
            json.dump(credentials, out)
        ready = os.path.join(self.work, "service.json")
        if os.path.exists(ready):
            os.remove(ready)  # a run before this one's
        options = ["--port", str(port)] if port else []
        self.process = subprocess.Popen([sys.executable, SERVICE, *options, self.work, credentials_file])
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(ready):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise AssertionError("the service did not start")
            time.sleep(0.02)
        with open(ready) as f:
            info = json.load(f)
        self.port, self.ca_file = info["port"], info["ca_file"]
        self.checker = lumen_service.Checker(credentials)

    def stop(self):
        self.process.terminate()
        self.process.wait()

    def request(self, method, path, body=None, headers=None, port=None):
        """The answer to a request: (status, headers, body text)."""
        context = ssl.create_default_context(cafile=self.ca_file)
        connection = http.client.HTTPSConnection("127.0.0.1", port or self.port, context=context, timeout=60)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            answer = connection.getresponse()
            return answer.status, answer.headers, answer.read().decode("utf-8", "replace")
        finally:
            connection.close()

    def post_form(self, path, fields, headers=None):
        return self.request("POST", path, urllib.parse.urlencode(fields),
                            dict({"Content-Type": "application/x-www-form-urlencoded"}, **(headers or {})))

    def client_headers(self, udid="device-1"):
        """The headers the client sends to the service, signed with its credentials."""
        return {"x-lumen-appid": self.checker.app_id, "x-lumen-udid": udid, "x-lumen-uname": "quill",
                "x-lumen-secret": self.checker.signature(udid), "x-lumen-appversion": "1.0000",
                "x-lumen-lumenversion": lumen_service.LUMEN_VERSION}

    def records(self):
        with open(os.path.join(self.work, "requests.jsonl")) as f:
            return [json.loads(line) for line in f]

    def record_text(self):
        with open(os.path.join(self.work, "requests.jsonl")) as f:
            return f.read()


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lumen-service-")
        self.addCleanup(shutil.rmtree, self.folder)

    def start(self, **options):
        service = Service(self.folder, **options)
        self.addCleanup(service.stop)
        return service


class SignInTest(ServiceTest):
    def setUp(self):
        super().setUp()
        self.service = self.start()

    def facebook_linked(self):
        status, _, body = self.service.request("GET", "/plain/user_info")
        self.assertEqual(status, 200)
        return json.loads(body)["data"]["facebookuser"]

    def test_only_a_posted_form_signs_in_to_facebook(self):
        fields = {"username": "Moss", "password": PASSWORD}
        cases = [("GET", "fields in the query", fields, {}),
                 ("POST", "a wrong password", {}, {"username": "Moss", "password": "wrong"}),
                 ("POST", "the fields in the query", fields, {}),
                 ("POST", "the form", {}, fields)]
        for method, what, in_query, in_form in cases:
            with self.subTest(method + " with " + what):
                path = LOG_IN + ("&" + urllib.parse.urlencode(in_query) if in_query else "")
                if method == "GET":
                    status, headers, page = self.service.request("GET", path)
                else:
                    status, headers, page = self.service.post_form(path, in_form)
                self.assertEqual(status, 200)
                signs_in = what == "the form"
                self.assertEqual("#access_token=" in page, signs_in, page)
                self.assertEqual(headers.get("Set-Cookie") is not None, signs_in)
                self.assertEqual(self.facebook_linked(), signs_in)
                if not signs_in:
                    self.assertIn("<form", page)
                    self.assertEqual("Wrong name or password" in page, bool(in_form), page)

    def test_only_a_posted_form_is_shown_the_twitter_pin(self):
        authorize = "/oauth/authorize?oauth_token=request-1-token"
        fields = {"username": "quill", "password": PASSWORD}
        _, _, asked = self.service.request("GET", authorize + "&" + urllib.parse.urlencode(fields))
        self.assertNotIn(lumen_service.TwitterService.PIN, asked)
        self.assertIn("<form", asked)
        self.assertNotIn("Wrong name or password", asked)
        _, _, signed_in = self.service.post_form(authorize, fields)
        self.assertIn(lumen_service.TwitterService.PIN, signed_in)

    def test_the_session_log_in_is_posted(self):
        status, headers, _ = self.service.request("GET", "/plain/j_spring_security_check")
        self.assertEqual((status, headers.get("Set-Cookie")), (405, None))
        status, headers, _ = self.service.post_form("/plain/j_spring_security_check", {"j_username": "quill"})
        self.assertEqual(status, 200)
        self.assertIn("LUMENSESSION=", headers.get("Set-Cookie", ""))

    def test_the_password_is_the_credentials_own(self):
        self.service.stop()
        self.service = self.start(credentials=dict(CREDENTIALS, sign_in_password="another-one"))
        for password, signs_in in ((PASSWORD, False), ("another-one", True)):
            with self.subTest(password):
                _, _, page = self.service.post_form(LOG_IN, {"username": "Moss", "password": password})
                self.assertEqual("#access_token=" in page, signs_in, page)


class RecordTest(ServiceTest):
    # Secrets the requests below carry, each where a client or a player puts one.
    SECRETS = ("Pass-Word-1", "fb-token-2", "session-3", "secret-4", "pin-5", "sig-6", "tw-token-7", "tw-secret-8",
               "nested-9", "verifier-10")

    def test_no_secret_is_written_and_the_rest_is_kept(self):
        service = self.start()
        client = service.client_headers()
        service.request("GET", LOG_IN + "&username=Moss&password=Pass-Word-1")
        service.post_form(LOG_IN, {"username": "Moss", "password": "Pass-Word-1"})
        service.request("GET", "/me", headers={"Authorization": "OAuth fb-token-2"})
        service.request("POST", "/plain/echo", json.dumps({"name": "Fenn", "form": {"pinCode": "pin-5"},
                                                           "list": [{"password": "nested-9"}]}),
                        {"Cookie": "LUMENSESSION=session-3; other=session-3", "Content-Type": "application/json"})
        service.post_form("/plain/j_spring_security_check", {"j_username": "quill", "j_password": "secret-4"})
        service.request("GET", "/lumen/achievement_obtained?achievementID=a1&value=1&sig=sig-6", headers=client)
        service.request("GET", "/lumen/twitter_settings.cuid?twitterToken=tw-token-7&twitterSecretToken=tw-secret-8",
                        headers=client)
        service.request("POST", "/oauth/access_token", headers={
            "Authorization": 'OAuth oauth_consumer_key="TwitterTestConsumerKey", oauth_nonce="n1", '
                             'oauth_signature="sig-6", oauth_signature_method="HMAC-SHA1", oauth_token="tw-token-7", '
                             'oauth_verifier="verifier-10"'})

        text = service.record_text()
        for secret in self.SECRETS:
            self.assertNotIn(secret, text)
        records = service.records()
        self.assertEqual([(r["method"], r["path"]) for r in records], [
            ("GET", "/dialog/oauth"), ("POST", "/dialog/oauth"), ("GET", "/me"), ("POST", "/plain/echo"),
            ("POST", "/plain/j_spring_security_check"), ("GET", "/lumen/achievement_obtained"),
            ("GET", "/lumen/twitter_settings.cuid"), ("POST", "/oauth/access_token")])
        logged_in, posted, me, echo, session, achievement, twitter, exchange = records
        # What the tests of the client read stays: names, the fields' order and the checks.
        self.assertTrue(logged_in["query"].endswith("&username=Moss&password=****"), logged_in["query"])
        self.assertEqual(posted["body"], "username=Moss&password=****")
        self.assertEqual(me["headers"]["authorization"], "OAuth ****")
        self.assertEqual(json.loads(echo["body"]),
                         {"name": "Fenn", "form": {"pinCode": "****"}, "list": [{"password": "****"}]})
        self.assertEqual(echo["headers"]["cookie"], "LUMENSESSION=****; other=****")
        self.assertEqual(session["body"], "j_username=quill&j_password=****")
        self.assertEqual(achievement["query"], "achievementID=a1&value=1&sig=****")
        self.assertEqual(achievement["check"], "wrong sig")
        self.assertEqual(achievement["headers"]["x-lumen-secret"], "****")
        self.assertEqual(achievement["headers"]["x-lumen-udid"], "device-1")
        self.assertEqual(twitter["query"], "twitterToken=****&twitterSecretToken=****")
        self.assertEqual(twitter["check"], "ok")
        self.assertEqual(exchange["headers"]["authorization"],
                         'OAuth oauth_consumer_key="TwitterTestConsumerKey", oauth_nonce="n1", '
                         'oauth_signature="****", oauth_signature_method="HMAC-SHA1", oauth_token="****", '
                         'oauth_verifier="****"')

    def test_a_body_without_secrets_is_kept_as_it_came(self):
        for body in ('{"k":  "v"}', "a=1&b=%20", "ab01ff", "\ufffd\ufffd binary", "", "[1, 2]", "password=&a=1",
                     '{"token": ""}'):
            with self.subTest(body):
                self.assertEqual(lumen_service.hidden_body(body), body)


class PlayersTest(unittest.TestCase):
    def test_the_record_is_of_one_player_when_the_player_changes_meanwhile(self):
        class SwitchingFacebook:
            """Facebook, asked about a token while another player takes over."""
            players = None

            def name_of(self, token):
                self.players.switch("Tarn")
                return "Quill on Facebook" if token == "quill-token" else None

        facebook = SwitchingFacebook()
        players = lumen_service.Players(facebook)
        facebook.players = players
        players.answer_terms("true")
        players.link_facebook("quill-token")
        record = players.record()
        self.assertEqual((record["lumenuser"], record["facebookuser"], record["termsAccepted"]),
                         (lumen_service.PLAYER_RECORD["lumenuser"], True, "true"))
        record = players.record()
        self.assertEqual((record["lumenuser"], record["facebookuser"]), ("Tarn", False))
        self.assertNotIn("termsAccepted", record)


class PortTest(ServiceTest):
    def test_a_service_started_again_on_its_port_takes_what_was_kept_for_it(self):
        first = self.start()
        report = "/lumen/achievement_obtained?value=7&sig=" + first.checker.signature("7")
        first.stop()
        second = self.start(port=first.port)
        self.assertEqual(second.port, first.port)
        status, _, _ = second.request("POST", report, "{}", second.client_headers())
        self.assertEqual(status, 200)
        self.assertEqual(second.records()[-1]["check"], "ok")

    def test_a_port_taken_by_another_program_gives_another(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            service = self.start(port=port)
            self.assertNotEqual(service.port, port)
            self.assertEqual(service.request("GET", "/network-test")[0], 200)

    def test_unreadable_credentials_are_said_to_be(self):
        credentials = os.path.join(self.folder, "credentials.json")
        for text, said in (("{not json", "Expecting"), ('{"app_id": "a"}', 'no text "secret_key"'),
                           ('{"app_id": "a", "secret_key": "k", "signing_strings": ["x"]}', "two texts")):
            with self.subTest(text):
                with open(credentials, "w") as out:
                    out.write(text)
                finished = subprocess.run([sys.executable, SERVICE, os.path.join(self.folder, "work"), credentials],
                                          capture_output=True, text=True, timeout=START_SECONDS)
                self.assertEqual(finished.returncode, 1)
                self.assertEqual(finished.stderr.count("\n"), 1, finished.stderr)
                self.assertIn("cannot read the credentials " + credentials, finished.stderr)
                self.assertIn(said, finished.stderr)


if __name__ == "__main__":
    unittest.main()
