#!/usr/bin/env bash
# Builds and starts tamro.jpn with the given arguments (from the current folder). The build's
# output goes to build/logs/build.log and is shown when the build fails; nothing is started then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$root/build/logs"
mkdir -p "$logs"
if [ ! -x "$root/build/release/bin/tamro.jpn" ]; then
  echo "run.sh: building the programs (the first build takes a few minutes)..." >&2
fi
rc=0
"$root/scripts/build.sh" >"$logs/build.log" 2>&1 || rc=$?
if [ $rc -ne 0 ]; then
  cat "$logs/build.log" >&2
  echo "run.sh: the build failed (exit code $rc; its output is above and in build/logs/build.log)," \
    "so nothing was started" >&2
  exit $rc
fi
exec "$root/build/release/bin/tamro.jpn" "$@"
