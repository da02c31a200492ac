#!/usr/bin/env python3
"""The publisher's service as the client's tests see it, on 127.0.0.1 only.

At start it makes a throw-away CA and a server certificate for 127.0.0.1 and localhost (openssl),
and a self-signed certificate no one trusts; it listens on the port --port names, or a free one when
that is taken or none is named (HTTPS, trusted through the CA), and on a second free one (HTTPS, the
untrusted certificate), and writes
{"port", "untrusted_port", "ca_file"} to WORK/service.json once both listen, after the settings
that point a client at it, WORK/lumen-settings.json (the file the client reads, mode 0600: it holds
the credentials). WORK is made when missing. The service ends on SIGTERM or SIGINT, and when the
process that started it ends.

Every request under /lumen/ must carry the client's "x-lumen-" headers with the device secret the
credentials give; signed endpoints must carry the right "sig". A request that fails a check is
answered 403 with the reason. Every request is recorded as one JSON line in WORK/requests.jsonl
(method, host, path, query, headers, body, check), with no secret in it: the values of the
fields (of a query, a form or a JSON body) and headers whose names say they hold a password, secret,
token, PIN or signature, the cookies' values and the "Authorization" header's credentials are
written as "****" (see hidden_record).

Endpoints (all under /lumen/):
  page/NAME              a canned page description ("uidesc" envelope)
  user_info, achievement_data, leaderboard_data, achievement_obtained,
  leaderboard_score_obtained, challenge_result, post_app_install
                         signed endpoints, each answering a canned data envelope
  j_spring_security_check  the login form, posted: sets the cookie "LUMENSESSION" (a GET is answered
                         405)
  analytics, apns_device_token.apns, apns_off.apns
                         the session's own posts (the run's report, the push token on or off): 200
  echo                   answers the request's cookie header and body as JSON (200)
  status/CODE            answers CODE: 200 201 202 204 400 404 410 (any number), or "404-cut": a
                         404 whose body stops short of its length before the connection closes
  redirect?to=URL&code=N answers N (default 302) with Location URL (default "echo"); &header=NAME
                         sends URL under the header NAME instead of "Location"
  redirect-loop          redirects to itself
  hostile/NAME           a hostile server's answers (see HOSTILE), also on the plain-HTTP listener
  fetch/page/NAME?cache=WORDS  a page description titled NAME whose "cache" text is WORDS
  fetch/image/NAME       an image's bytes
  fetch/garbled/NAME     200 with a body that is no envelope
  fetch/flaky/NAME       a page description the first time, 500 after that
  fetch/gone             410; fetch/gone/NAME a page description
  fetch/empty/NAME       200 with an empty body
  challenge_start?challengeID=ID  410 with a page description (a challenge that has ended); for
                         OPEN_CHALLENGE 410 without one (the challenge starts)
  user_info, achievement_data, leaderboard_data  (the public readers' answers)
                         leaderboard_data answers the lists its flags ask for ("top=1" "top20",
                         "frds=1" "top20_friends", "rand=1" "top20_random", "curUser=1" "user"),
                         with "type" echoed in each entry's "username"; a gameConfigID of
                         "fail-CODE", "garbled", "malformed" or "cut" answers that failure (see
                         READER_FAILURES). user_info and achievement_data answer what
                         WORK/readers.json holds under their names: a data dictionary, or the
                         name of a failure; by default a canned record (user_info's of the
                         player who plays, see player_switched.cuid). A POST to user_info
                         answers the record with the posted goods and balances in it.
  game_center_leaderboards, game_center_achievements
                         the Game Center player's history ("gkleaderboard", "gkachievement"
                         envelopes); only for a request that names a Game Center player
  NAME.cuid              the sample pages the game opens the client's screens on (see
                         SAMPLE_PAGES): each tab's page of the phone's and the tablet's bars
                         ("splashtab.cuid" and "splash.cuid" welcome, "profiletab.cuid" is home,
                         "logout" the basic screens' page after signing out),
                         the pages fetched ahead, a leaderboard, a form that posts back to
                         "feedback_sent.cuid" (which answers with what was posted: the name and
                         whether a reply was asked for), a page whose link asks a Yes/No question,
                         and pages whose rows run the screens' flows: Facebook and Twitter
                         ("facebook_settings.cuid", "twitter_settings.cuid": signed in as the
                         player when the identity's token is one the service gave, named as typed
                         on the sign-in page; the Facebook identity is kept with the player who
                         played at the log-in, or whose page told of it, until "?logout=1" or
                         the player's sign-out (the page "logout"), and
                         the player's record says whether there is one; "twitter_pin.cuid" the
                         PIN form), the contacts form
                         (answered by "contacts_found.cuid" with each contact's picture and a
                         switch that chooses them for "contacts_invited.cuid"), the picture upload
                         ("picture_posted.cuid" keeps the posted picture and shows it, from
                         "posted_picture/N", with a switch that "picture_kept.cuid" answers), a
                         change of player ("someone_else.cuid" asks for a name, which
                         "player_switched.cuid" makes the player of the canned record, on a page
                         whose cache text is "switched_user", and asked again shows who plays;
                         "player.cuid" shows that record and
                         asks the client to read it anew, "update_user_data"), a text message
                         (its report, posted to "friends.cuid", is answered with whether it went),
                         a challenge, Game Center, the guest and basic screens, and links out (the
                         browser, the store, a redirect through the plain listener, a page that
                         does not exist)
  splash.cuid, splashtab.cuid, terms.cuid
                         the terms of service (TERMS): the welcome asks a player who has not
                         answered them yet to accept or decline them; "terms.cuid" shows them and
                         the player's answer, and "terms.cuid?termsAccepted=true" (or "false")
                         keeps the player's answer, which the player's record then carries as
                         "termsAccepted" ("true" or "false"; absent before an answer)
  profile.cuid, pulltab_second.cuid, pulltab_friends.cuid, game_NAME.cuid
                         the pull-in overlay's pages (PULL_TAB_PAGES): its first tab's page,
                         whose rows lead to the player's games (each to a page of its own) and
                         friends; "inbox.cuid" (among SAMPLE_PAGES) is its News tab's page
  The pages link to each other by whole URLs on the host the request named.
Game Center headers ("x-lumen-gcid", "x-lumen-gcalias", "x-lumen-gcsecret") come all three or not at
all, the secret signed over the player id and the device identifier.
Twitter's OAuth 1.0 endpoints, on any host (see TwitterService):
  /oauth/request_token, /oauth/access_token, /1/statuses/update.json
Facebook's log-in, dialogs, graph and REST requests, on any host (see FacebookService):
  /dialog/oauth, /dialog/stream.publish, /me, /method/auth.expireSession
Outside /lumen/, on any host and without any check:
  /network-test          a small fixed page (200, text/plain), the one the game's rating prompt
                         asks for to test the network when its build names no page of its own
The same endpoints under /plain/ answer without any check (for the HTTP layer's own tests), and
so do all of them on hosts other than 127.0.0.1 (redirect targets): there the record shows what
arrived.

A third listener speaks plain HTTP ("http_port" in service.json) for remote themes:
  theme/PATH             the file PATH of the THEME folder (404 when missing or outside it)
  cut/NAME               200 whose body stops short of its length before the connection closes
  redirect?to=URL        302 with Location URL (a POST is recorded with its body)
  offer                  the page the sample's redirect ends on (text/html)
  hostile/NAME           as on the HTTPS listeners

Usage: lumen_service.py [--port PORT] WORK CREDENTIALS.json [THEME]
CREDENTIALS.json: {"app_id", "secret_key", "signing_strings": [11 chars, 6 chars],
                   "twitter_consumer_key", "twitter_consumer_secret", "facebook_app_id",
                   "sign_in_password" (these four optional)}
The Facebook and Twitter sign-in pages take any user name with the password "sign_in_password"
(by default SIGN_IN_PASSWORD); only a form posted to them signs in.
"""

import argparse
import base64
import errno
import hashlib
import hmac
import html
import http.server
import json
import os
import re
import secrets
import signal
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "theme"))
from palette import ACCENT, INK, PANEL  # noqa: E402  the theme's colours

LUMEN_VERSION = "2.3 build 0241"

# The sign-in pages' password when the credentials name none; any user name goes with it.
SIGN_IN_PASSWORD = "quill-password"


def sign_in_password(credentials):
    return credentials.get("sign_in_password", SIGN_IN_PASSWORD)


def signed_in_name(form, password):
    """The user name a sign-in form was posted with, when its password is password; else None."""
    name = form.get("username")
    return name if name and form.get("password") == password else None


# The fixed page a network test asks for (see the endpoints above).
NETWORK_TEST_PATH = "/network-test"

# The signed endpoints and the query parameter that starts each one's signed text (None: nothing).
SIGNED = {
    "achievement_obtained": "value",
    "leaderboard_score_obtained": "value",
    "challenge_result": "result",
    "leaderboard_data": "gameConfigID",
    "user_info": None,
    "achievement_data": None,
    "post_app_install": "value",
}

DATA_TYPES = {
    "user_info": "playerdata",
    "achievement_data": "achievement",
    "leaderboard_data": "leaderboard",
}


def make_certificates(work):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    ca_key, ca_cert = os.path.join(work, "ca.key"), os.path.join(work, "ca.pem")
    key, csr, cert = (os.path.join(work, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(work, "server.ext")
    rogue_key, rogue_cert = os.path.join(work, "rogue.key"), os.path.join(work, "rogue.pem")
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=Lumen Test CA",
            "-keyout", ca_key, "-out", ca_cert)
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial", "-days", "2",
            "-extfile", ext, "-out", cert)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
            "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", rogue_key, "-out", rogue_cert)
    return ca_cert, (cert, key), (rogue_cert, rogue_key)


