#!/usr/bin/env bash
# Installs everything the build, the tests and the tools they call need on Debian 12.
# Safe to run again: packages already present are kept, the LZMA SDK is fetched once.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

LZMA_DIR="${TAMRO_LZMA_SDK_ROOT:-/usr/local/src/tamro-lzma-sdk}"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev clang-format
  libsdl2-dev zlib1g-dev
  libgl1-mesa-dev libgl1-mesa-dri libegl-mesa0 mesa-utils xvfb xauth
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xdelta3 7zip zip unzip imagemagick
  z80asm libz80ex-dev
)

check_only=0
[ "${1:-}" = "--check" ] && check_only=1

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$check_only" = 1 ]; then
  [ "${#missing[@]}" -eq 0 ] && [ -f "$LZMA_DIR/C/7zArcIn.c" ] && exit 0
  echo "setup: missing ${missing[*]:-the LZMA SDK sources}"
  exit 1
fi
if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/tmp/tamro-setup-apt.log 2>&1 || { cat /tmp/tamro-setup-apt.log >&2; exit 1; }
fi

# The LZMA SDK's C decoder: Debian packages no 7z reader, so take the C sources of the
# 7zip source package and let the build compile them into a static library.
if [ ! -f "$LZMA_DIR/C/7zArcIn.c" ]; then
  echo "setup: fetching the 7zip source package for the LZMA SDK's C decoder"
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ /etc/apt/sources.list 2>/dev/null; then
    $SUDO tee /etc/apt/sources.list.d/tamro-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    $SUDO apt-get update -qq >/dev/null
  fi
  work=$(mktemp -d)
  (cd "$work" && apt-get source -qq 7zip >/dev/null)
  src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name '7zip-*' | head -n 1)
  if [ -z "$src" ] || [ ! -f "$src/C/7zArcIn.c" ]; then
    echo "setup: the 7zip source package has no C/7zArcIn.c" >&2
    exit 1
  fi
  $SUDO rm -rf "$LZMA_DIR"
  $SUDO mkdir -p "$LZMA_DIR"
  $SUDO cp -a "$src/C" "$LZMA_DIR/C"
  rm -rf "$work"
fi
echo "setup: dependencies ready"
