"""What the ranking tests share: the server as a child process on 127.0.0.1, a client for its API,
the autopilot's rides on given seeds, and a PostgreSQL cluster of Debian's package in a temp dir."""
import glob
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

SERVER = os.environ["ROLVENA_RANKING"]
TOOL = os.environ["ROLVENA_RANKING_LOAD"]
GAME = os.environ["ROLVENA_GAME"]
WAIT_SECONDS = 60  # at most, for anything the tests wait on


def wait_until(what, check, seconds=WAIT_SECONDS, every=0.02):
    """Looks at `check()` until it is true (returning its value); fails naming `what`."""
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(every)


class Process:
    """A child whose stderr lines are collected as they come."""

    def __init__(self, args, **kwargs):
        self.args = args
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kwargs)
        self.lines = []
        self.out = []
        self._lock = threading.Lock()
        self._readers = [threading.Thread(target=self._read, args=(self.process.stderr, self.lines), daemon=True),
                         threading.Thread(target=self._read, args=(self.process.stdout, self.out), daemon=True)]
        for reader in self._readers:
            reader.start()

    def _read(self, stream, into):
        for line in stream:
            with self._lock:
                into.append(line.rstrip("\n"))

    def line_matching(self, predicate):
        with self._lock:
            for line in self.lines:
                if predicate(line):
                    return line
        return None

    def wait_line(self, what, predicate):
        return wait_until(what, lambda: self.line_matching(predicate) or (self.process.poll() is not None and self._dead(what)))

    def _dead(self, what):
        raise AssertionError("%s exited (%s) before %s:\n%s" % (self.args[0], self.process.returncode, what,
                                                                "\n".join(self.lines)))

    def stop(self):
        """SIGTERM, and the exit status."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=WAIT_SECONDS)
        self._close()
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(timeout=WAIT_SECONDS)
        self._close()

    def _close(self):
        for reader in self._readers:
            reader.join(timeout=5)
        self.process.stdout.close()
        self.process.stderr.close()

    def cleanup(self):
        """For addCleanup: a test that failed half-way leaves nothing running."""
        if self.process.poll() is None:
            self.kill()


class Server(Process):
    """rolvena-ranking on 127.0.0.1 with a port of its choosing."""

    def __init__(self, *flags, http=True):
        args = [SERVER] + (["--listen", "127.0.0.1:0"] if http else []) + list(flags)
        super().__init__(args)
        self.url = None
        if http:
            line = self.wait_line("the server to listen", lambda l: "listening on http://" in l)
            self.url = line.split("listening on ")[1].split(" ")[0]
        else:
            self.wait_line("the worker to start", lambda l: "verifying runs" in l)

    def call(self, method, path, body=None, raw=None, headers=None):
        """(status, parsed JSON or text, response headers)."""
        data = raw if raw is not None else (None if body is None else json.dumps(body).encode())
        request = urllib.request.Request(self.url + path, method=method, data=data,
                                         headers=dict({"Content-Type": "application/json"}, **(headers or {})))
        try:
            with urllib.request.urlopen(request, timeout=WAIT_SECONDS) as answer:
                return answer.status, self._decode(answer), dict(answer.headers)
        except urllib.error.HTTPError as error:
            return error.code, self._decode(error), dict(error.headers)

    @staticmethod
    def _decode(answer):
        text = answer.read().decode()
        if answer.headers.get("Content-Type", "").startswith("application/json"):
            return json.loads(text)
        return text

    def ticket(self, key=None):
        status, body, _ = self.call("POST", "/v1/tickets", {"key": key} if key else {})
        assert status == 201, (status, body)
        return body

    def submit(self, ticket, key, name, replay):
        return self.call("POST", "/v1/runs", {"ticket": ticket, "key": key, "name": name, "replay": replay})

    def outcome(self, run_id):
        """The run's state once it is no longer queued."""
        def settled():
            status, body, _ = self.call("GET", "/v1/runs/%d" % run_id)
            assert status == 200, (status, body)
            return body if body["status"] != "queued" else None
        return wait_until("run %d to be verified" % run_id, settled)


def rides(*seeds, novice=False):
    """{seed: {"metres", "steps", "replay"}} as the autopilot rides them."""
    args = [TOOL, "ride"] + (["--novice"] if novice else []) + [str(seed) for seed in seeds]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    return {line["seed"]: line for line in map(json.loads, out.splitlines())}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Postgres:
    """A PostgreSQL cluster of Debian's package in a temporary folder, on 127.0.0.1 only.
    `Postgres.missing()` says why there can be none here."""

    @staticmethod
    def bin_dir():
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        return os.path.dirname(found[-1]) if found else None

    @staticmethod
    def missing():
        if not Postgres.bin_dir():
            return "PostgreSQL's server is not installed (scripts/debian-packages.txt names postgresql)"
        if os.geteuid() == 0:
            try:
                pwd.getpwnam("postgres")
            except KeyError:
                return "running as root and there is no postgres user to run the server as"
        return None

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="rolvena-pg-")
        self.port = free_port()
        self.prefix = []
        if os.geteuid() == 0:  # the server refuses to run as root
            user = pwd.getpwnam("postgres")
            os.chown(self.dir, user.pw_uid, user.pw_gid)
            self.prefix = ["runuser", "-u", "postgres", "--"]
        tools = Postgres.bin_dir()
        data = os.path.join(self.dir, "data")
        subprocess.run(self.prefix + [os.path.join(tools, "initdb"), "-D", data, "-U", "ranking", "--auth=trust",
                                      "-E", "UTF8", "--no-sync"], check=True, capture_output=True)
        self.tools = tools
        self.data = data
        self.start()
        self.url = "postgresql://ranking@127.0.0.1:%d/postgres" % self.port

    def start(self):
        options = "-c listen_addresses=127.0.0.1 -c unix_socket_directories=%s -p %d -c fsync=off" % (self.dir, self.port)
        subprocess.run(self.prefix + [os.path.join(self.tools, "pg_ctl"), "-D", self.data, "-o", options, "-l",
                                      os.path.join(self.dir, "log"), "-w", "start"], check=True, capture_output=True)

    def halt(self):
        subprocess.run(self.prefix + [os.path.join(self.tools, "pg_ctl"), "-D", self.data, "-m", "fast", "-w", "stop"],
                       capture_output=True)

    def query(self, sql):
        out = subprocess.run(["psql", "-X", "-A", "-t", "-F", "\t", "-d", self.url, "-c", sql], check=True,
                             capture_output=True, text=True).stdout
        return [line.split("\t") for line in out.splitlines() if line]

    def stop(self):
        self.halt()
        shutil.rmtree(self.dir, ignore_errors=True)