class Checker:
    def __init__(self, credentials):
        self.app_id = credentials["app_id"]
        self.secret_key = credentials["secret_key"]
        self.signing = "".join(credentials["signing_strings"])

    def signature(self, prefix):
        text = (prefix + self.app_id + self.secret_key + self.signing).lower()
        return hashlib.md5(text.encode("utf-8")).hexdigest().lower()

    def headers_problem(self, headers):
        def need(name):
            value = headers.get(name)
            if value is None:
                raise ValueError("missing " + name)
            return value

        if need("x-lumen-appid") != self.app_id:
            return "wrong x-lumen-appid"
        udid = need("x-lumen-udid")
        need("x-lumen-uname")
        if need("x-lumen-secret") != self.signature(udid):
            return "wrong x-lumen-secret"
        version = need("x-lumen-appversion")
        if len(version.split(".")[-1]) != 4:
            return "x-lumen-appversion not %4.4f"
        if need("x-lumen-lumenversion") != LUMEN_VERSION:
            return "wrong x-lumen-lumenversion"
        return game_center_headers_problem(self, headers)

    def signature_problem(self, endpoint, query):
        if endpoint not in SIGNED:
            return None
        sig = query.get("sig")
        if sig is None:
            return "missing sig"
        field = SIGNED[endpoint]
        prefix = query.get(field, "") if field else ""
        if sig != self.signature(prefix):
            return "wrong sig"
        return None


class TwitterService:
    """Twitter's token exchanges and status update with the PIN (out-of-band) flow. Every request
    must carry an "Authorization: OAuth ..." header whose HMAC-SHA1 signature (RFC 5849) is right for
    the URL the client named (https, its Host header, the path), the header's fields and any form
    fields of the body, under the consumer secret and the secret of the token it names; the
    timestamp must be within five minutes and the nonce new. A request that fails a check is
    answered 401 with the reason.
    The PIN is PIN; the verifier REFUSED_PIN is answered 401 with a token and secret all the same,
    and HALF_PIN 200 with a token but no secret (for the client's checks of the answers). The
    player's screen name is the user name typed on the sign-in page for the request token
    (SCREEN_NAME for a token no one signed in for)."""

    PATHS = ("/oauth/request_token", "/oauth/access_token", "/1/statuses/update.json")
    PIN = "7654321"
    # The sign-in page shows this user the PIN to type in.
    BY_HAND_USER = "pin-by-hand"
    REFUSED_PIN = "0000000"
    HALF_PIN = "1111111"
    USER_ID = "4242"
    SCREEN_NAME = "quill_tester"

    def __init__(self, credentials):
        self.consumer_key = credentials.get("twitter_consumer_key", "TwitterTestConsumerKey")
        self.consumer_secret = credentials.get("twitter_consumer_secret", "TwitterTestConsumerSecret")
        self.password = sign_in_password(credentials)
        self.request_tokens = {}  # token -> secret
        self.signed_in = {}  # request token -> the user name typed on the sign-in page
        self.access_tokens = {}  # token -> (secret, screen name)
        self.nonces = set()
        self.counter = 0
        self.lock = threading.Lock()

    @staticmethod
    def encode(text):
        return urllib.parse.quote(text, safe="-._~")

    @staticmethod
    def header_fields(header):
        if not header.startswith("OAuth "):
            raise ValueError("no OAuth authorization")
        fields = {}
        for item in header[len("OAuth "):].split(", "):
            name, quoted = item.split("=", 1)
            if len(quoted) < 2 or quoted[0] != '"' or quoted[-1] != '"':
                raise ValueError("malformed field " + name)
            fields[name] = urllib.parse.unquote(quoted[1:-1])
        return fields

    def signature_problem(self, method, url, fields, body_fields, token_secret):
        params = {k: v for k, v in fields.items() if k not in ("realm", "oauth_signature")}
        for name, value in body_fields.items():
            if params.setdefault(name, value) != value:
                return "form field " + name + " differs from the header"
        if params.get("oauth_consumer_key") != self.consumer_key:
            return "wrong consumer key"
        if params.get("oauth_signature_method") != "HMAC-SHA1" or params.get("oauth_version") != "1.0":
            return "wrong signature method or version"
        if abs(int(params.get("oauth_timestamp", "0")) - time.time()) > 300:
            return "stale timestamp"
        nonce = params.get("oauth_nonce", "")
        if not nonce or nonce in self.nonces:
            return "nonce missing or used before"
        self.nonces.add(nonce)
        joined = "&".join(f"{self.encode(k)}={self.encode(v)}" for k, v in sorted(params.items()))
        base = "&".join((method, self.encode(url), self.encode(joined)))
        key = self.encode(self.consumer_secret) + "&" + self.encode(token_secret)
        expected = base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()
        return None if hmac.compare_digest(expected, fields.get("oauth_signature", "")) else "wrong signature"

    def sign_in(self, request_token, name):
        """The player typed name on the sign-in page for request_token."""
        with self.lock:
            if request_token in self.request_tokens:
                self.signed_in[request_token] = name

    def name_of(self, token, secret):
        """The screen name of the player whose access token and secret these are; None for others."""
        with self.lock:
            secret_and_name = self.access_tokens.get(token)
            return secret_and_name[1] if secret_and_name and secret_and_name[0] == secret else None

    def token(self, kind):
        self.counter += 1
        return f"{kind}-{self.counter}-token", f"{kind}-{self.counter}-secret/+="

    def handle(self, method, host, path, headers, body):
        """Answers (code, body text, problem or None)."""
        with self.lock:
            try:
                fields = self.header_fields(headers.get("authorization", ""))
            except ValueError as error:
                return 401, str(error), str(error)
            url = "https://" + headers.get("host", host) + path
            token = fields.get("oauth_token", "")
            if path == "/oauth/request_token":
                problem = self.signature_problem(method, url, fields, {}, "")
                if problem is None and fields.get("oauth_callback") != "oob":
                    problem = "not the out-of-band flow"
                if problem:
                    return 401, problem, problem
                token, secret = self.token("request")
                self.request_tokens[token] = secret
                return 200, f"oauth_token={token}&oauth_token_secret={secret}&oauth_callback_confirmed=true", None
            if path == "/oauth/access_token":
                if token not in self.request_tokens:
                    return 401, "unknown request token", "unknown request token"
                problem = self.signature_problem(method, url, fields, {}, self.request_tokens[token])
                verifier = fields.get("oauth_verifier")
                if problem is None and verifier not in (self.PIN, self.REFUSED_PIN, self.HALF_PIN):
                    problem = "wrong PIN"
                if problem:
                    return 401, problem, problem
                del self.request_tokens[token]
                name = self.signed_in.pop(token, self.SCREEN_NAME)
                token, secret = self.token("access")
                if verifier == self.HALF_PIN:
                    return 200, f"oauth_token={token}", None
                self.access_tokens[token] = secret, name
                answer = (f"oauth_token={token}&oauth_token_secret={secret}&user_id={self.USER_ID}"
                          f"&screen_name={self.encode(name)}")
                return (401 if verifier == self.REFUSED_PIN else 200), answer, None
            if token not in self.access_tokens:
                return 401, "unknown access token", "unknown access token"
            form = dict(urllib.parse.parse_qsl(body.decode("utf-8"), keep_blank_values=True))
            problem = self.signature_problem(method, url, fields, form, self.access_tokens[token][0])
            if problem is None and method != "POST":
                problem = "not a POST"
            if problem:
                return 401, problem, problem
            return 200, json.dumps({"text": form.get("status", "")}), None


# The sign-in and dialog pages of the social networks' stand-ins, in the theme's colours, framed in
# its accent, so that a dialog stands out whole from the screens around it, whatever their colour.
# The top is kept clear for the close button the client's dialogs lay over the page's top right
# corner; fields, buttons and links stand apart, the links as buttons.
PAGE_STYLE = (
    "html{box-sizing:border-box;min-height:100%%;border:2px solid #%(accent)s}"
    "body{margin:0;padding:30px 14px 14px;background:#%(panel)s;color:#%(ink)s;"
    "font:16px 'Liberation Sans',sans-serif}"
    "h1{margin:0 0 12px;font-size:20px}p{margin:0 0 12px}"
    "input{display:block;box-sizing:border-box;width:200px;height:30px;margin:0 0 8px}"
    "input[type=submit]{width:auto;padding:0 16px}"
    "a{display:inline-block;margin:4px 12px 4px 0;padding:6px 16px;border-radius:4px;"
    "background:#%(accent)s;color:#%(ink)s;text-decoration:none}"
    ".field{display:flex;align-items:center;margin:0 0 8px}.field label{width:96px}.field input{margin:0}"
    ".wrong{font-weight:bold}"
    "input.shown{display:inline;height:auto;margin:0;padding:0;border:0;background:none;"
    "color:inherit;font:bold 16px monospace}"
) % {"panel": PANEL, "ink": INK, "accent": ACCENT}


def web_page(title, body, head=""):
    """A sign-in or dialog page: its title as its heading above body."""
    title = html.escape(title)
    return (f"<html><head><title>{title}</title>{head}<style>{PAGE_STYLE}</style></head>"
            f"<body><h1>{title}</h1>{body}</body></html>")


