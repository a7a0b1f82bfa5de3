#!/usr/bin/env python3
"""Serves the demo site, a small stand-in for the hosted Tessamo application.

    python3 demo/serve.py --port 18431 [--host 127.0.0.1] [--quiet]

Prints one line "serving demo on http://HOST:PORT/" once it accepts connections, and stops
cleanly on SIGTERM or SIGINT. Standard library only, so it runs wherever Python 3 does.
"""

import argparse
import signal
import socket
import sys
import threading
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import urlsplit

HERE = Path(__file__).resolve().parent

# A fixed set of routes: the site serves these files and nothing else from the disk.
ROUTES = {
    "/": (HERE / "index.html", "text/html; charset=utf-8"),
    "/quick": (HERE / "quick.html", "text/html; charset=utf-8"),
    "/tessamo.css": (HERE / "tessamo.css", "text/css; charset=utf-8"),
    "/main.js": (HERE / "main.js", "text/javascript; charset=utf-8"),
    "/quick.js": (HERE / "quick.js", "text/javascript; charset=utf-8"),
    # The same mark as the shell's icon, so the two cannot drift apart.
    "/tessamo.svg": (HERE.parent / "icons" / "tessamo.svg", "image/svg+xml"),
}


class Handler(BaseHTTPRequestHandler):
    server_version = "TessamoDemo/1"
    quiet = False

    def do_GET(self):
        self._answer(with_body=True)

    def do_HEAD(self):
        self._answer(with_body=False)

    def _answer(self, with_body):
        route = ROUTES.get(urlsplit(self.path).path)
        body, content_type, status = b"not found\n", "text/plain; charset=utf-8", HTTPStatus.NOT_FOUND
        if route is not None:
            try:
                body, content_type, status = route[0].read_bytes(), route[1], HTTPStatus.OK
            except OSError:
                pass
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        # Edits to the pages show on the next reload, without a stale copy in the web view's cache.
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def log_message(self, format, *args):  # noqa: A002 (the base class names it so)
        if not self.quiet:
            super().log_message(format, *args)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away mid-answer is ordinary for a browser; anything else is reported.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="Serve the Tessamo demo site.")
    parser.add_argument("--port", type=int, default=18431, help="port to listen on (0: any free one)")
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on")
    parser.add_argument("--quiet", action="store_true", help="do not log requests")
    args = parser.parse_args()

    Handler.quiet = args.quiet
    ipv6 = ":" in args.host
    Server.address_family = socket.AF_INET6 if ipv6 else socket.AF_INET
    try:
        server = Server((args.host, args.port), Handler)
    except OSError as error:
        print(f"serve.py: cannot listen on {args.host}:{args.port}: {error.strerror or error}",
              file=sys.stderr)
        return 1

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())

    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1})
    worker.start()
    host = f"[{args.host}]" if ipv6 else args.host
    print(f"serving demo on http://{host}:{server.server_address[1]}/", flush=True)
    try:
        # The handlers run on this thread and end the wait.
        stop.wait()
    finally:
        server.shutdown()
        worker.join()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
