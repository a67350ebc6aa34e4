#!/bin/sh
# Builds the road shape files, the road pictures and the bicycle's body from the profiles.
set -e
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/make_roads.py" --root "$here/../.." "$@"