def sign_in_fields(answered):
    """A sign-in form's labelled fields for a user name and password; above them, when the form was
    answered without signing in, what was wrong."""
    field = '<div class="field"><label for="{0}">{1}</label><input id="{0}" name="{0}" type="{2}"></div>'
    said = ""
    if answered is not None:
        said = ("Wrong name or password. Please try again." if all(answered) else "Type your name and password.")
        said = f'<p class="wrong" role="alert">{said}</p>'
    return said + field.format("username", "Name", "text") + field.format("password", "Password", "password")


def answered_fields(fields):
    """The name and password a sign-in form was sent with, as (name, password); None when it was
    not sent."""
    if "username" not in fields and "password" not in fields:
        return None
    return fields.get("username", ""), fields.get("password", "")


def shown_text(text):
    """text as the page shows it, in one piece, but outside the page's text (document.body.innerText):
    a field that can only be read and copied."""
    return f'<input class="shown" readonly style="width:{len(text)}ch" value="{html.escape(text)}">'


class FacebookService:
    """Facebook's OAuth 2.0 log-in page (token in the redirect's fragment), the "stream.publish"
    dialog page, the graph path "me" and the REST method "auth.expireSession". Pages are HTML whose
    links are what the user may press (the log-in's "deny", "publish"/"skip"); they lead to the
    redirect address the client named, which must be https and end in REDIRECT_PATH. The log-in
    page's form, posted, signs in with a user name and the sign-in password; posted with a wrong
    one, or with none, it comes back saying so (the fields in a GET's query sign no one in: the
    page asks for them). Graph and REST requests
    must carry the access token the log-in issued in "Authorization: OAuth TOKEN"; an expired
    session's token is refused. A request that fails a check is answered 400 with a graph or REST
    error; a page that fails one is answered 400 with the reason.
    Tokens given to the client by a test bypass the log-in: SERVICE_ERROR_TOKEN is answered 500,
    CUT_TOKEN with a body cut short, NO_ID_TOKEN with a player that has no "id". The log-in form,
    once signed in, sets the cookie "LUMENSESSION" (SESSION_COOKIE, kept for an hour) to a session
    of its own making, as a real log-in keeps its session: a log-in page asked with the cookie of a
    session it made (for as long as the service runs) moves on as a signed-in form does, and one
    without it, or with any other, asks for the user name and password. The player is named by the
    user name typed into the form, which the session and each token it gives keep. on_sign_in is
    told of each token a signed-in log-in gives."""

    PAGES = ("/dialog/oauth", "/dialog/stream.publish")
    REQUESTS = ("/me", "/method/auth.expireSession")
    REDIRECT_PATH = "/connect/login_success.html"
    PERMISSIONS = "publish_stream,offline_access"
    USER_ID = "100042"
    SESSION_COOKIE = "LUMENSESSION"
    SERVICE_ERROR_TOKEN = "service-error"
    CUT_TOKEN = "cut-short"
    NO_ID_TOKEN = "no-id"
    UNNAMED_PLAYER = "Quill Tester"

    def __init__(self, credentials):
        self.app_id = credentials.get("facebook_app_id", "100000000042")
        self.password = sign_in_password(credentials)
        self.tokens = {}  # access token -> the player's name
        self.sessions = {}  # session cookie -> the player's name
        self.counter = 0
        self.lock = threading.Lock()
        self.on_sign_in = lambda token: None

    def name_of(self, token):
        """The name of the signed-in player whose access token token is; None for another token."""
        with self.lock:
            return self.tokens.get(token)

    @classmethod
    def owns(cls, path):
        return path in cls.PAGES or path in cls.REQUESTS

    def redirect_problem(self, query):
        redirect = query.get("redirect_uri", "")
        if not redirect.startswith("https://") or not redirect.endswith(self.REDIRECT_PATH):
            return None, "bad redirect_uri"
        return redirect, None

    @staticmethod
    def page(title, links, form=""):
        """A page of links, each (id, text, href), below form."""
        anchors = "".join(f'<a id="{name}" href="{html.escape(href)}">{html.escape(text)}</a>'
                          for name, text, href in links)
        return web_page(title, f"{form}<p>{anchors}</p>")

    def session_player(self, headers):
        """The player whose session the request's cookie names, when the log-in form made it."""
        for cookie in headers.get("cookie", "").split(";"):
            name, _, value = cookie.strip().partition("=")
            if name == self.SESSION_COOKIE and value in self.sessions:
                return self.sessions[value]
        return None

    def cookies(self, path, form):
        """The Set-Cookie headers of a successful answer to path: a new session for a signed-in form."""
        name = signed_in_name(form, self.password)
        if path != "/dialog/oauth" or name is None:
            return []
        session = secrets.token_urlsafe(16)
        with self.lock:
            self.sessions[session] = name
        return [("Set-Cookie", f"{self.SESSION_COOKIE}={session}; Path=/; Max-Age=3600; Secure; HttpOnly")]

    def token_from(self, headers):
        # The server reads header bytes as Latin-1; the client sends UTF-8.
        header = headers.get("authorization", "").encode("latin-1").decode("utf-8", "replace")
        return header[len("OAuth "):] if header.startswith("OAuth ") else None

    def handle(self, path, query, form, headers):
        """Answers (code, body text, content type, problem or None); a code of None cuts the body.
        form holds the fields of a posted form (none for a GET)."""
        with self.lock:
            if path == "/dialog/oauth":
                player = signed_in_name(form, self.password) or self.session_player(headers)
                return self.login_page(query, form, player)
            if path == "/dialog/stream.publish":
                return self.publish_page(query)
            token = self.token_from(headers)
            if token == self.SERVICE_ERROR_TOKEN:
                return 500, json.dumps({"error": {"type": "Service", "message": "down"}}), "application/json", None
            if token == self.CUT_TOKEN:
                return None, json.dumps({"id": self.USER_ID}), "application/json", None
            if token == self.NO_ID_TOKEN:
                return 200, json.dumps({"name": self.UNNAMED_PLAYER}), "application/json", None
            if token not in self.tokens:
                problem = "unknown access token" if token else "no access token"
                if path == "/me":
                    error = {"error": {"type": "OAuthException", "message": problem}}
                else:
                    error = {"error_code": 190, "error_msg": problem}
                return 400, json.dumps(error), "application/json", problem
            if path == "/me":
                return 200, json.dumps({"id": self.USER_ID, "name": self.tokens[token]}), "application/json", None
            if query.get("format") != "json":
                return 400, json.dumps({"error_code": 100, "error_msg": "format"}), "application/json", "format"
            del self.tokens[token]
            return 200, "true", "application/json", None

    def login_page(self, query, form, player):
        """The log-in page; for a signed-in player (their name) the page that moves on with a token."""
        redirect, problem = self.redirect_problem(query)
        if problem is None and query.get("client_id") != self.app_id:
            problem = "wrong client_id"
        if problem is None and query.get("scope") != self.PERMISSIONS:
            problem = "wrong scope"
        if problem is None and query.get("response_type") != "token":
            problem = "not the token flow"
        if problem:
            return 400, problem, "text/plain", problem
        if player is None:
            deny = redirect + "?error_reason=user_denied&error=access_denied"
            return 200, self.page("Log in", [("deny", "Cancel", deny)], self.login_form(query, form)), "text/html", None
        self.counter += 1
        # Characters that must travel escaped in a URL query, and some that may not.
        token = f"fb {self.counter}/tok+en=\u00e9"
        self.tokens[token] = player
        self.on_sign_in(token)
        # Signed in: the page moves on to the redirect with the token.
        allow = redirect + "#access_token=" + urllib.parse.quote(token, safe="") + "&expires_in=0"
        return 200, web_page("Signed in", "", f'<meta http-equiv="refresh" content="0;url={html.escape(allow)}">'), \
            "text/html", None

    @staticmethod
    def login_form(query, form):
        """A form for a user name and password that posts back to the log-in page; above it what was
        wrong with the form posted, if one was."""
        kept = {k: v for k, v in query.items() if k not in ("username", "password")}
        action = "/dialog/oauth?" + urllib.parse.urlencode(kept)
        return (f'<form method="post" action="{html.escape(action)}">' + sign_in_fields(answered_fields(form)) +
                '<input type="submit" value="Log in"></form>')

    def publish_page(self, query):
        redirect, problem = self.redirect_problem(query)
        if problem is None and query.get("api_key") != self.app_id:
            problem = "wrong api_key"
        if problem is None and query.get("access_token") not in self.tokens:
            problem = "unknown access token"
        if problem is None and "attachment" in query and query["attachment"]:
            try:
                json.loads(query["attachment"])
            except ValueError:
                problem = "attachment is not JSON"
        if problem:
            return 400, problem, "text/plain", problem
        links = [("publish", "Publish", redirect + "?post_id=" + self.USER_ID + "_7"), ("skip", "Skip", redirect)]
        # What is published: the attachment's name and caption.
        attachment = json.loads(query.get("attachment") or "{}")
        post = " - ".join(str(attachment[key]) for key in ("name", "caption")
                          if isinstance(attachment, dict) and key in attachment)
        return 200, self.page("Publish", links, f"<p>{html.escape(post)}</p>" if post else ""), "text/html", None


def game_center_headers_problem(checker, headers):
    names = ("x-lumen-gcid", "x-lumen-gcalias", "x-lumen-gcsecret")
    present = [name for name in names if name in headers]
    if not present:
        return None
    if len(present) != len(names):
        return "incomplete Game Center headers"
    if headers["x-lumen-gcsecret"] != checker.signature(headers["x-lumen-gcid"] + headers["x-lumen-udid"]):
        return "wrong x-lumen-gcsecret"
    return None


