#!/usr/bin/env bash
# Makes the README's pictures of the synthetic cartridge from the programs themselves, so they
# show what the programs draw. It builds the synthetic JP program and the cartridge builder in
# build/synth, as the README's "Try it" commands do (or takes them from the build folder that
# TAMRO_SHOTS_BUILD names), writes a synthetic cartridge into a scratch folder and runs the
# program there without a window, stepped by frame (QF_DETERM), each picture taken at a fixed
# frame in a 640 x 480 window:
#   docs/images/file-select.png  the file select, frame 40
#   docs/images/stage-hud.png    stage 9 with the pistol drawn, two shots fired and the mission
#                                timer on, frame 120
# The same build gives the same pictures on any machine, busy or idle. A failed build or run
# ends the script with its exit code and the run's log; the pictures already in docs/images
# stay as they are then.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TAMRO_SHOTS_BUILD:-$root/build/synth}
if [ -z "${TAMRO_SHOTS_BUILD:-}" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTAMRO_BENCH=OFF >/dev/null
  cmake --build "$build" --target tamro-synth.jpn tamro-mkcart
fi
if [ ! -d "$build" ]; then
  echo "readme-shots.sh: no build folder $build" >&2
  exit 1
fi
build=$(cd "$build" && pwd)
exe="$build/synth/tamro-synth.jpn"
mkcart="$build/tests/support/tools/mkcart/tamro-mkcart"
for f in "$exe" "$mkcart"; do
  if [ ! -x "$f" ]; then
    echo "readme-shots.sh: $f is missing; build it first (or unset TAMRO_SHOTS_BUILD)" >&2
    exit 1
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tamro-shots-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
out="$root/docs/images"
mkdir -p "$out"

# shot NAME FRAME SETTINGS [VAR=VALUE ...] -- [ARGUMENT ...]: a fresh data folder with the
# synthetic cartridge and SETTINGS as its tamro.ini, the program started there with the
# variables and arguments, its screenshot of frame FRAME kept as docs/images/NAME.png.
shot() {
  local name=$1 frame=$2 settings=$3
  shift 3
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    vars+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  local dir="$scratch/$name"
  mkdir -p "$dir/data"
  "$mkcart" --synth --sidecars "$dir/data" "$dir/data/tamro.jpn-final.z64"
  printf '%b' "$settings" >"$dir/data/tamro.ini"
  local rc=0
  (cd "$dir" && env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QF_NOMSGBOX=1 QF_FAKE_LOWEND=0 \
    QF_DETERM=1 QF_WINRECT=0,0,640,480 QF_SHOTFRAME="$frame" QF_QUITFRAME=$((frame + 4)) \
    "${vars[@]}" "$exe" "$@") >"$dir/run.log" 2>&1 || rc=$?
  if [ $rc -ne 0 ] || [ ! -s "$dir/screenshots/shot_000.png" ]; then
    tail -n 40 "$dir/run.log" >&2
    echo "readme-shots.sh: the run for $name failed (exit code $rc)" >&2
    exit $((rc == 0 ? 1 : rc))
  fi
  cp "$dir/screenshots/shot_000.png" "$out/$name.png"
  echo "docs/images/$name.png"
}

# No frame limiter and no multisampling: the stepped runs of the tests draw so too.
plain='[Video]\nFpsCap = 0\nMSAA = 1\n'
shot file-select 40 "$plain" QF_STARTMENU=5
shot stage-hud 120 "$plain[Game]\nMissionTimer = 1\n" QF_STARTWEAPON=4 'QF_INPUTSCRIPT=60:Z;90:Z' -- -level_09
