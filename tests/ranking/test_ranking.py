"""The ranking server end to end on 127.0.0.1: runs ridden by the game's autopilot are submitted,
re-ridden and ranked; bad submissions are refused with their reasons and rank nothing; on
PostgreSQL, several server processes and workers share one queue and lose nothing."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import Server, rides, wait_until  # noqa: E402

# Riding takes no real time here: the allowance lets a run arrive as soon as it is ridden, and the
# rates are not limited. The too-fast and rate cases run servers of the default allowance and limits.
INSTANT = ["--ride-allowance-ms", "100000000", "--rate-key", "100000", "--rate-address", "100000"]


class TempDir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="rolvena-ranking-test-")
        return self.path

    def __exit__(self, *_):
        shutil.rmtree(self.path, ignore_errors=True)


def ride_ticket(server, name, key=None, novice=False, line_end="\n"):
    """A ticket, the autopilot's ride of its seed, and the submission: (key, run id, ride)."""
    ticket = server.ticket(key)
    key = key or ticket["key"]
    ride = rides(ticket["seed"], novice=novice)[ticket["seed"]]
    status, body, _ = server.submit(ticket["ticket"], key, name, ride["replay"].replace("\n", line_end))
    assert status == 202 and body["status"] == "queued", (status, body)
    return key, body["id"], ride


class ServerTest(unittest.TestCase):
    def start(self, *flags, **kwargs):
        server = Server(*flags, **kwargs)
        self.addCleanup(server.cleanup)
        return server


