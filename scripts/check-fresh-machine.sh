#!/usr/bin/env bash
# Runs what a new user runs on a bare Debian: builds a minimal bookworm root with debootstrap (only
# git, make and ca-certificates in it), clones the committed HEAD of this repository into it, and
# there runs scripts/fresh-machine-steps.sh: `make test` (which installs every package itself), a
# check that each test label has tests, `make deb`, `make assets` (Resources/ unchanged) and
# `make run` without a display.
#   scripts/check-fresh-machine.sh [--if-changed] [--werror] [--one-test-per-label]   (root)
#   scripts/check-fresh-machine.sh --passed-before
# --if-changed skips the check when it passed on this machine before for the same package list,
# setup, build scripts and CMake files (their contents in HEAD make the key); --passed-before only
# says whether it did (exit 0) or not (exit 1), for CI. --werror builds with warnings as errors;
# --one-test-per-label makes every build of make test but runs only the last test of each label.
# Kept between runs in $FRESH_CACHE (default /var/cache/rolvena-fresh), outside the clone: the bare
# root as a tarball and the .deb files that apt downloaded, nothing installed and nothing built, so
# a missing package or step cannot hide. The chroot runs in a mount and PID namespace of its own:
# its mounts and every process it started end with it, however the check ends.
# FRESH_MIRROR overrides the Debian mirror (default: the machine's own Debian entry); JOBS is passed
# on to make; FRESH_KEEP=1 keeps the root of the run for a look afterwards.
# Braced, so that bash reads all of it before it runs: a checkout during a check changes nothing.
{
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/.." && pwd)"
cache="${FRESH_CACHE:-/var/cache/rolvena-fresh}"
suite=bookworm
include=git,make,ca-certificates

say() { echo "check-fresh: $*"; }
die() { echo "check-fresh: $*" >&2; exit 1; }

if_changed=0
passed_before=0
tests=all
werror=OFF
for arg in "$@"; do
  case "$arg" in
    --if-changed) if_changed=1 ;;
    --passed-before) passed_before=1 ;;
    --werror) werror=ON ;;
    --one-test-per-label) tests=per-label ;;
    *) die "usage: scripts/check-fresh-machine.sh [--if-changed] [--werror] [--one-test-per-label] | --passed-before" ;;
  esac
done

sha="$(git -C "$repo" rev-parse --verify HEAD)" || die "$repo is not a git repository with a commit"
# What decides whether a bare machine can build and test: the package list, the setup, the build
# scripts, CMake files and the npm lock files, as committed.
key="$(git -C "$repo" ls-tree -r HEAD |
  grep -E $'\t(Makefile|\.ci/run|scripts/.*|assets/(.*/)?build\.sh|(.*/)?CMakeLists\.txt|.*\.cmake|(.*/)?package(-lock)?\.json)$' |
  sha256sum | cut -c1-16)"
passed="$cache/passed-$key"   # a pass of either kind counts
if [ "$passed_before" = 1 ]; then
  if [ -e "$passed" ]; then
    say "passed before on this machine for these packages and build scripts (key $key, $(cat "$passed"))"
    exit 0
  fi
  say "has not passed on this machine for these packages and build scripts (key $key)"
  exit 1
fi
if [ "$if_changed" = 1 ] && [ -e "$passed" ]; then
  say "passed before on this machine for these packages and build scripts (key $key, $(cat "$passed")); not run again"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, chroot and mounts); run it as root or with sudo"
for tool in unshare chroot mount git tar; do
  command -v "$tool" >/dev/null || die "$tool is not installed"
done
if ! command -v debootstrap >/dev/null; then
  command -v apt-get >/dev/null || die "debootstrap is not installed, and there is no apt-get to install it"
  say "installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null ||
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null; } ||
    die "could not install debootstrap (apt-get install debootstrap)"
fi

# The first Debian mirror of the machine's sources (deb822 or one-line form), for the suite itself
# and for its security updates.
mirror_of() {
  local want="$1" uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri="$(awk -v want="$want" '
      /^URIs:/ { u = $2 } /^Suites:/ { s = $0 }
      /^$/ { if (u != "" && s ~ want) { print u; exit } u = ""; s = "" }
      END { if (u != "" && s ~ want) print u }' /etc/apt/sources.list.d/debian.sources | head -n 1)"
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri="$(awk -v want="$want" '$1 == "deb" && $3 ~ want { print $2; exit }' /etc/apt/sources.list)"
  fi
  echo "$uri"
}
mirror="${FRESH_MIRROR:-$(mirror_of "$suite( |-updates|$)")}"
mirror="${mirror:-http://deb.debian.org/debian}"
security="$(mirror_of "$suite-security")"
security="${security:-http://deb.debian.org/debian-security}"

