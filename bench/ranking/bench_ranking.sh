#!/usr/bin/env bash
# The ranking server's figures: verifications a second on one core, place lookups at a million
# entries on SQLite and on PostgreSQL (a cluster of Debian's package started here, in a temp dir, on
# 127.0.0.1 only), and the submissions a second that a server on 127.0.0.1 takes at a p99 of 100 ms
# from the project's own load generator (bounded: at most 20000 submissions or 10 s a step).
#   bench/ranking/bench_ranking.sh BUILD     RANKING_VERIFY_SECONDS (default 120) shortens the first
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
bench="$build/bench/ranking/rolvena-ranking-bench"
server="$build/apps/ranking/rolvena-ranking"
load="$build/apps/ranking/rolvena-ranking-load"
work="$(mktemp -d /tmp/rolvena-ranking-bench-XXXXXX)"
chmod 711 "$work"  # the database server, run as its own user, reaches its folder inside
pg_ctl_cmd=()
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill -TERM "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  [ ${#pg_ctl_cmd[@]} -gt 0 ] && "${pg_ctl_cmd[@]}" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
"$bench" verify --seconds "${RANKING_VERIFY_SECONDS:-120}"

mkdir -p "$work/sqlite"
"$bench" place --data "$work/sqlite"

initdb="$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$initdb" ]; then
  echo "ranking place (postgresql): skipped, PostgreSQL's server is not installed (the package list names postgresql)"
else
  bin="$(dirname "$initdb")"
  pg="$work/pg"
  mkdir -p "$pg"
  as=()
  if [ "$(id -u)" -eq 0 ]; then  # the server refuses to run as root
    chown postgres: "$pg"
    as=(runuser -u postgres --)
  fi
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  "${as[@]}" "$bin/initdb" -D "$pg/data" -U ranking --auth=trust -E UTF8 --no-sync >/dev/null
  pg_ctl_cmd=("${as[@]}" "$bin/pg_ctl" -D "$pg/data")
  "${pg_ctl_cmd[@]}" -o "-c listen_addresses=127.0.0.1 -c unix_socket_directories=$pg -p $port" -l "$pg/log" -w start >/dev/null
  "$bench" place --database "postgresql://ranking@127.0.0.1:$port/postgres"
fi

# Submissions only: the server takes them and answers "queued"; no worker rides them here.
mkdir -p "$work/load"
"$server" --listen 127.0.0.1:0 --data "$work/load" --no-worker --threads 128 --rate-address 100000000 --rate-key 100000000 \
  >/dev/null 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 1 200); do
  grep -q "listening on" "$work/server.err" 2>/dev/null && break
  sleep 0.05
done
url="$(grep -o 'http://127.0.0.1:[0-9]*' "$work/server.err" | head -n 1)"
[ -n "$url" ] || { cat "$work/server.err" >&2; exit 1; }
"$load" load "$url" --steps 4,8,16,32,64 --count 20000 --seconds 10