class EndToEnd(ServerTest):
    def test_runs_are_ridden_ranked_and_their_replays_verify_in_the_game(self):
        with TempDir() as data:
            server = self.start("--data", data, *INSTANT)
            try:
                players = {}
                replays = {}
                for name, line_end in [("Ann", "\r\n"), ("Bo", "\n"), ("Chloé", "\n"), ("ダイ", "\n")]:
                    key, run_id, ride = ride_ticket(server, name, line_end=line_end)
                    players[name] = (key, run_id, ride["metres"])
                    replays[run_id] = ride["replay"]
                for name, (key, run_id, metres) in players.items():
                    state = server.outcome(run_id)
                    self.assertEqual(state["status"], "verified", (name, state))
                    self.assertEqual(state["metres"], metres, name)
                    self.assertTrue(state["ranked"], name)

                status, board, _ = server.call("GET", "/v1/board?limit=10")
                self.assertEqual(status, 200)
                expected = sorted(players.items(), key=lambda item: (-item[1][2], item[1][1]))
                self.assertEqual([(e["name"], e["metres"], e["run"]) for e in board["top"]],
                                 [(name, metres, run) for name, (_, run, metres) in expected])
                self.assertEqual(board["entries"], 4)
                places = [e["place"] for e in board["top"]]
                self.assertEqual(places[0], 1)
                self.assertEqual(places, sorted(places))

                # The player's own place with the neighbours on each side.
                last_name, (last_key, last_run, _) = expected[-1]
                status, board, _ = server.call("GET", "/v1/board?limit=1&around=" + last_key)
                self.assertEqual(len(board["top"]), 1)
                self.assertEqual([e["run"] for e in board["around"]], [run for _, (_, run, _) in expected[-3:]])
                self.assertEqual(board["around"][-1]["name"], last_name)

                # Replays are served as the game writes them, whatever line ends they came with.
                for run_id, replay in replays.items():
                    self.assertEqual(server.call("GET", "/v1/runs/%d/replay" % run_id)[1], replay)
                # Any ranked run's replay verifies in the game itself.
                best_run = expected[0][1][1]
                status, replay, _ = server.call("GET", "/v1/runs/%d/replay" % best_run)
                self.assertEqual(status, 200)
                path = os.path.join(data, "best.txt")
                with open(path, "w") as out:
                    out.write(replay)
                verified = subprocess.run([harness.GAME, "--verify", path, "--data-dir", data], capture_output=True,
                                          text=True)
                self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
                self.assertIn("verified: %d m" % expected[0][1][2], verified.stdout)
            finally:
                self.assertEqual(server.stop(), 0)
            self.assertTrue(server.line_matching(lambda l: l.endswith("stopped")))
            # One line a request in the common log format, and no key in any of them.
            self.assertRegex(server.out[0], r'^127\.0\.0\.1 - - \[\d\d/\w\w\w/\d{4}:\d\d:\d\d:\d\d \+0000\] '
                                            r'"POST /v1/tickets HTTP/1\.1" 201 \d+ ')
            log = "\n".join(server.out)
            for key, _, _ in players.values():
                self.assertNotIn(key, log)

    def test_a_run_no_better_than_the_best_waits_and_a_restart_finds_the_queue(self):
        with TempDir() as data:
            server = self.start("--data", data, *INSTANT)
            key, first, first_ride = ride_ticket(server, "Ann", novice=True)
            self.assertEqual(server.outcome(first)["status"], "verified")
            self.assertEqual(server.stop(), 0)

            # Submissions taken with no worker running wait in the database: runs that cannot beat
            # the ranked best, then one that can.
            server = self.start("--data", data, "--no-worker", *INSTANT)
            submitted = []  # (run id, metres), in the order they came
            beats = lambda run: run[1] > first_ride["metres"]  # noqa: E731
            for _ in range(40):
                # Novices until one falls short of the first, then experts until one beats it.
                novice = not any(not beats(run) for run in submitted)
                _, run_id, ride = ride_ticket(server, "Ann", key=key, novice=novice)
                submitted.append((run_id, ride["metres"]))
                if not novice and beats(submitted[-1]):
                    break
            improving = [run for run in submitted if beats(run)]
            rest = [run for run in submitted if not beats(run)]
            self.assertTrue(rest and beats(submitted[-1]), submitted)
            self.assertEqual(server.call("GET", "/v1/health")[1]["queued"], len(submitted))
            self.assertEqual(server.stop(), 0)

            server = self.start("--data", data, *INSTANT)
            try:
                states = {run_id: server.outcome(run_id) for run_id, _ in submitted}
                self.assertTrue(all(s["status"] == "verified" for s in states.values()), states)
                # The runs that could change the board were ridden first, though one came last.
                order = [int(l.split("verifying run ")[1]) for l in server.lines if "verifying run " in l]
                self.assertEqual(order, [run_id for run_id, _ in improving + rest])
                best = max(improving, key=lambda run: (run[1], -run[0]))
                ranked = [run_id for run_id, _ in submitted if server.call("GET", "/v1/runs/%d" % run_id)[1]["ranked"]]
                self.assertEqual(ranked, [best[0]])
                status, board, _ = server.call("GET", "/v1/board")
                self.assertEqual([(e["run"], e["metres"]) for e in board["top"]], [best])
                self.assertEqual(board["entries"], 1)
            finally:
                self.assertEqual(server.stop(), 0)


def tampered(replay):
    """The same run claiming ten more metres."""
    lines = replay.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("end "):
            _, steps, metres, reason = line.split(" ", 3)
            lines[i] = "end %s %d %s" % (steps, int(metres) + 10, reason)
    return "\n".join(lines) + "\n"


def flipped_finger(replay):
    """The same run with its finger held differently for six steps."""
    lines = replay.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("finger ") and len(line) > 40:
            chars = list(line)
            chars[30] = "A" if chars[30] != "A" else "_"
            lines[i] = "".join(chars)
    return "\n".join(lines) + "\n"


