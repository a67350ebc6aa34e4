#!/usr/bin/python3
"""Serves the browser build: serve-web.py SITE_DIR [PORT] [ADDRESS]

Listens on 127.0.0.1 unless given an address (0.0.0.0 lets a phone on the same network in).
"""
import functools
import http.server
import socket
import sys

TYPES = {".wasm": "application/wasm", ".webmanifest": "application/manifest+json", ".data": "application/octet-stream"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        # The service worker decides what is kept; the browser's own cache must not hold old builds.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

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
    server = http.server.ThreadingHTTPServer((address, port), functools.partial(Handler, directory=site))
    print(f"web: serving {site} at http://{address}:{server.server_address[1]}/", flush=True)
    if address == "0.0.0.0" and lan_address():
        print(f"web: on a phone on this network: http://{lan_address()}:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
