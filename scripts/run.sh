#!/usr/bin/env bash
# Builds and starts tamro.jpn with the given arguments (from the current folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" >/dev/null
exec "$root/build/release/bin/tamro.jpn" "$@"
