#!/usr/bin/env python3
"""Loopback HTTP server for head photos, notice pictures and other downloads.

Serves the files of one folder over GET and HEAD and prints its port on the
first line of standard output. Faults are chosen per request by a path prefix,
so that one server answers well and badly side by side:

  /fault/404/<path>           answers 404 Not Found
  /fault/notpicture/<path>    answers 200 with a plain-text body
  /fault/never/<path>         reads the request and never answers
  /fault/slow/<ms>/<path>     waits <ms> milliseconds, then serves <path>
  /fault/hold/<name>/<path>   waits until /control/release/<name> is asked
  /fault/redirect/<path>      answers 302 pointing at <path>
  /fault/huge/<path>          answers 200 with a picture's first bytes and then
                              filler, 1 GiB in all, its length not declared
  /fault/trickle/<ms>/<path>  serves <path> one byte every <ms> milliseconds
  /fault/nolength/<path>      serves <path> without Content-Length, closing
                              the connection after the body
  /fault/pause/<name>/<path>  sends the headers and the first half of <path>,
                              then waits until /control/release/<name> is asked
  /fault/biglength/<path>     serves <path> announcing a length of 1 TiB, and
                              closes the connection after the body

The platform's statistics pages, under any path prefix: the install
reporter's .../ZkCol.aspx (t=2 an installation, answered with a new
identifier "id=<n>"; t=3 a removal, whose p is the identifier kept since)
and .../client/clientInstall.html (answered "ok"). Their log entries carry
"report" ("install", "removal" or "install page"), and each is also printed
on standard error. A file of that name in the folder is served instead.

A path /games/<id>/<page>.html that the folder does not hold is answered with
the stand-in game page (standin/game.html), made for this server's port: its
meta tags follow the page name (see STANDIN_PAGES), its advertisement id is
<id> with a time-out of 60 s, and its openAdTag() asks for /ad/<id>. With
--foreign ORIGIN (a second server on another port) the "foreign" page points
its links there, and every page offers a server link on that host.

and the switch --fault applies one of 404, notpicture, never, slow:<ms>, huge
or trickle:<ms> to every request. /control/release/<name> opens a hold (also for later holds of
that name); /control/log returns the request log; /control/huge the bytes
each ended huge body had written, one line each. Every request except the
control ones is appended to the log (and to --log FILE) as one JSON line
{"method", "path"} before it is answered, so a test can count downloads; the
request's Accept and User-Agent headers go in as "accept" and "user-agent".
"""

import argparse
import base64
import html
import json
import mimetypes
import os
import posixpath
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


# Meta tags of the stand-in game pages by page name; any other name is "servers".
# "play" names its server after the sid of its address.
STANDIN_PAGES = {
    "servers": "own",
    "play": "own",
    "pay": "own",
    "foreign": "foreign",
    "keywords": "keywords",
    "news": "none",
    "plain": "none",
}
STANDIN_AD_TIMEOUT = 60


def standin_meta(page, game, query, origin, foreign):
    """The meta tags and settings script of one stand-in game page."""
    kind = STANDIN_PAGES.get(page, "own")
    settings = json.dumps({"game": game, "origin": origin, "foreign": foreign}).replace("<", "\\u003c")
    tags = ['<script>window.lorvanetStandin = %s;</script>' % settings]
    if kind == "keywords":
        tags.append('<meta name="keywords" content="网页游戏">')
    elif kind in ("own", "foreign"):
        host = foreign if kind == "foreign" and foreign else origin
        sid = urllib.parse.parse_qs(query).get("sid", [""])[0]
        server = ("龙腾%s区" % sid) if page == "play" and sid.isdigit() else "龙腾一区"
        bar = {
            "ServerName": server,
            "Announcement": "今晚八点停服维护",
            "AnnouncementURL": "%s/games/%s/news.html" % (host, game),
            "MoreURL": "%s/games/%s/news.html?more=1" % (host, game),
            "ChargeURL": "%s/games/%s/pay.html?game=%s" % (host, game, game),
        }
        # Raw UTF-8 inside the Base64, as the platform's pages write it.
        encoded = base64.b64encode(json.dumps(bar, ensure_ascii=False).encode("utf-8")).decode("ascii")
        subservers = "%s/games/%s/servers.html?gameid=%s&list=sub" % (host, game, game)
        tags.append('<meta name="win-bar" content="%s">' % encoded)
        tags.append('<meta name="win-subservers" content="%s">' % html.escape(subservers))
        tags.append('<meta name="aid" content="%s">' % html.escape(game))
        tags.append('<meta name="timeout" content="%d">' % STANDIN_AD_TIMEOUT)
    return "\n".join(tags)