# The history the service keeps of each Game Center player, under the game's own leaderboard and
# achievement ids (sample/game-service.json), so that a sync shows it on the game service's
# screens: scores as numbers, achievements as texts ("1" obtained); values of other kinds are for
# the client to skip.
GAME_CENTER_HISTORY = {
    "game_center_leaderboards": ("gkleaderboard", {"toppletown.total": 1500, "toppletown.level_1_1": 250.75,
                                                   "toppletown.level_1_2": "300"}),
    "game_center_achievements": ("gkachievement",
                                 {"toppletown_first_tower": "1", "toppletown_busy_finger": "1.0",
                                  "toppletown_all_stars": "0.5", "toppletown_bonus": 1}),
}


def game_center_route(handler, endpoint, headers):
    if endpoint not in GAME_CENTER_HISTORY:
        return False
    if "x-lumen-gcid" not in headers:
        handler.answer(403, json.dumps({"error": "no Game Center player"}).encode())
    else:
        handler.answer(200, envelope(*GAME_CENTER_HISTORY[endpoint]))
    return True


def rows(*texts, href=None):
    """A plain page group of "row" items, each linking to href when given."""
    items = [dict({"type": "row", "text": text}, **({"href": href} if href else {})) for text in texts]
    return [{"title": "", "items": items}]


def row(text, **extra):
    return dict({"type": "row", "text": text}, **extra)


# The challenge the sample's pages start: the service answers its start without a page, as for a
# challenge still open (any other challenge has ended, see Handler.route_fetch).
OPEN_CHALLENGE = "moss-1"
# The challenges open to the player, as the Challenges tab lists them; its badge counts them.
OPEN_CHALLENGES = [row("Accept Moss's challenge",
                       href="lumen://startchallenge?challengeID=%s&gameConfigID=level1" % OPEN_CHALLENGE)]

# The phone navigation's pages: its navigation description (the bars' badges) and a home page
# whose rows lead to a second page.
PHONE_PAGES = {
    "globalnav.cuid": {"uitype": "toplevel", "cache": "mutable",
                       "uidata": {"challengestab": len(OPEN_CHALLENGES)} if OPEN_CHALLENGES else {}},
    "phone_home.cuid": {"uitype": "plaintable", "title": "Home",
                        "groups": rows("Your profile", "Friends", "Recent games", href="phone_second.cuid")},
    "phone_second.cuid": {"uitype": "plaintable", "title": "Friends",
                          "groups": rows("Ann", "Ben", "Cleo", "Dev")},
}


def table(title, groups, cache="", uitype="groupedtable"):
    return {"uitype": uitype, "title": title, "cache": cache,
            "groups": [{"title": name, "items": items} for name, items in groups]}


# The games the player plays, as the overlay's "Your games" lists them: name -> (best score, times
# played); each leads to a page of its own.
YOUR_GAMES = {"Pond": ("8 400", 12), "Reef": ("15 250", 31), "Dune": ("2 975", 4)}
# The player's friends, as the overlay's "Your friends" lists them: name -> the games they play.
YOUR_FRIENDS = {"Moss": "Pond and Reef", "Tarn": "Reef", "Fenn": "Dune"}


def game_page(game):
    return "game_%s.cuid" % game.lower()


# The pull-in overlay's pages: the first tab's page of the theme's "lumen" strip, whose first rows
# lead to the player's games, friends and profile and the others to the sample pages' flows.
PULL_TAB_PAGES = {
    "profile.cuid": {"uitype": "plaintable", "title": "Profile", "groups": [{"title": "", "items": [
        row("Your games", href="pulltab_second.cuid"), row("Your friends", href="pulltab_friends.cuid"),
        row("Your profile", href="player.cuid"), row("Friends", href="friends.cuid"),
        row("Game Center", href="gamecenter.cuid"), row("Elsewhere", href="links_out.cuid"),
        row("Start over", href="dialog.cuid"), row("Terms of service", href="terms.cuid")]}]},
    "pulltab_second.cuid": {"uitype": "plaintable", "title": "Games", "groups": [
        {"title": "", "items": [row(game, href=game_page(game)) for game in YOUR_GAMES]}]},
    "pulltab_friends.cuid": {"uitype": "plaintable", "title": "Your friends", "groups": [
        {"title": "", "items": [row("%s plays %s" % friend) for friend in YOUR_FRIENDS.items()]}]},
    **{game_page(game): table(game, [("Your games", [row("Your best score: " + best),
                                                      row("You played it %d times" % times)])])
       for game, (best, times) in YOUR_GAMES.items()},
}

# Shares the player's best score on Facebook: at once while signed in, else after the sign-in.
SHARE_BEST_SCORE = row("Share your best score", href="lumen://facebookpublish",
                       publishinfo={"name": "Topple Town", "caption": "A new best score"})

LEADERBOARD = table("Leaderboard", [("This week", [row("1.  Moss    18 250"), row("2.  Tarn    17 900"),
                                                   row("3.  Quill   12 075"), row("4.  Fenn     9 300")]),
                                    ("", [SHARE_BEST_SCORE])],
                    cache="mutable")

CHALLENGES = table("Challenges", [("", OPEN_CHALLENGES or [row("No challenges yet")])])
GIFTS = table("Gifts", [("", [row("No gifts yet")])])
ACHIEVEMENTS = table("Achievements", [("", [row("No achievements yet")])])
WELCOME = table("Welcome", [("", [row("Play with friends", href="profiletab.cuid"),
                                  row("Play as a guest", href="lumen://activateuiasguest")])])

# The terms of service the welcome asks a new player to accept, as the service's own text.
TERMS = ["Play fair and be kind to other players",
         "We count how often you play, to make the game better"]
TERMS_PAGE = "terms.cuid"
# The answers, in the address the client reads them from and in the player's record.
TERMS_ANSWERS = {"true": "You accepted the terms", "false": "You declined the terms"}
# What the answer's page tells of a declined answer.
TERMS_DECLINED = "How often you play stays on this device until you accept them"


def terms_question(title):
    """The terms with the question: to accept them or decline them."""
    return table(title, [("Our terms of service", [row(line) for line in TERMS]),
                         ("Do you accept them?", [
                             row("Accept the terms", href=TERMS_PAGE + "?termsAccepted=true"),
                             row("Decline the terms", href=TERMS_PAGE + "?termsAccepted=false")])],
                 cache="no_cache")


def welcome_page(answer):
    """The first opening's welcome: the terms first, for a player who has not answered them."""
    return terms_question("Welcome") if answer is None else WELCOME


def terms_page(answer, answered_now):
    """The terms and the player's answer: what an answer just given leads on to (the welcome's
    rows), or the question again."""
    said = TERMS_ANSWERS.get(answer, "You have not answered yet")
    if answered_now:
        told = [row(TERMS_DECLINED)] if answer == "false" else []
        return table("Terms of service", [(said, told + WELCOME["groups"][0]["items"])], cache="no_cache")
    page = terms_question("Terms of service")
    page["groups"].insert(1, {"title": "", "items": [row(said)]})
    return page

# The number the sample's text message goes to.
SMS_RECIPIENT = "5550100"
# Where the sample's outside link leads (it needs the internet).
OUTSIDE_HOST = "example.org"
# The plain listener's page that the sample's redirect ends on, for the browser.
OFFER_PATH = "/offer"
OFFER_PAGE = (b"<html><head><title>Partner offer</title></head>"
              b"<body><p>Our partner's offer, reached through a redirect.</p></body></html>")


def flows_page(title, rows_):
    return table(title, [("", rows_)])


# The sample pages by name, the phone tabs' pages ("href" of the theme's bar items) among them; the
# "cache" words say how the client keeps each. Their rows lead to every flow of the screens: pages,
# a form, a question, Facebook and Twitter, the player's contacts and picture, a text message, a
# challenge, Game Center, the guest and basic navigation, a redirect, the browser and a page that
# cannot load.
SAMPLE_PAGES = {
    # The page the basic screens open on after the player signed out.
    "logout": table("Signed out", [("You are signed out", WELCOME["groups"][0]["items"])], cache="no_cache"),
    "profiletab.cuid": table("Home", [("Your game", [row("Leaderboard", href="leaderboard.cuid"),
                                                     row("Send feedback", href="feedback.cuid"),
                                                     row("Friends", href="friends.cuid"),
                                                     row("Game Center", href="gamecenter.cuid"),
                                                     row("Elsewhere", href="links_out.cuid"),
                                                     row("Start over", href="dialog.cuid"),
                                                     row("Terms of service", href=TERMS_PAGE)])]),
    "leaderboardtab.cuid": LEADERBOARD,
    "leaderboard.cuid": LEADERBOARD,
    "challengestab.cuid": CHALLENGES,
    "giftingtab.cuid": GIFTS,
    "achievementstab.cuid": ACHIEVEMENTS,
    # The pages the client fetches ahead when its screens open (the tab pages under their own names).
    "achievements.cuid": ACHIEVEMENTS,
    "challenges.cuid": CHALLENGES,
    "gifts_and_market.cuid": GIFTS,
    "feedback.cuid": table("Feedback", [("Tell us", [
        {"type": "form_textinput", "text": "Name", "formid": "name"},
        # A tap anywhere on the row turns the switch, as a tap on the switch itself does.
        {"type": "form_switch", "text": "Reply", "formid": "reply", "href": "lumen://selectitem"},
        row("Send", href="feedback_sent.cuid", formid="submit")])]),
    "dialog.cuid": table("Start over", [("", [
        row("Forget my progress", href="dialog_done.cuid", yesnoconfirm="Forget all your progress?"),
        row("Play as someone else", href="someone_else.cuid"),
        row("Sign out", href="lumen://deactivateui")])]),
    "someone_else.cuid": table("Play as someone else", [("Who plays?", [
        {"type": "form_textinput", "text": "Name", "formid": "name"},
        row("Play", href="player_switched.cuid", formid="submit")])]),
    "dialog_done.cuid": table("Start over", [("", [row("Your progress is forgotten")])], cache="no_cache"),
    "friends.cuid": flows_page("Friends", [
        row("Facebook", href="facebook_settings.cuid"),
        row("Twitter", href="twitter_settings.cuid"),
        row("Find friends in your contacts", href="contacts.cuid"),
        row("Your picture", href="picture.cuid"),
        row("Invite Moss by text message", href="lumen://create-sms/" + SMS_RECIPIENT,
            **{"sms-text": "Come and topple towers with me"}),
        *OPEN_CHALLENGES]),
    "gamecenter.cuid": flows_page("Game Center", [
        row("Sign in to Game Center", href="lumen://gamecenterlogin"),
        row("Game Center leaderboards", href="lumen://gamecenterleaderboards"),
        row("Game Center achievements", href="lumen://gamecenterachievements"),
        row("Sync with Game Center", href="lumen://gamecentersync")]),
    "contacts.cuid": flows_page("Find friends", [
        row("Your contacts stay on your device until you send them"),
        row("Send my contacts", href="contacts_found.cuid", formid="submitcontactsext")]),
    # Each source the device has: the client leaves out the rows of the sources it lacks.
    "picture.cuid": flows_page("Your picture", [
        row("Choose a picture", href="picture_posted.cuid", formid="imagesubmitlibrary"),
        row("Choose from the album", href="picture_posted.cuid", formid="imagesubmitalbum"),
        row("Take a picture", href="picture_posted.cuid", formid="imagesubmitcamera")]),
    "twitter_pin.cuid": flows_page("Twitter", [
        {"type": "form_textinput", "text": "PIN", "formid": "pinCode"},
        row("Send the PIN", href="lumen://twitterpin")]),
    # The overlay's News tab.
    "inbox.cuid": table("News", [("", [*OPEN_CHALLENGES, row("Tarn beat your best score", href="leaderboard.cuid"),
                                       row("New levels are coming to the meadow")])], cache="mutable"),
}


