"""The desktop game with --ranking against a ranking server on 127.0.0.1: the autopilot's runs ride
the server's tickets and are sent, ranked with the distances they printed, and their served
replays verify in the game; a run the server cannot take waits in the settings and is sent by a
later launch, once."""
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "ranking"))
from harness import GAME, Server  # noqa: E402

# The headless game rides faster than real time: the allowance lets its runs arrive at once.
INSTANT = ["--ride-allowance-ms", "100000000", "--rate-key", "100000", "--rate-address", "100000"]
RUN = re.compile(r"^run \d+: (\d+) m in \d+ frames")
SENT = re.compile(r"^ranking: run of (\d+) m sent as run (\d+)$")


def play(data, url, *flags):
    """The headless game on `data` against `url`: its stdout lines."""
    args = [GAME, "--headless", "--data-dir", data, "--ranking", url] + list(flags)
    done = subprocess.run(args, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, (args, done.returncode, done.stderr[-2000:])
    return done.stdout.splitlines(), done.stderr


class Gate:
    """A proxy in front of the server that, while closed, drops every submission unanswered (the
    network gone as the run is sent) and passes everything else."""

    def __init__(self, target):
        gate = self
        self.open = True
        self.dropped = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *_):
                pass

            def forward(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else None
                if self.path.startswith("/v1/runs") and self.command == "POST" and not gate.open:
                    gate.dropped += 1
                    self.close_connection = True
                    return
                request = urllib.request.Request(target + self.path, data=body, method=self.command,
                                                 headers={"Content-Type": "application/json"})
                try:
                    with urllib.request.urlopen(request, timeout=30) as answer:
                        status, text = answer.status, answer.read()
                except urllib.error.HTTPError as error:
                    status, text = error.code, error.read()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(text)))
                self.end_headers()
                self.wfile.write(text)

            do_GET = forward
            do_POST = forward

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DesktopRanking(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="rolvena-rankhost-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.server = Server("--data", os.path.join(self.dir, "server"), *INSTANT)
        self.addCleanup(self.server.cleanup)

    def data(self, name):
        path = os.path.join(self.dir, name)
        os.makedirs(path, exist_ok=True)
        return path

    def test_runs_ride_tickets_are_ranked_as_printed_and_their_replays_verify(self):
        best = {}
        for name, seed in [("Ann", "3"), ("Bø", "4")]:
            lines, _ = play(self.data(name), self.server.url, "--autopilot", "expert", "--runs", "3", "--seed", seed,
                            "--ranking-name", name)
            ridden = [int(RUN.match(line).group(1)) for line in lines if RUN.match(line)]
            sent = [(int(m.group(1)), int(m.group(2))) for m in map(SENT.match, lines) if m]
            self.assertEqual(len(ridden), 3, lines)
            self.assertEqual([metres for metres, _ in sent], ridden, "every run rode a ticket and was sent")
            for metres, run_id in sent:
                state = self.server.outcome(run_id)
                self.assertEqual((state["status"], state["metres"]), ("verified", metres), (name, state))
            best[name] = max(ridden)

        status, board, _ = self.server.call("GET", "/v1/board?limit=10")
        self.assertEqual(status, 200)
        self.assertEqual(sorted((entry["name"], entry["metres"]) for entry in board["top"]), sorted(best.items()))
        for entry in board["top"]:
            status, replay, _ = self.server.call("GET", "/v1/runs/%d/replay" % entry["run"])
            self.assertEqual(status, 200)
            path = os.path.join(self.dir, "run-%d.txt" % entry["run"])
            with open(path, "w") as out:
                out.write(replay)
            check = subprocess.run([GAME, "--verify", path], capture_output=True, text=True, timeout=120)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertIn("verified: %d m" % entry["metres"], check.stdout)

    def test_a_run_that_cannot_be_sent_waits_in_the_settings_and_a_later_launch_sends_it_once(self):
        gate = Gate(self.server.url)
        self.addCleanup(gate.close)
        data = self.data("offline")
        gate.open = False
        lines, err = play(data, gate.url, "--autopilot", "expert", "--runs", "1", "--seed", "6")
        metres = int(next(RUN.match(line).group(1) for line in lines if RUN.match(line)))
        self.assertGreater(gate.dropped, 0, "the game tried to send the run")
        self.assertIn("run of %d m kept to send later" % metres, err)
        self.assertFalse([line for line in lines if SENT.match(line)], lines)
        status, board, _ = self.server.call("GET", "/v1/board")
        self.assertEqual(board["entries"], 0, "nothing reached the server")

        gate.open = True
        lines, _ = play(data, gate.url, "--frames", "30")  # the title, and the send behind it
        sent = [(int(m.group(1)), int(m.group(2))) for m in map(SENT.match, lines) if m]
        self.assertEqual([m for m, _ in sent], [metres], lines)
        state = self.server.outcome(sent[0][1])
        self.assertEqual((state["status"], state["metres"]), ("verified", metres))

        lines, _ = play(data, gate.url, "--frames", "30")
        self.assertFalse([line for line in lines if SENT.match(line)], "sent once: " + "\n".join(lines))
        status, board, _ = self.server.call("GET", "/v1/board")
        self.assertEqual(board["entries"], 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
