#!/usr/bin/env bash
# Builds everything and runs every test:
#  1. the whole suite in an AddressSanitizer + UndefinedBehaviorSanitizer build (the benchmarks,
#     which only the plain build runs, are not built there);
#  2. the whole suite in a plain build (console memory's mirror at 0x80000000 lies inside
#     the address sanitizer's shadow, so the tests of that mirror only run here);
#  3. the thread tests under ThreadSanitizer (only they are built there);
#  4. a short pass of every fuzz harness (scripts/fuzz.sh).
# The builds take every core one after the other; each build's tests run beside the builds that
# follow it. No test runs twice: a test that fails once is a fault to find. Each step writes its
# output to build/logs/<step>.log; a failed step's log is shown at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
logs="$root/build/logs"
mkdir -p "$logs"

# A fresh machine first gets the dependencies.
if ! "$root/scripts/setup.sh" --check >/dev/null 2>&1; then
  "$root/scripts/setup.sh"
fi

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
start=$(date +%s)

# step NAME COMMAND...: runs the command with its output in its log, and says how it ended.
step() {
  local name=$1
  shift
  local t0 rc=0
  t0=$(date +%s)
  "$@" >"$logs/$name.log" 2>&1 || rc=$?
  echo "$name: $([ $rc -eq 0 ] && echo ok || echo "FAILED ($rc)") in $(($(date +%s) - t0)) s"
  return $rc
}

configure() {
  local dir=$1 sanitize=$2
  shift 2
  cmake -S "$root" -B "$root/build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAMRO_SANITIZE="$sanitize" "$@"
}

build() {
  local dir=$1 target=$2
  cmake --build "$root/build/$dir" -j "$jobs" --target "$target"
}

tests() {
  local dir=$1
  shift
  (cd "$root/build/$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error "$@")
}

failed=()
# Steps run in the background are waited for by name.
declare -A running=()
spawn() {
  local name=$1
  step "$@" &
  running[$name]=$!
}
collect() {
  local name=$1
  wait "${running[$name]}" || failed+=("$name")
}
# A build that fails leaves its tests out; the later steps still run.
built() {
  step "$@" || { failed+=("$1"); return 1; }
}

configure test-asan "address,undefined" -DTAMRO_BENCH=OFF >"$logs/configure-asan.log" 2>&1
configure test-plain "" >"$logs/configure-plain.log" 2>&1
configure test-tsan "thread" -DTAMRO_BENCH=OFF >"$logs/configure-tsan.log" 2>&1

if built build-asan build test-asan all; then
  spawn tests-asan tests test-asan
fi
if built build-plain build test-plain all; then
  spawn tests-plain tests test-plain
fi
if built build-tsan build test-tsan tamro_thread_tests; then
  spawn tests-tsan tests test-tsan -L threads
fi
# 4. every fuzz harness for a short pass (clang, libFuzzer); a finding fails the run.
spawn fuzz "$root/scripts/fuzz.sh" 15

for name in "${!running[@]}"; do
  collect "$name"
done

for name in "${failed[@]}"; do
  echo "==== $name: the end of $logs/$name.log"
  tail -n 200 "$logs/$name.log"
done
echo "test.sh: $(( $(date +%s) - start )) s, ${#failed[@]} step(s) failed${failed[*]:+: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