def links_out_page(http_port):
    """The links leaving the screens: the browser, the store, a redirect through the plain
    listener (to its offer page, which the browser shows in the end) and a page that does not
    exist."""
    return flows_page("Elsewhere", [
        row("Our website", href="lumen-http://%s/" % OUTSIDE_HOST),
        row("Store", href="itms://store.lumen.test/app/quillon"),
        row("Partner offer", href="lumen-affiliate://127.0.0.1:%d/redirect?to=%s" % (http_port, OFFER_PATH)),
        row("A page that is gone", href="gone.cuid")])


def posted_json(body):
    """The JSON dictionary a form posted; empty when the body is none."""
    try:
        form = json.loads(body.decode("utf-8"))
    except ValueError:
        return {}
    return form if isinstance(form, dict) else {}


def feedback_sent_page(form):
    name_given = form.get("name")
    thanks = "Thank you, %s" % name_given if isinstance(name_given, str) and name_given else "Thank you"
    answer = "We will write back" if form.get("reply") == 1 else "No reply asked for"
    return table("Feedback", [("", [row(thanks), row(answer)])], cache="no_cache")


# A switch's form field: a tap anywhere on its row turns it, as a tap on the switch itself does.
def switch(kind, text, formid, **extra):
    return dict({"type": kind, "text": text, "formid": formid, "href": "lumen://selectitem"}, **extra)


# The form field of the switch that invites a contact, by the contact's name.
INVITE_FIELD = "invite/"


def contacts_found_page(form):
    """The contacts a form sent (e-mail address -> {"name", "image"}), each drawn with its
    picture, by name, with a switch that chooses them for an invitation."""
    contacts = form.get("contacts")
    people = sorted((entry for entry in contacts.values() if isinstance(entry, dict)),
                    key=lambda entry: str(entry.get("name", ""))) if isinstance(contacts, dict) else []
    rows_ = [switch("form_switchwithimage", str(person.get("name", "")), INVITE_FIELD + str(person.get("name", "")),
                    **({"picture": person["image"]} if isinstance(person.get("image"), str) else {}))
             for person in people]
    if not rows_:
        return table("Find friends", [("Your contacts", [row("No contacts were sent")])], cache="no_cache")
    # The invitation first, where it shows however many contacts there are.
    return table("Find friends", [("", [row("Invite the friends you chose", href="contacts_invited.cuid",
                                            formid="submit")]),
                                  ("Your contacts", rows_)], cache="no_cache")


def switched_on(form, prefix):
    """The names after prefix of the form's switches that are on, in order."""
    return sorted(key[len(prefix):] for key, value in form.items() if key.startswith(prefix) and value == 1)


def contacts_invited_page(form):
    invited = switched_on(form, INVITE_FIELD)
    said = "Invitations went to " + ", ".join(invited) if invited else "No one was chosen to invite"
    return table("Find friends", [("", [row(said), row("Back to your friends", href="friends.cuid")])],
                 cache="no_cache")


def picture_kept_page(form):
    shown = "Your friends see your new picture" if form.get("shown") == 1 else "Only you see your new picture"
    return table("Your picture", [("", [row(shown), row("Back to your friends", href="friends.cuid")])],
                 cache="no_cache")


def text_message_page(form):
    """The answer to the text-message report the client posts after its composer closed."""
    sent = form.get("smsSent") if isinstance(form.get("smsSent"), dict) else {}
    recipients = ", ".join(r for r in sent.get("recipients", []) if isinstance(r, str))
    said = "Your message to %s was sent" if sent.get("result") == 1 else "Your message to %s was not sent"
    return table("Friends", [("", [row(said % recipients), row("Back to your friends", href="friends.cuid")])],
                 cache="no_cache")


def sample_page(name, method, body, http_port=0):
    """The sample page NAME, or None. A form's target answers with what was posted to it."""
    posted = {"feedback_sent.cuid": feedback_sent_page, "contacts_found.cuid": contacts_found_page,
              "friends.cuid": text_message_page, "contacts_invited.cuid": contacts_invited_page,
              "picture_kept.cuid": picture_kept_page}
    if name in posted and method == "POST":
        return posted[name](posted_json(body))
    if name in posted and name != "friends.cuid":
        return None
    if name == "links_out.cuid":
        return links_out_page(http_port)
    return SAMPLE_PAGES.get(name)


def social_page(network, signed_in_as, link, signed_in_rows):
    """A social network's settings page: signed in as someone, with signed_in_rows and a sign-out
    row, or a sign-in row."""
    if signed_in_as is None:
        return table(network, [("", [row("Sign in with " + network, href="lumen://%slogin" % link)])],
                     cache="no_cache")
    return table(network, [("Signed in as " + signed_in_as, signed_in_rows + [
        row("Sign out of " + network, href="lumen://%slogout" % link)])], cache="no_cache")


def with_service_links(page, base):
    """The page with its items' links to other pages of the service made whole URLs under base, as
    the service sends them (the client opens a link as the URL it reads)."""
    def item(entry):
        href = entry.get("href")
        return dict(entry, href=base + href) if isinstance(href, str) and "://" not in href else entry

    groups = [dict(group, items=[item(entry) for entry in group["items"]]) for group in page.get("groups", [])]
    return dict(page, groups=groups) if "groups" in page else page


def envelope(data_type, data):
    return json.dumps({"meta": {"type": data_type, "timestamp": 1300000000}, "data": data}).encode()


# The readers' canned answers.
PLAYER_RECORD = {"lumenuser": "quill", "facebookuser": False, "twitteruser": False, "lumenfriends": 3,
                 "gamefriends": 2, "gifts": [{"id": "g1"}], "giftsLeft": {"g2": 1}, "badge": 4,
                 "lumenplayerid": 4242, "lumenfriendids": [7, 8, 9], "goods": {"sword": 1},
                 "balances": {"gold": 10}}
ACHIEVEMENT_RECORD = {"achievements": ["first-flight", "tower-down"]}


class Players:
    """Who plays: the player of the canned record until the sample's form switches to another. Each
    player's Facebook identity is kept with the player: the access token of the Facebook log-in
    made while the player played, or that the client told the service of."""

    def __init__(self, facebook):
        self.name = PLAYER_RECORD["lumenuser"]
        self.terms = {}  # each player's answer to the terms: "true" or "false"
        self.facebook = facebook
        self.facebook_tokens = {}  # player's name -> the Facebook access token
        self.lock = threading.Lock()

    def switch(self, name):
        with self.lock:
            self.name = name

    def record(self):
        """The canned record of the player who plays."""
        with self.lock:
            name, token, terms = self.name, self.facebook_tokens.get(self.name), self.terms.get(self.name)
        return dict(PLAYER_RECORD, lumenuser=name, facebookuser=self.signed_in_as(token) is not None,
                    **({"termsAccepted": terms} if terms is not None else {}))

    def terms_answer(self):
        """The answer of the player who plays to the terms: "true", "false" or None."""
        with self.lock:
            return self.terms.get(self.name)

    def answer_terms(self, answer):
        with self.lock:
            self.terms[self.name] = answer

    def link_facebook(self, token):
        """The player who plays signed in to Facebook with token (None: signed out)."""
        with self.lock:
            self.facebook_tokens[self.name] = token

    def facebook_name(self):
        """Whom the player who plays is signed in to Facebook as; None when not signed in, or when
        the session has expired."""
        with self.lock:
            token = self.facebook_tokens.get(self.name)
        return self.signed_in_as(token)

    def signed_in_as(self, token):
        # Asked outside this lock: a Facebook log-in tells the players of its token under Facebook's.
        return None if token is None else self.facebook.name_of(token)


