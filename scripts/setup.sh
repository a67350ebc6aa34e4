#!/usr/bin/env bash
# Installs the Debian packages of scripts/debian-packages.txt that are missing, and nothing else.
# A package counts as there when it is installed or an installed package provides it (a Node.js
# from elsewhere that brings its own npm provides npm, and Debian's npm would conflict with it).
set -euo pipefail
trap 'echo "setup: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
here="$(cd "$(dirname "$0")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed 's/\s*#.*//; /^\s*$/d')
declare -A have=()
while read -r status pkg provides; do
  [ "$status" = installed ] || continue
  have[$pkg]=1
  provides="$(sed 's/([^)]*)//g; s/,/ /g' <<<"$provides")"
  for p in $provides; do have[$p]=1; done
done < <(dpkg-query -W -f='${db:Status-Status} ${Package} ${Provides}\n' 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${have[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