def statistics_report(path, query):
    """Which report a request to a statistics page is, None for other pages.
    `path` is the request's path after any fault prefix."""
    if path.endswith("/ZkCol.aspx"):
        kind = urllib.parse.parse_qs(query).get("t", [""])[0]
        return {"2": "install", "3": "removal"}.get(kind)
    if path.endswith("/client/clientInstall.html"):
        return "install page"
    return None


class State:
    def __init__(self, root, log_file, fault, foreign=""):
        self.root = os.path.realpath(root)
        self.log_file = log_file
        self.fault = fault
        self.foreign = foreign.rstrip("/")
        self.lock = threading.Lock()
        self.log = []
        self.gates = {}
        self.installs = 0
        # Bytes of each ended huge body, in the order they ended.
        self.huge_sent = []

    def gate(self, name):
        with self.lock:
            if name not in self.gates:
                self.gates[name] = threading.Event()
            return self.gates[name]

    def record(self, method, path, headers=None, report=None):
        entry = {"method": method, "path": path}
        if report:
            entry["report"] = report
        # The headers programs set themselves, for tests that check them.
        for name in ("Accept", "User-Agent"):
            if headers is not None and name in headers:
                entry[name.lower()] = headers[name]
        with self.lock:
            self.log.append(entry)
            if self.log_file:
                with open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")


class Handler(BaseHTTPRequestHandler):
    server_version = "lorvanet-http/1"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        if os.environ.get("LORVANET_HTTP_VERBOSE"):
            sys.stderr.write("%s\n" % (fmt % args))

    def do_HEAD(self):
        self.handle_request(head=True)

    def do_GET(self):
        self.handle_request(head=False)

    def send_body(self, code, body, content_type, head, extra=None):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def handle_request(self, head):
        state = self.server.state
        parsed = urllib.parse.urlsplit(self.path)
        path = urllib.parse.unquote(parsed.path)

        if path.startswith("/control/"):
            self.control(path[len("/control/"):], head)
            return

        report = statistics_report(path, parsed.query)
        state.record(self.command, self.path, self.headers, report)

        fault = state.fault
        parts = path.lstrip("/").split("/")
        if len(parts) >= 2 and parts[0] == "fault":
            kind = parts[1]
            rest = parts[2:]
            if kind in ("slow", "hold", "trickle", "pause") and rest:
                fault = kind + ":" + rest[0]
                rest = rest[1:]
            else:
                fault = kind
            path = "/" + "/".join(rest)

        if fault == "never":
            # Keep the connection open and say nothing until the server stops.
            threading.Event().wait()
            return
        if fault == "404":
            self.send_body(404, b"not found\n", "text/plain", head)
            return
        if fault == "notpicture":
            self.send_body(200, b"this is not a picture\n", "image/png", head)
            return
        if fault == "redirect":
            self.send_body(302, b"", "text/plain", head, {"Location": path})
            return
        if fault == "huge":
            self.send_huge(head)
            return
        if fault and fault.startswith("trickle:"):
            try:
                self.wfile = TrickleWriter(self.wfile, int(fault[8:]) / 1000.0)
            except ValueError:
                pass
        if fault and fault.startswith("slow:"):
            try:
                time.sleep(int(fault[5:]) / 1000.0)
            except ValueError:
                pass
        if fault and fault.startswith("hold:"):
            state.gate(fault[5:]).wait()
        if fault == "nolength":
            self.serve_file(path, head, length=False)
            return
        if fault == "biglength":
            self.serve_file(path, head, announce=1 << 40)
            return
        if fault and fault.startswith("pause:"):
            self.serve_file(path, head, pause=fault[6:])
            return

        if report and self.serve_statistics(path, parsed.query, report, head):
            return
        if path.startswith("/ad/"):
            # The stand-in pages' advertisement: only its hit in the log matters.
            self.send_body(200, b"ad\n", "text/plain", head)
            return
        if self.serve_standin_game(path, parsed.query, head):
            return
        self.serve_file(path, head)

    def serve_statistics(self, path, query, report, head):
        """Answers a statistics page the served folder does not hold."""
        state = self.server.state
        full = os.path.realpath(os.path.join(state.root, path.lstrip("/")))
        if full.startswith(state.root + os.sep) and os.path.isfile(full):
            return False
        if report == "install":
            with state.lock:
                state.installs += 1
                body = "id=%d" % state.installs
        else:
            body = "ok"
        sys.stderr.write("statistics: %s %s\n" % (report, query))
        sys.stderr.flush()
        self.send_body(200, body.encode(), "text/plain; charset=utf-8", head)
        return True

    def serve_standin_game(self, path, query, head):
        """Serves the stand-in game page (standin/game.html beside this script)
        for /games/<id>/<page>.html when the served folder has no such file."""
        state = self.server.state
        parts = path.lstrip("/").split("/")
        if len(parts) != 3 or parts[0] != "games" or not parts[2].endswith(".html"):
            return False
        full = os.path.realpath(os.path.join(state.root, *parts))
        if full.startswith(state.root + os.sep) and os.path.isfile(full):
            return False
        page = os.path.join(os.path.dirname(os.path.abspath(__file__)), "standin", "game.html")
        with open(page, "r", encoding="utf-8") as f:
            template = f.read()
        origin = "http://127.0.0.1:%d" % self.server.server_address[1]
        meta = standin_meta(parts[2][:-len(".html")], parts[1], query, origin, state.foreign)
        body = template.replace("<!--lorvanet:meta-->", meta).encode("utf-8")
        self.send_body(200, body, "text/html; charset=utf-8", head)
        return True

    def serve_file(self, path, head, length=True, pause=None, announce=None):
        state = self.server.state
        clean = posixpath.normpath(path).lstrip("/")
        full = os.path.realpath(os.path.join(state.root, clean))
        if os.path.isdir(full):
            # A folder's page, as the platform's web server answers for
            # addresses such as /about/maker.
            full = os.path.join(full, "index.html")
        if not (full == state.root or full.startswith(state.root + os.sep)) or not os.path.isfile(full):
            self.send_body(404, b"not found\n", "text/plain", head)
            return
        with open(full, "rb") as f:
            body = f.read()
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        if not length:
            # The end of the body is the end of the connection.
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if not head:
                self.wfile.write(body)
            return
        if announce is not None:
            # A length the body never reaches: the end of the connection ends it.
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(announce))
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            if not head:
                self.wfile.write(body)
            return
        if pause is not None and not head:
            half = len(body) // 2
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:half])
            self.wfile.flush()
            state.gate(pause).wait()
            self.wfile.write(body[half:])
            return
        self.send_body(200, body, ctype, head)

    def send_huge(self, head):
        """A body far larger than any picture, so that only the bytes as they
        arrive can show its size; stops when the client goes away."""
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        if head:
            return
        start = b"\x89PNG\r\n\x1a\n"
        chunk = b"\0" * 65536
        sent = 0
        try:
            self.wfile.write(start)
            sent = len(start)
            while sent < HUGE_BODY_BYTES:
                self.wfile.write(chunk)
                sent += len(chunk)
        finally:
            # How far a client read before it went away (written, not all read).
            with self.server.state.lock:
                self.server.state.huge_sent.append(sent)

    def control(self, command, head):
        state = self.server.state
        if command.startswith("release/"):
            state.gate(command[len("release/"):]).set()
            self.send_body(200, b"released\n", "text/plain", head)
        elif command == "huge":
            with state.lock:
                body = "".join("%d\n" % n for n in state.huge_sent).encode()
            self.send_body(200, body, "text/plain", head)
        elif command == "log":
            with state.lock:
                body = "".join(json.dumps(e) + "\n" for e in state.log).encode()
            self.send_body(200, body, "application/json", head)
        else:
            self.send_body(404, b"unknown control\n", "text/plain", head)


