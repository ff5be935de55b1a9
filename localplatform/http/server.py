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

A path /games/<id>/<page>.html that the folder does not hold is answered with
the stand-in game page (standin/game.html).

and the switch --fault applies one of 404, notpicture, never or slow:<ms> to
every request. /control/release/<name> opens a hold (also for later holds of
that name); /control/log returns the request log. Every request except the
control ones is appended to the log (and to --log FILE) as one JSON line
{"method", "path"} before it is answered, so a test can count downloads; the
request's Accept and User-Agent headers go in as "accept" and "user-agent".
"""

import argparse
import json
import mimetypes
import os
import posixpath
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, root, log_file, fault):
        self.root = os.path.realpath(root)
        self.log_file = log_file
        self.fault = fault
        self.lock = threading.Lock()
        self.log = []
        self.gates = {}

    def gate(self, name):
        with self.lock:
            if name not in self.gates:
                self.gates[name] = threading.Event()
            return self.gates[name]

    def record(self, method, path, headers=None):
        entry = {"method": method, "path": path}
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

        state.record(self.command, self.path, self.headers)

        fault = state.fault
        parts = path.lstrip("/").split("/")
        if len(parts) >= 2 and parts[0] == "fault":
            kind = parts[1]
            rest = parts[2:]
            if kind in ("slow", "hold") and rest:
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
        if fault and fault.startswith("slow:"):
            try:
                time.sleep(int(fault[5:]) / 1000.0)
            except ValueError:
                pass
        if fault and fault.startswith("hold:"):
            state.gate(fault[5:]).wait()

        if self.serve_standin_game(path, head):
            return
        self.serve_file(path, head)

    def serve_standin_game(self, path, head):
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
        with open(page, "rb") as f:
            body = f.read()
        self.send_body(200, body, "text/html; charset=utf-8", head)
        return True

    def serve_file(self, path, head):
        state = self.server.state
        clean = posixpath.normpath(path).lstrip("/")
        full = os.path.realpath(os.path.join(state.root, clean))
        if not (full == state.root or full.startswith(state.root + os.sep)) or not os.path.isfile(full):
            self.send_body(404, b"not found\n", "text/plain", head)
            return
        with open(full, "rb") as f:
            body = f.read()
        ctype = mimetypes.guess_type(full)[0] or "application/octet-stream"
        self.send_body(200, body, ctype, head)

    def control(self, command, head):
        state = self.server.state
        if command.startswith("release/"):
            state.gate(command[len("release/"):]).set()
            self.send_body(200, b"released\n", "text/plain", head)
        elif command == "log":
            with state.lock:
                body = "".join(json.dumps(e) + "\n" for e in state.log).encode()
            self.send_body(200, body, "application/json", head)
        else:
            self.send_body(404, b"unknown control\n", "text/plain", head)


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
    args = ap.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(args.root, args.log, args.fault)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
