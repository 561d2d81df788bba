#!/usr/bin/env bash
# Builds the two region programs (release build) into build/release/bin.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMRO_TESTS=OFF -DTAMRO_BENCH=OFF >/dev/null
cmake --build "$root/build/release" --target tamro.jpn tamro.pal
