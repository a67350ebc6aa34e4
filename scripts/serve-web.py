#!/usr/bin/python3
"""Serves the browser build: serve-web.py SITE_DIR [PORT] [ADDRESS]

Listens on 127.0.0.1 unless given an address (0.0.0.0 lets a phone on the same network in).
With RANKING=http://HOST:PORT in the environment, /v1/... is passed to that ranking server, so
that the page finds its world ranking on its own origin.
Sends the .br or .gz copy that make web wrote beside a file when the browser accepts it; files
whose names carry their content's hash are kept by the browser for a year, the rest revalidated.
"""
import email.utils
import functools
import http.server
import os
import re
import socket
import sys
import urllib.error
import urllib.request

TYPES = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".data": "application/octet-stream",
         ".js": "text/javascript"}
# rolvena.0123456789ab.wasm: the name changes whenever the bytes do.
HASHED = re.compile(r"\.[0-9a-f]{12,}\.[a-z0-9]+$")
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))  # in the order they are preferred
MAX_API_BODY = 1 << 20  # the ranking server refuses far less; nothing larger is read here
API_SECONDS = 30


def accepted(header):
    """Encodings the Accept-Encoding header allows (q=0 refuses one)."""
    allowed = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = re.search(r"q\s*=\s*([0-9.]+)", params)
        if name and not (q and float(q.group(1)) == 0):
            allowed.add(name.strip().lower())
    return allowed


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    ranking = None  # the ranking server's URL, without a trailing slash

    def do_GET(self):
        if not self.pass_to_ranking():
            super().do_GET()

    def do_HEAD(self):
        if not self.pass_to_ranking():
            super().do_HEAD()

    def do_POST(self):
        if not self.pass_to_ranking():
            self.send_error(405)

    def pass_to_ranking(self):
        """Hands a /v1 request to the ranking server and its answer back; False for other paths."""
        if not self.ranking or not (self.path == "/v1" or self.path.startswith(("/v1/", "/v1?"))):
            return False
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_API_BODY:
            self.answer(413, b'{"error":"body too large"}', "application/json")
            return True
        body = self.rfile.read(length) if length else None
        headers = {"Content-Type": self.headers.get("Content-Type") or "application/json"}
        request = urllib.request.Request(self.ranking + self.path, data=body, method=self.command, headers=headers)
        try:
            with urllib.request.urlopen(request, timeout=API_SECONDS) as answer:
                self.answer(answer.status, answer.read(), answer.headers.get("Content-Type"))
        except urllib.error.HTTPError as error:
            self.answer(error.code, error.read(), error.headers.get("Content-Type"))
        except OSError:
            self.answer(502, b'{"error":"the ranking server cannot be reached"}', "application/json")
        return True

    def answer(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type or "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        allowed = accepted(self.headers.get("Accept-Encoding"))
        encoding, sent = None, path
        for name, suffix in ENCODINGS:
            if name in allowed and os.path.isfile(path + suffix):
                encoding, sent = name, path + suffix
                break
        compressible = any(os.path.isfile(path + suffix) for _, suffix in ENCODINGS)
        try:
            body = open(sent, "rb")
        except OSError:
            self.send_error(404)
            return None
        stat = os.fstat(body.fileno())
        mtime = email.utils.formatdate(stat.st_mtime, usegmt=True)
        if self.headers.get("If-Modified-Since") == mtime and not HASHED.search(path):
            body.close()
            self.send_response(304)
            self.send_caching(path, compressible)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Last-Modified", mtime)
        self.send_caching(path, compressible)
        self.end_headers()
        return body

    def send_caching(self, path, compressible):
        if compressible:
            self.send_header("Vary", "Accept-Encoding")
        # A hashed name never changes its bytes; the page, its loader and the service worker
        # name them, and are asked again each time.
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if HASHED.search(path) else "no-cache")

    def log_message(self, format, *args):
        pass


def lan_address():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        try:
            probe.connect(("192.0.2.1", 9))  # no packet is sent; this only picks the outgoing interface
            return probe.getsockname()[0]
        except OSError:
            return None


def main():
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    address = sys.argv[3] if len(sys.argv) > 3 else "127.0.0.1"
    Handler.ranking = os.environ.get("RANKING", "").rstrip("/") or None
    if Handler.ranking and not re.match(r"^https?://[^/\s]+$", Handler.ranking):
        sys.exit(f"serve-web: RANKING={Handler.ranking} is not http://HOST:PORT")
    server = http.server.ThreadingHTTPServer((address, port), functools.partial(Handler, directory=site))
    print(f"web: serving {site} at http://{address}:{server.server_address[1]}/", flush=True)
    if Handler.ranking:
        print(f"web: /v1 goes to the ranking server at {Handler.ranking}", flush=True)
    if address == "0.0.0.0" and lan_address():
        print(f"web: on a phone on this network: http://{lan_address()}:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
