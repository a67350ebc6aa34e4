#!/usr/bin/env bash
# The asset packer runs on Node.js; install Debian's node and npm only when no npm is on PATH.
set -euo pipefail
trap 'echo "setup-node: failed (line $LINENO: $BASH_COMMAND)" >&2' ERR
command -v npm >/dev/null && exit 0
sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