def now_playing_page(name, cache):
    return table("Welcome", [("", [row("You now play as " + name), row("Your profile", href="player.cuid")])],
                 cache=cache)


def player_page(record):
    """The player's profile, drawn from the player's record; it asks the client to read the record
    anew, so that the client's player agrees with the page."""
    friends = "%s friends, %s of them play this game" % (record.get("lumenfriends"), record.get("gamefriends"))
    facebook = "Linked to Facebook" if record.get("facebookuser") else "Not linked to Facebook"
    return table("Your profile", [("You play as %s" % record.get("lumenuser"), [row(friends), row(facebook)])],
                 cache="mutable update_user_data")


def leaderboard_entry(name, position, score):
    return {"lumenplayerid": "p-" + name, "username": name, "position": position, "percentile": "50",
            "score": score}


def leaderboard_answer(query):
    scope = query.get("type", "")
    answer = {}
    if query.get("top") == "1":
        answer["top20"] = [leaderboard_entry("top-" + scope, "1", 900), leaderboard_entry("second", 2, "850.5")]
    if query.get("frds") == "1":
        answer["top20_friends"] = [leaderboard_entry("friend-" + scope, "3", 700)]
    if query.get("rand") == "1":
        answer["top20_random"] = [leaderboard_entry("random-" + scope, "17", 12.25)]
    if query.get("curUser") == "1":
        answer["user"] = leaderboard_entry("me-" + scope, "12", 400)
    return answer


# How a reader's answer fails: an error status, a body that is no JSON, an envelope whose data is
# of the wrong kind, and a body cut short of its length.
READER_FAILURES = ("garbled", "malformed", "cut")


# A hostile server's answers, for the client's limits:
#   gzip-bomb?size=N    a gzip body (Content-Encoding gzip, chunked) that inflates to N zero bytes
#                       (default 2 GiB: some 2 MB sent), made as it is sent
#   endless             a chunked body that never ends
#   trickle             a chunked body of 2 bytes every half second, never ending
#   image-bomb?side=N   a PNG of N x N black pixels (default 16000: some 250 KB, 256 Mpx)
#   big-header?size=N   an answer with a header line of N bytes (default 1 MB)
HOSTILE = ("gzip-bomb", "endless", "trickle", "image-bomb", "big-header")


def gzip_of_zeros(size):
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    block = bytes(1 << 20)
    while size > 0:
        yield packer.compress(block[:min(size, len(block))])
        size -= len(block)
    yield packer.flush()


def endless(piece, pause=0):
    while True:
        yield piece
        if pause:
            time.sleep(pause)  # the server's own pace


_png_bombs = {}


def png_of_black(side):
    """A grey PNG of side x side black pixels, made once per size."""
    if side not in _png_bombs:
        def chunk(kind, data):
            return len(data).to_bytes(4, "big") + kind + data + zlib.crc32(kind + data).to_bytes(4, "big")
        packer = zlib.compressobj(9)
        row = bytes(side + 1)  # filter byte 0, then the row's pixels
        pixels = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
        header = side.to_bytes(4, "big") * 2 + bytes([8, 0, 0, 0, 0])
        _png_bombs[side] = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) +
                            chunk(b"IEND", b""))
    return _png_bombs[side]


def send_chunked(handler, pieces, headers=()):
    """Answers 200 with pieces as a chunked body, until they end or the client hangs up."""
    handler.send_response(200)
    for name, value in headers:
        handler.send_header(name, value)
    handler.send_header("Transfer-Encoding", "chunked")
    handler.end_headers()
    handler.close_connection = True
    try:
        for piece in pieces:
            if piece:
                handler.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                handler.wfile.flush()
        handler.wfile.write(b"0\r\n\r\n")
    except OSError:  # the client went away, as it should
        pass