class Rejections(ServerTest):
    def test_bad_submissions_get_their_reasons_and_rank_nothing(self):
        with TempDir() as data:
            server = self.start("--data", data, *INSTANT)
            try:
                own = server.ticket()
                other = server.ticket()
                seeds = rides(own["seed"], other["seed"])
                replay = seeds[own["seed"]]["replay"]

                def fresh():
                    return server.ticket(own["key"])["ticket"]

                used = fresh()
                status, body, _ = server.submit(used, own["key"], "Ann", "# rolvena run 1\nseed 1\n")
                self.assertEqual(status, 400, body)  # refused before its ticket is used

                queued = []  # (case, run id, reason expected in the verdict)

                def ride_with(seed_of_ticket):
                    ticket = server.ticket(own["key"])
                    ridden = rides(ticket["seed"])[ticket["seed"]]["replay"]
                    return ticket["ticket"], ridden

                ticket, ridden = ride_with(own)
                status, body, _ = server.submit(ticket, own["key"], "Ann", tampered(ridden))
                queued.append(("claims more metres", body["id"], "tampered: differs"))
                ticket, ridden = ride_with(own)
                status, body, _ = server.submit(ticket, own["key"], "Ann", flipped_finger(ridden))
                queued.append(("finger changed", body["id"], "tampered: differs"))
                status, body, _ = server.submit(fresh(), own["key"], "Ann", seeds[other["seed"]]["replay"])
                queued.append(("another seed", body["id"], "changed seed: the replay rides seed %d" % other["seed"]))
                # A run ridden on the player's first ticket, sent with a second one.
                status, body, _ = server.submit(fresh(), own["key"], "Ann", replay)
                queued.append(("first ticket's ride on a second", body["id"], "changed seed"))
                for case, run_id, reason in queued:
                    state = server.outcome(run_id)
                    self.assertEqual(state["status"], "rejected", case)
                    self.assertIn(reason, state["reason"], case)

                status, body, _ = server.submit(own["ticket"], own["key"], "Ann", "x" * 10)
                self.assertEqual(status, 400)
                big = '{"ticket": "%s", "key": "%s", "name": "Ann", "replay": "%s"}' % (fresh(), own["key"], "A" * 70000)
                refused = [
                    # case, ticket, key, name, replay, status, reason
                    ("foreign ticket", other["ticket"], own["key"], "Ann", replay, 403, "ticket belongs to another player"),
                    ("unknown ticket", "0" * 32, own["key"], "Ann", replay, 404, "unknown ticket"),
                    ("unknown key", own["ticket"], "f" * 32, "Ann", replay, 403, "unknown key"),
                    ("malformed key", own["ticket"], "KEY", "Ann", replay, 400, "key is malformed"),
                    ("malformed ticket", "x", own["key"], "Ann", replay, 400, "ticket is malformed"),
                    ("empty name", own["ticket"], own["key"], "", replay, 400, "name is empty"),
                    ("spaces", own["ticket"], own["key"], "   ", replay, 400, "name is only spaces"),
                    ("long name", own["ticket"], own["key"], "n" * 21, replay, 400, "longer than 20"),
                    ("control", own["ticket"], own["key"], "A\u0007nn", replay, 400, "control or invisible"),
                    ("newline", own["ticket"], own["key"], "A\nnn", replay, 400, "control or invisible"),
                    ("right-to-left override", own["ticket"], own["key"], "\u202eAnn", replay, 400,
                     "control or invisible"),
                    ("isolate", own["ticket"], own["key"], "Ann\u2067", replay, 400, "control or invisible"),
                    ("zero width", own["ticket"], own["key"], "A\u200bnn", replay, 400, "control or invisible"),
                    ("not a replay", own["ticket"], own["key"], "Ann", "hello", 400, "replay is malformed"),
                    ("changed rules", own["ticket"], own["key"], "Ann", replay.replace("\nend ", "\nrules no-rocks\nend ", 1),
                     400, "replay rides under changed rules (no rocks)"),
                ]
                for case, ticket, key, name, text, want_status, reason in refused:
                    status, body, _ = server.submit(ticket, key, name, text)
                    self.assertEqual(status, want_status, case)
                    self.assertIn(reason, body["error"], case)

                raw_cases = [
                    ("oversized body", big.encode(), 413, "body too large"),
                    ("not JSON", b"{\"ticket\":", 400, "body is not JSON"),
                    ("not an object", b"[1, 2]", 400, "not a JSON object"),
                    ("name of invalid UTF-8", ('{"ticket":"%s","key":"%s","name":"A' % (own["ticket"], own["key"])).encode()
                     + b"\xff" + ('","replay":%s}' % __import__("json").dumps(replay)).encode(), 400, "not JSON"),
                ]
                for case, raw, want_status, reason in raw_cases:
                    status, body, _ = server.call("POST", "/v1/runs", raw=raw)
                    self.assertEqual(status, want_status, case)
                    self.assertIn(reason, body["error"], case)

                # The first ticket's own ride, at last: accepted once, refused the second time.
                status, body, _ = server.submit(own["ticket"], own["key"], "Ann", replay)
                self.assertEqual(status, 202, body)
                first = body["id"]
                status, body, _ = server.submit(own["ticket"], own["key"], "Ann", replay)
                self.assertEqual((status, body["error"]), (409, "ticket already used"))
                self.assertEqual(server.outcome(first)["status"], "verified")
                status, board, _ = server.call("GET", "/v1/board")
                self.assertEqual([e["run"] for e in board["top"]], [first])  # nothing else ranked

                for path in ["/v1/runs/0", "/v1/runs/abc", "/v1/runs/99999", "/v1/runs/%d/replay" % queued[0][1],
                             "/v1/nowhere"]:
                    status, body, _ = server.call("GET", path)
                    self.assertEqual(status, 404, path)
                    self.assertIn("error", body, path)
                for query in ["limit=0", "limit=101", "limit=x", "around=nokey", "limit=1&limit=2"]:
                    status, body, _ = server.call("GET", "/v1/board?" + query)
                    self.assertEqual(status, 400, query)
            finally:
                self.assertEqual(server.stop(), 0)

    def test_a_run_sent_sooner_than_it_could_be_ridden_is_too_fast(self):
        with TempDir() as data:
            server = self.start("--data", data)  # the default allowance
            try:
                ticket = server.ticket()
                ride = rides(ticket["seed"])[ticket["seed"]]
                self.assertGreater(ride["steps"], 60 * 5)  # a ride of seconds, sent at once
                status, body, _ = server.submit(ticket["ticket"], ticket["key"], "Ann", ride["replay"])
                state = server.outcome(body["id"])
                self.assertEqual(state["status"], "rejected")
                self.assertRegex(state["reason"], r"^too fast: a ride of \d+\.\d s arrived \d+\.\d s after its ticket$")
                self.assertEqual(server.call("GET", "/v1/board")[1]["entries"], 0)
            finally:
                self.assertEqual(server.stop(), 0)

    def test_rates_are_limited_per_address_and_per_key_and_cors_allows_the_page_only(self):
        with TempDir() as data:
            server = self.start("--data", data, "--no-worker", "--rate-key", "10", "--rate-address", "40",
                            "--cors-origin", "https://rolvena.example")
            try:
                key = server.ticket()["key"]
                statuses = [server.call("POST", "/v1/tickets", {"key": key})[0] for _ in range(12)]
                self.assertIn(429, statuses)
                self.assertEqual(server.call("POST", "/v1/tickets", {"key": key})[1]["error"],
                                 "too many requests for this key")
                while server.call("POST", "/v1/tickets", {})[0] == 201:
                    pass
                self.assertEqual(server.call("POST", "/v1/tickets", {})[1]["error"],
                                 "too many requests from this address")

                _, _, headers = server.call("GET", "/v1/health", headers={"Origin": "https://rolvena.example"})
                self.assertEqual(headers.get("Access-Control-Allow-Origin"), "https://rolvena.example")
                _, _, headers = server.call("GET", "/v1/health", headers={"Origin": "https://elsewhere.example"})
                self.assertNotIn("Access-Control-Allow-Origin", headers)
                status, _, headers = server.call("OPTIONS", "/v1/runs", headers={"Origin": "https://rolvena.example"})
                self.assertEqual(status, 204)
                self.assertIn("POST", headers.get("Access-Control-Allow-Methods", ""))
                status, _, _ = server.call("OPTIONS", "/v1/runs", headers={"Origin": "https://elsewhere.example"})
                self.assertEqual(status, 403)
            finally:
                self.assertEqual(server.stop(), 0)