HUGE_BODY_BYTES = 1 << 30


class TrickleWriter:
    """Hands the answer on one byte at a time, each after a pause: never
    silent long enough for an idle time-out, and never done."""

    def __init__(self, out, delay):
        self.out = out
        self.delay = delay

    def write(self, data):
        for i in range(len(data)):
            try:
                self.out.write(data[i:i + 1])
                self.out.flush()
            except (BrokenPipeError, ConnectionResetError):
                # The client gave up, which is what the trickle is for.
                return len(data)
            time.sleep(self.delay)
        return len(data)

    def close(self):
        self.out.close()

    def flush(self):
        self.out.flush()

    @property
    def closed(self):
        # The request handler's clean-up asks this of its writer.
        return self.out.closed


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gave up (time-out, deleted downloader) is no fault of ours.
        if isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            return
        super().handle_error(request, client_address)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", default=".", help="folder whose files are served")
    ap.add_argument("--port", type=int, default=0, help="port on 127.0.0.1 (0: a free one)")
    ap.add_argument("--log", default="", help="file that receives one JSON line per request")
    ap.add_argument("--fault", default="", help="404, notpicture, never or slow:<ms> for every request")
    ap.add_argument("--foreign", default="", help="origin of a second server that the stand-in pages treat as a foreign host")
    args = ap.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.root, args.log, args.fault, args.foreign)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