def answer_hostile(handler, name, query):
    """One of the HOSTILE answers; answers whether name was one."""
    if name == "gzip-bomb":
        size = int(query.get("size", 2 << 30))
        send_chunked(handler, gzip_of_zeros(size),
                     [("Content-Type", "application/json"), ("Content-Encoding", "gzip")])
    elif name == "endless":
        send_chunked(handler, endless(b"x" * 65536), [("Content-Type", "application/json")])
    elif name == "trickle":
        send_chunked(handler, endless(b"ab", 0.5), [("Content-Type", "application/json")])
    elif name == "image-bomb":
        body = png_of_black(int(query.get("side", 16000)))
        handler.send_response(200)
        handler.send_header("Content-Type", "image/png")
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)
    elif name == "big-header":
        handler.send_response(200)
        handler.send_header("X-Filler", "a" * int(query.get("size", 1 << 20)))
        handler.send_header("Content-Length", "0")
        handler.end_headers()
    else:
        return False
    return True


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LumenTest/1"
    # Headers and body leave in separate writes: without this the body of a kept-alive
    # connection waits for the client's delayed acknowledgement (some 40 ms a request).
    disable_nagle_algorithm = True

    def log_message(self, *args):  # the record file is the log
        pass

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def route_session_posts(self, endpoint):
        """The session's own posts; answers whether endpoint was one."""
        if endpoint not in ("analytics", "apns_device_token.apns", "apns_off.apns"):
            return False
        self.answer(200, envelope("nullpost", {}))
        return True

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        host = (self.headers.get("Host") or "").rsplit(":", 1)[0]
        # Raw query parts, undecoded beyond what the client sent, as the service reads them.
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        headers = {k.lower(): v for k, v in self.headers.items()}
        path = url.path
        # A sign-in form's fields count only when posted.
        form = dict(urllib.parse.parse_qsl(body.decode("utf-8", "replace"), keep_blank_values=True)) \
            if self.command == "POST" else {}
        if path == NETWORK_TEST_PATH:
            self.server.record(request_record(self, path, url.query, body, "ok"))
            return self.answer(200, b"network test\n", content_type="text/plain")
        if path == "/oauth/authorize":
            return self.handle_authorize_page(query, form)
        if path in TwitterService.PATHS:
            return self.handle_twitter(host, path, headers, body)
        if FacebookService.owns(path):
            return self.handle_facebook(path, url.query, query, form, headers, body)
        prefix = next((p for p in ("/lumen/", "/plain/") if path.startswith(p)), None)
        endpoint = path[len(prefix):] if prefix else None

        problem = None
        if endpoint is None:
            problem = "not under /lumen/"
        elif prefix == "/lumen/" and host == "127.0.0.1":
            try:
                problem = self.server.checker.headers_problem(headers) or \
                    self.server.checker.signature_problem(endpoint, query)
            except ValueError as error:
                problem = str(error)
        self.server.record(request_record(self, path, url.query, body, problem or "ok"))
        if problem:
            return self.answer(403, json.dumps({"error": problem}).encode())
        self.route(endpoint, query, headers, body)

    def handle_twitter(self, host, path, headers, body):
        code, text, problem = self.server.twitter.handle(self.command, host, path, headers, body)
        self.server.record(request_record(self, path, "", body, problem or "ok"))
        self.answer(code, text.encode())

    def handle_authorize_page(self, query, form):
        """Twitter's sign-in page for a request token: a form for a user name and password, whose
        right answer, posted, gives the page that shows the PIN; a wrong one, or none, gives the form
        again saying so."""
        name = signed_in_name(form, self.server.twitter.password)
        if name is not None:
            self.server.twitter.sign_in(query.get("oauth_token", ""), name)
        if name == TwitterService.BY_HAND_USER:
            # The PIN shown outside the page's text, which the client reads it from: the player types
            # it in.
            page = web_page("Authorized", "<p>You authorized the game. Your PIN: %s. Type it in the game.</p>"
                            '<p><a id="done" href="/oauth/done">Done</a></p>' % shown_text(TwitterService.PIN))
        elif name is not None:
            page = web_page("Authorized", "<p>You authorized the game. Your PIN: <code>%s</code>. "
                            "Return to the game.</p>" % TwitterService.PIN)
        else:
            action = "/oauth/authorize?oauth_token=" + urllib.parse.quote(query.get("oauth_token", ""), safe="")
            page = web_page("Authorize", '<form method="post" action="%s">%s<input type="submit" value="Authorize">'
                            '</form>' % (html.escape(action), sign_in_fields(answered_fields(form))))
        self.answer(200, page.encode(), content_type="text/html; charset=utf-8")

    def handle_facebook(self, path, raw_query, query, form, headers, body):
        code, text, content_type, problem = self.server.facebook.handle(path, query, form, headers)
        self.server.record(request_record(self, path, raw_query, body, problem or "ok"))
        if code is None:
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(text.encode()[:5])
            self.wfile.flush()
            self.close_connection = True
            return
        cookies = self.server.facebook.cookies(path, form) if code == 200 else []
        self.answer(code, text.encode(), cookies, content_type=content_type)

    def route(self, endpoint, query, headers, body):
        if endpoint.startswith("hostile/") and answer_hostile(self, endpoint[len("hostile/"):], query):
            return
        if self.route_fetch(endpoint, query) or self.route_phone_pages(endpoint) or \
                self.route_pull_tab_pages(endpoint):
            return
        if endpoint.startswith("page/"):
            page = {"title": endpoint[5:], "rows": [{"type": "text", "text": "Hello"}]}
            return self.answer(200, envelope("uidesc", page))
        if self.route_readers(endpoint, query, body):
            return
        if endpoint in SIGNED:
            data = {"ok": True, "endpoint": endpoint}
            return self.answer(200, envelope(DATA_TYPES.get(endpoint, "nullpost"), data))
        if game_center_route(self, endpoint, headers):
            return
        if endpoint == "j_spring_security_check" and self.command != "POST":
            return self.answer(405, b"", [("Allow", "POST")])
        if endpoint == "j_spring_security_check":
            return self.answer(200, envelope("nullpost", {}),
                               [("Set-Cookie", "LUMENSESSION=s1; Path=/; Secure; HttpOnly")])
        if endpoint == "echo":
            echo = {"cookie": headers.get("cookie", ""), "body": body.decode("utf-8", "replace")}
            return self.answer(200, json.dumps(echo).encode())
        if endpoint == "redirect-loop":
            return self.answer(302, b"", [("Location", "redirect-loop")])
        if endpoint == "redirect":
            code = int(query.get("code", "302"))
            return self.answer(code, b"", [(query.get("header", "Location"), query.get("to", "echo"))])
        if endpoint == "status/404-cut":
            self.send_response(404)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"short")
            self.wfile.flush()
            self.close_connection = True
            return
        if endpoint.startswith("status/"):
            code = int(endpoint[len("status/"):])
            return self.answer(code, b"" if code == 204 else envelope("nullpost", {"status": code}))
        if self.route_session_posts(endpoint):
            return
        if self.route_flow_pages(endpoint, query, body) or self.route_terms_pages(endpoint, query):
            return
        page = sample_page(endpoint, self.command, body, self.server.http_port)
        if page is not None:
            return self.answer_page(page)
        return self.answer(404, b"")

    def route_flow_pages(self, endpoint, query, body):
        """The sample pages that answer what the service knows: a linked Facebook or Twitter
        identity, a posted picture; answers whether endpoint was one."""
        base = "https://" + (self.headers.get("Host") or "") + "/lumen/"
        if endpoint == "facebook_settings.cuid":
            self.answer_page(social_page("Facebook", self.facebook_signed_in_as(query), "facebook", [SHARE_BEST_SCORE]))
        elif endpoint == "twitter_settings.cuid":
            name = self.server.twitter.name_of(query.get("twitterToken"), query.get("twitterSecretToken"))
            self.answer_page(social_page("Twitter", None if name is None else "@" + name, "twitter", []))
        elif endpoint == "picture_posted.cuid" and self.command == "POST" and body:
            number = self.server.keep_picture(body)
            self.answer_page(table("Your picture", [
                ("Show it to your friends", [switch("form_switchwithimage", "Your new picture", "shown",
                                                    picture=base + "posted_picture/%d" % number, formdefault=1)]),
                ("", [row("Keep it", href="picture_kept.cuid", formid="submit")])], cache="no_cache"))
        elif endpoint == "player_switched.cuid" and self.command == "POST":
            self.answer_page(self.switched_player_page(posted_json(body).get("name")))
        elif endpoint == "player_switched.cuid":
            # Asked again (the way back to it): who plays now, the player unchanged.
            self.answer_page(now_playing_page(self.server.players.record()["lumenuser"], cache="no_cache"))
        elif endpoint == "player.cuid":
            self.answer_page(player_page(self.player_record()))
        elif endpoint == "logout":
            # The player signed out, of Facebook on this device too: that sign-in is not kept.
            self.server.players.link_facebook(None)
            self.answer_page(SAMPLE_PAGES[endpoint])
        elif endpoint.startswith("posted_picture/"):
            picture = self.server.picture(endpoint[len("posted_picture/"):])
            self.answer(200 if picture else 404, picture or b"", content_type="image/jpeg")
        else:
            return False
        return True

    def route_terms_pages(self, endpoint, query):
        """The welcome and the terms of service, which keep the answer the player gives; answers
        whether endpoint was one."""
        players = self.server.players
        if endpoint in ("splash.cuid", "splashtab.cuid"):
            self.answer_page(welcome_page(players.terms_answer()))
        elif endpoint == TERMS_PAGE:
            answer = query.get("termsAccepted")
            if answer in TERMS_ANSWERS:
                players.answer_terms(answer)
            self.answer_page(terms_page(players.terms_answer(), answer in TERMS_ANSWERS))
        else:
            return False
        return True

    def switched_player_page(self, name):
        """The answer to the form that switches the player: the new player, who from then on plays,
        or the question again when no name was typed."""
        name = name.strip() if isinstance(name, str) else ""
        if not name:
            return table("Play as someone else", [("", [row("Type the name of who plays", href="someone_else.cuid")])],
                         cache="no_cache")
        self.server.players.switch(name)
        return now_playing_page(name, cache="no_cache switched_user")

    def facebook_signed_in_as(self, query):
        """Whom the player who plays is signed in to Facebook as, on the Facebook page asked with
        query: none after a sign-out; the identity the query tells of (then kept for the player);
        else the one kept for the player, however the sign-in was made."""
        players = self.server.players
        if "logout" in query:
            players.link_facebook(None)
            return None
        token = query.get("facebookAccessToken")
        if token is None:
            return players.facebook_name()
        name = self.server.facebook.name_of(token)
        if name is not None:
            players.link_facebook(token)
        return name

    def player_record(self):
        """The player's record as the player reader receives it (a canned one when a failure stands
        in for it)."""
        answer = self.reader_answer("user_info")
        return answer if isinstance(answer, dict) else self.server.players.record()

    def answer_page(self, page):
        base = "https://" + (self.headers.get("Host") or "") + "/lumen/"
        self.answer(200, envelope("uidesc", with_service_links(page, base)))

    def route_readers(self, endpoint, query, body):
        """The public readers' endpoints; answers whether endpoint was one."""
        if endpoint == "leaderboard_data":
            board = query.get("gameConfigID", "")
            failure = board if board.startswith("fail-") or board in READER_FAILURES else None
            answer = failure or leaderboard_answer(query)
        elif endpoint in ("user_info", "achievement_data"):
            answer = self.reader_answer(endpoint)
            if endpoint == "user_info" and self.command == "POST" and isinstance(answer, dict):
                posted = json.loads(body.decode("utf-8") or "{}")
                answer = dict(answer, **{k: posted[k] for k in ("goods", "balances") if k in posted})
        else:
            return False
        if isinstance(answer, dict):
            self.answer(200, envelope(DATA_TYPES[endpoint], answer))
        else:
            self.answer_failure(answer)
        return True

    def reader_answer(self, endpoint):
        try:
            with open(os.path.join(self.server.work, "readers.json")) as f:
                answers = json.load(f)
        except FileNotFoundError:
            answers = {}
        default = self.server.players.record() if endpoint == "user_info" else ACHIEVEMENT_RECORD
        return answers.get(endpoint, default)

    def answer_failure(self, failure):
        if failure.startswith("fail-"):
            self.answer(int(failure[len("fail-"):]), b"")
        elif failure == "garbled":
            self.answer(200, b"{not json", content_type="text/html")
        elif failure == "malformed":
            self.answer(200, json.dumps({"meta": {"type": "playerdata"}, "data": [1, 2]}).encode())
        else:  # cut: the body stops short of its length and the connection closes
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b'{"meta": {"type"')
            self.wfile.flush()
            self.close_connection = True

    def route_phone_pages(self, endpoint):
        """The phone navigation's pages; answers whether endpoint was one."""
        if endpoint not in PHONE_PAGES:
            return False
        self.answer_page(PHONE_PAGES[endpoint])
        return True

    def route_pull_tab_pages(self, endpoint):
        """The pull-in overlay's pages; answers whether endpoint was one."""
        if endpoint not in PULL_TAB_PAGES:
            return False
        self.answer_page(PULL_TAB_PAGES[endpoint])
        return True

    def route_fetch(self, endpoint, query):
        """The fetch manager's endpoints; answers whether endpoint was one."""
        if endpoint.startswith("fetch/page/"):
            page = {"title": endpoint[len("fetch/page/"):], "cache": query.get("cache", ""),
                    "groups": [{"title": "g", "items": [{"type": "text", "text": "Hello"}]}]}
            self.answer(200, envelope("uidesc", page))
        elif endpoint.startswith("fetch/image/"):
            self.answer(200, b"IMG:" + endpoint[len("fetch/image/"):].encode(), content_type="image/png")
        elif endpoint.startswith("fetch/garbled/"):
            self.answer(200, b"<html>not an envelope</html>", content_type="text/html")
        elif endpoint.startswith("fetch/flaky/"):
            with self.server.fetch_lock:
                first = endpoint not in self.server.fetch_answered
                self.server.fetch_answered.add(endpoint)
            self.answer(200 if first else 500, envelope("uidesc", {"title": endpoint}))
        elif endpoint.startswith("fetch/empty/"):
            self.answer(200, b"")
        elif endpoint == "fetch/gone":
            self.answer(410, b"")
        elif endpoint.startswith("fetch/gone/"):
            self.answer(200, envelope("uidesc", {"title": endpoint}))
        elif endpoint == "challenge_start" and query.get("challengeID") == OPEN_CHALLENGE:
            self.answer(410, b"")  # without a page: the challenge starts
        elif endpoint == "challenge_start":
            ended = {"title": "challenge " + query.get("challengeID", ""), "cache": ""}
            self.answer(410, envelope("uidesc", ended))
        else:
            return False
        return True

    def answer(self, code, body, extra_headers=(), content_type="application/json"):
        self.send_response(code)
        for name, value in extra_headers:
            self.send_header(name, value)
        if code != 204:
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if code != 204:
            self.wfile.write(body)