class OnPostgres(ServerTest):
    def setUp(self):
        missing = harness.Postgres.missing()
        if missing:
            self.skipTest(missing)
        self.postgres = harness.Postgres()
        self.addCleanup(self.postgres.stop)

    def test_two_servers_and_two_workers_verify_every_run_once_though_one_is_killed(self):
        url = self.postgres.url
        fronts = [self.start("--database", url, "--no-worker", *INSTANT) for _ in range(2)]
        workers = []
        try:
            runs = {}
            for i in range(12):
                front = fronts[i % 2]
                key, run_id, ride = ride_ticket(front, "P%d" % i)
                runs[run_id] = (key, ride["metres"])
            # Workers come once the queue is full; the first one is killed in the middle of a ride.
            flags = ["--database", url, "--worker-only", "--lease-seconds", "2", *INSTANT]
            doomed = self.start(*flags, "--worker-name", "doomed", http=False)
            workers.append(doomed)
            line = doomed.wait_line("a verification to begin", lambda l: "verifying run " in l)
            doomed.kill()
            killed_run = int(line.split("verifying run ")[1])
            survivor = self.start(*flags, "--worker-name", "survivor", http=False)
            workers.append(survivor)

            for run_id, (key, metres) in runs.items():
                state = fronts[run_id % 2].outcome(run_id)
                self.assertEqual((state["status"], state["metres"]), ("verified", metres), run_id)
            rows = self.postgres.query("SELECT id, status, verified_by FROM runs ORDER BY id")
            self.assertEqual(len(rows), len(runs))
            self.assertTrue(all(status == "verified" for _, status, _ in rows), rows)
            by = {int(run_id): worker for run_id, _, worker in rows}
            self.assertEqual(by[killed_run], "survivor")
            # Exactly once: each run's verdict was written by one worker, in one line.
            done = [l for w in workers for l in w.lines if " verified: " in l]
            self.assertEqual(sorted(int(l.split("run ")[1].split(" ")[0]) for l in done), sorted(runs))

            status, board, _ = fronts[1].call("GET", "/v1/board?limit=20")
            self.assertEqual(board["entries"], len(runs))
            self.assertEqual(sorted((e["run"], e["metres"]) for e in board["top"]),
                             sorted((run_id, metres) for run_id, (_, metres) in runs.items()))
            counts = self.postgres.query("SELECT SUM(players) FROM metre_counts")
            self.assertEqual(int(counts[0][0]), len(runs))
        finally:
            for process in fronts + workers:
                process.stop()

    def test_the_database_gone_is_an_error_without_details_and_its_return_is_served_again(self):
        server = self.start("--database", self.postgres.url, *INSTANT)
        key = server.ticket()["key"]
        self.postgres.halt()
        status, body, _ = server.call("POST", "/v1/tickets", {"key": key})
        self.assertEqual((status, body), (500, {"error": "internal error"}))
        self.postgres.start()
        # Every pooled connection was lost with the server: each is opened again, none stays broken.
        for _ in range(4):
            self.assertEqual(server.call("POST", "/v1/tickets", {"key": key})[0], 201)
        _, run_id, ride = ride_ticket(server, "Ann", key=key)
        self.assertEqual(server.outcome(run_id)["metres"], ride["metres"])
        self.assertEqual(server.stop(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
