#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the whole suite in an AddressSanitizer + UndefinedBehaviorSanitizer build;
#  2. the whole suite in a plain build (console memory's mirror at 0x80000000 lies inside
#     the address sanitizer's shadow, so the tests of that mirror only run here);
#  3. the thread tests under ThreadSanitizer (only they are built there);
#  4. a short pass of every fuzz harness (scripts/fuzz.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# A fresh machine first gets the dependencies.
if ! "$root/scripts/setup.sh" --check >/dev/null 2>&1; then
  "$root/scripts/setup.sh"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

run_suite() {
  local dir=$1 sanitize=$2 filter=$3 target=${4:-all}
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMRO_SANITIZE="$sanitize" >/dev/null
  cmake --build "$root/build/$dir" -j "$jobs" --target "$target"
  # A failed test runs once more: a program run's scripted input can still reach the game some
  # frames late on a fully loaded machine (known; the second run settles it, and both show).
  (cd "$root/build/$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error --repeat until-pass:2 $filter)
}

run_suite test-asan "address,undefined" ""
run_suite test-plain "" ""
run_suite test-tsan "thread" "-L threads" tamro_thread_tests

# 4. every fuzz harness for a short pass (clang, libFuzzer); a finding fails the run.
"$root/scripts/fuzz.sh" 15