def request_record(handler, path, query, body, check):
    """The record of the request handler answers, as it arrived (hidden_record hides its secrets)."""
    return {"method": handler.command, "host": (handler.headers.get("Host") or "").rsplit(":", 1)[0],
            "path": path, "query": query, "headers": {k.lower(): v for k, v in handler.headers.items()},
            "body": body.decode("utf-8", "replace"), "check": check}


# What the record of requests writes for a secret's value (an empty one stays empty).
HIDDEN = "****"
# The names of fields and headers whose values are secrets (compared without case).
SECRET_NAME = re.compile(r"password|passwd|secret|token|verifier|signature$|^sig$|^pin(code)?$", re.IGNORECASE)
# Credentials of the "Authorization" header given as fields (OAuth 1.0): name="value", ...
CREDENTIAL_FIELD = re.compile(r'([^\s=,]+)="([^"]*)"')
CREDENTIAL_FIELDS = re.compile(r'\s*%s(\s*,\s*%s)*\s*' % ((CREDENTIAL_FIELD.pattern,) * 2))


def hidden_record(entry):
    """A request's record with the values of its secrets hidden: of the query's fields, the body's
    (a form's or a JSON document's) and the headers named as secrets, the cookies and the
    authorization's credentials. The rest stays as it arrived."""
    headers = {name: hidden_header(name, value) for name, value in entry["headers"].items()}
    return dict(entry, query=hidden_query(entry["query"]), headers=headers, body=hidden_body(entry["body"]))


def hidden(name, value):
    """The value of the field or header name as the record writes it."""
    return HIDDEN if value and SECRET_NAME.search(name) else value


def hidden_query(text):
    """A query (or form) with the values of the fields named as secrets hidden."""
    def field(item):
        name, equals, value = item.partition("=")
        return name + equals + hidden(urllib.parse.unquote_plus(name), value)

    return "&".join(field(item) for item in text.split("&"))


def hidden_json(value):
    if isinstance(value, dict):
        return {key: hidden_json(hidden(key, item)) for key, item in value.items()}
    if isinstance(value, list):
        return [hidden_json(item) for item in value]
    return value


def hidden_body(text):
    """A body with the values of its fields named as secrets hidden: a JSON document's, else a
    form's. A body with none stays as it came."""
    try:
        document = json.loads(text)
    except ValueError:
        return hidden_query(text)
    written = hidden_json(document)
    return text if written == document else json.dumps(written)


def hidden_header(name, value):
    if name == "cookie":
        return ";".join(hidden_cookie(cookie) for cookie in value.split(";"))
    if name.endswith("authorization"):
        scheme, space, credentials = value.partition(" ")
        if CREDENTIAL_FIELDS.fullmatch(credentials):
            credentials = CREDENTIAL_FIELD.sub(lambda field: '%s="%s"' % (field[1], hidden(*field.groups())),
                                               credentials)
        elif credentials:
            credentials = HIDDEN
        return scheme + space + credentials
    return hidden(name, value)


def hidden_cookie(cookie):
    name, equals, value = cookie.partition("=")
    return name + equals + (HIDDEN if value else "")



class ThemeHandler(http.server.BaseHTTPRequestHandler):
    """The plain-HTTP listener: a theme folder's files, and the faults a theme reader meets."""
    protocol_version = "HTTP/1.1"
    server_version = "LumenTest/1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.server.record(request_record(self, url.path, url.query, body, "plain"))
        query = dict(urllib.parse.parse_qsl(url.query))
        if url.path.startswith("/hostile/") and answer_hostile(self, url.path[len("/hostile/"):], query):
            return
        if url.path.startswith("/theme/"):
            return self.serve_theme_file(urllib.parse.unquote(url.path[len("/theme/"):]))
        if url.path.startswith("/cut/"):
            return self.answer_cut_short()
        if url.path == "/redirect":
            return self.answer(302, b"", [("Location", query.get("to", "/theme/"))])
        if url.path == OFFER_PATH:
            return self.answer(200, OFFER_PAGE, [("Content-Type", "text/html; charset=utf-8")])
        self.answer(404, b"")

    def do_POST(self):
        self.do_GET()

    def serve_theme_file(self, relative):
        root = self.server.theme_folder
        path = os.path.realpath(os.path.join(root, relative)) if root else ""
        if not root or not path.startswith(root + os.sep) or not os.path.isfile(path):
            return self.answer(404, b"")
        with open(path, "rb") as f:
            self.answer(200, f.read())

    def answer_cut_short(self):
        self.send_response(200)
        self.send_header("Content-Length", "1000")
        self.end_headers()
        self.wfile.write(b"short")
        self.wfile.flush()
        self.close_connection = True

    def answer(self, code, body, extra_headers=()):
        self.send_response(code)
        for name, value in extra_headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class ThemeServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, theme_folder, record):
        super().__init__(("127.0.0.1", 0), ThemeHandler)
        self.theme_folder = os.path.realpath(theme_folder) if theme_folder else None
        self.record = record


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, certificate, checker, twitter, facebook, record, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*certificate)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        self.checker = checker
        self.twitter = twitter
        self.facebook = facebook
        self.record = record
        self.fetch_lock = threading.Lock()
        self.fetch_answered = set()  # the flaky pages answered once
        self.pictures = []  # the pictures posted, in order
        self.http_port = 0  # the plain listener's, once it listens

    def keep_picture(self, data):
        """Keeps a posted picture; answers its number."""
        with self.fetch_lock:
            self.pictures.append(data)
            return len(self.pictures) - 1

    def picture(self, number):
        with self.fetch_lock:
            return self.pictures[int(number)] if number.isdigit() and int(number) < len(self.pictures) else None


def port_number(text):
    port = int(text)
    if not 0 <= port <= 65535:
        raise ValueError(text)
    return port


def arguments():
    parser = argparse.ArgumentParser(prog="lumen_service.py", description="The client's local test service.")
    parser.add_argument("--port", type=port_number, default=0,
                        help="the port to listen on; when it is taken, or 0, a free one")
    parser.add_argument("work", metavar="WORK")
    parser.add_argument("credentials", metavar="CREDENTIALS.json")
    parser.add_argument("theme", metavar="THEME", nargs="?")
    return parser.parse_args()


def read_credentials(path):
    """The credentials file's values; ValueError says what is wrong with them."""
    with open(path) as f:
        credentials = json.load(f)
    if not isinstance(credentials, dict):
        raise ValueError("not a JSON object")
    for key in ("app_id", "secret_key"):
        if not isinstance(credentials.get(key), str):
            raise ValueError('no text "%s"' % key)
    signing = credentials.get("signing_strings")
    if not isinstance(signing, list) or len(signing) != 2 or not all(isinstance(text, str) for text in signing):
        raise ValueError('"signing_strings" is not two texts')
    return credentials


def listening(make, port):
    """make(port), the server listening on port; on a free port when that one is taken."""
    if port:
        try:
            return make(port)
        except OSError as error:
            if error.errno not in (errno.EADDRINUSE, errno.EACCES):
                raise
    return make(0)


def main():
    options = arguments()
    work, theme_folder = options.work, options.theme
    try:
        credentials = read_credentials(options.credentials)
    except (OSError, ValueError) as e:
        sys.stderr.write("lumen_service.py: cannot read the credentials %s: %s\n" % (options.credentials, e))
        return 1
    try:
        os.makedirs(work, mode=0o700, exist_ok=True)
    except OSError as e:
        sys.stderr.write("lumen_service.py: %s\n" % e)
        return 1
    starter = os.getppid()
    checker, twitter, facebook = Checker(credentials), TwitterService(credentials), FacebookService(credentials)
    ca_file, certificate, rogue = make_certificates(work)

    lock = threading.Lock()
    records = os.path.join(work, "requests.jsonl")

    def record(entry):
        line = json.dumps(hidden_record(entry)) + "\n"
        with lock, open(records, "a") as f:
            f.write(line)

    servers = [listening(lambda port: Server(certificate, checker, twitter, facebook, record, port), options.port),
               Server(rogue, checker, twitter, facebook, record), ThemeServer(theme_folder, record)]
    players = Players(facebook)
    facebook.on_sign_in = players.link_facebook
    for server in servers:
        server.work = work
        server.players = players
    servers[0].http_port = servers[1].http_port = servers[2].server_address[1]
    for server in servers:
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    port = servers[0].server_address[1]
    write_whole(os.path.join(work, "lumen-settings.json"), client_settings(credentials, port, ca_file))
    write_whole(os.path.join(work, "service.json"),
                {"port": port, "untrusted_port": servers[1].server_address[1],
                 "http_port": servers[2].server_address[1], "ca_file": ca_file})

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    while not stop.wait(0.05) and os.getppid() == starter:
        pass
    return 0  # the serving threads are daemons: they end with the process


def client_settings(credentials, port, ca_file):
    """The client's settings for this service: every host of the client is this listener."""
    host = "127.0.0.1:%d" % port
    settings = {"service_host": host, "extra_ca_file": ca_file,
                "twitter_web_host": host, "twitter_api_host": host, "twitter_mobile_host": host,
                "facebook_web_host": host, "facebook_api_host": host}
    for key in ("app_id", "secret_key", "signing_strings", "twitter_consumer_key",
                "twitter_consumer_secret", "facebook_app_id"):
        if key in credentials:
            settings[key] = credentials[key]
    return settings


def write_whole(path, value):
    """Writes value as JSON, readable by the owner only, replacing path only once complete."""
    temporary = path + ".tmp"
    with open(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
        json.dump(value, f)
        f.flush()
        os.fsync(f.fileno())
    os.rename(temporary, path)


if __name__ == "__main__":
    sys.exit(main())