[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  say "note: uncommitted changes in $repo are not checked (the committed HEAD $sha is)"

mkdir -p "$cache/debs/partial" "$cache/logs" "$cache/runs"
tarball="$cache/$suite-minbase-${include//,/-}.tar"
# One debootstrap at a time; a failed one leaves no tarball behind.
(
  flock 9
  if [ ! -s "$tarball" ]; then
    say "building the bare $suite root (debootstrap --variant=minbase --include=$include, $mirror)"
    tmp="$cache/runs/debootstrap-$$"
    rm -rf "$tmp"
    debootstrap --variant=minbase --include="$include" "$suite" "$tmp" "$mirror" >"$cache/logs/debootstrap.log" 2>&1 ||
      { rm -rf --one-file-system "$tmp"; die "debootstrap failed; see $cache/logs/debootstrap.log"; }
    tar -C "$tmp" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf --one-file-system "$tmp"
  fi
) 9>"$cache/lock"

# Runs left behind by a check that was killed outright (no trap ran): their process is gone.
for old in "$cache"/runs/run-*; do
  [ -f "$old/pid" ] || continue
  kill -0 "$(cat "$old/pid")" 2>/dev/null && continue
  grep -q " $old/" /proc/self/mounts || rm -rf --one-file-system "$old"
done
run="$(mktemp -d "$cache/runs/run-XXXXXX")"
echo $$ >"$run/pid"
root="$run/root"
case "$root" in /?*/runs/run-*/root) ;; *) die "unexpected root directory '$root'" ;; esac
log="$cache/logs/fresh-$sha.log"
cleanup() {
  local status=$?
  # The namespace took its mounts with it; never delete through one that is somehow still there.
  if grep -q " $run/" /proc/self/mounts; then
    echo "check-fresh: mounts are left under $run; not removing it" >&2
  elif [ "${FRESH_KEEP:-0}" = 1 ]; then
    say "kept the root in $root"
  else
    rm -rf --one-file-system "$run"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$root"
tar -C "$root" -xf "$tarball"
printf 'deb %s %s main\ndeb %s %s-updates main\ndeb %s %s-security main\n' \
  "$mirror" "$suite" "$mirror" "$suite" "$security" "$suite" >"$root/etc/apt/sources.list"
# As in a container: installing a server's package must not start it inside the chroot.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
# The machine's network as it is: its resolver, and the certificate authorities added locally
# (a proxy's, say), without which the npm registry may not be reached over TLS.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
local_cas=0
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
  local_cas=1
fi

# The clone: the committed HEAD only, as a new user's `git clone` gets it.
git init -q "$root/root/rolvena"
git -C "$root/root/rolvena" fetch -q --no-tags "$repo" "$sha"
git -C "$root/root/rolvena" checkout -q --detach FETCH_HEAD

say "checking $sha in a bare $suite root ($run); log: $log"
start=$SECONDS
export FRESH_ROOT="$root" FRESH_DEBS="$cache/debs" FRESH_JOBS="${JOBS:-$(nproc)}" FRESH_LOCAL_CAS="$local_cas" \
  FRESH_TESTS="$tests" FRESH_WERROR="$werror"
set +e
unshare --mount --pid --fork --propagation private bash -euo pipefail -c '
  mount -t proc proc "$FRESH_ROOT/proc"
  mount -t sysfs -o ro sysfs "$FRESH_ROOT/sys"
  mount --bind /dev "$FRESH_ROOT/dev"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$FRESH_ROOT/dev/pts"
  mount -t tmpfs -o mode=1777 shm "$FRESH_ROOT/dev/shm"
  mount --bind "$FRESH_DEBS" "$FRESH_ROOT/var/cache/apt/archives"
  if [ "$FRESH_LOCAL_CAS" = 1 ]; then chroot "$FRESH_ROOT" update-ca-certificates >/dev/null 2>&1; fi
  exec chroot "$FRESH_ROOT" /usr/bin/env -i HOME=/root TERM=dumb JOBS="$FRESH_JOBS" FRESH_TESTS="$FRESH_TESTS" FRESH_WERROR="$FRESH_WERROR" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash /root/rolvena/scripts/fresh-machine-steps.sh
' 2>&1 </dev/null | tee "$log"
status=${PIPESTATUS[0]}
set -e
elapsed=$((SECONDS - start))
# The logs of the last ten checks are kept.
ls -1t "$cache"/logs/fresh-*.log | tail -n +11 | xargs -r rm -f
if [ "$status" -ne 0 ]; then
  die "FAILED after ${elapsed} s (exit $status): $sha on a bare $suite; see $log"
fi
echo "$sha $(date -u +%FT%TZ) ${elapsed} s, tests: $tests, warnings as errors: $werror" >"$passed"
say "passed in ${elapsed} s: $sha on a bare $suite (tests: $tests; key $key)"
exit 0
}
