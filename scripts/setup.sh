#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the frontend check need.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev
  zlib1g-dev libpng-dev libvorbisidec-dev
  binutils-m68k-linux-gnu z80asm vorbis-tools
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool
)
missing=()
for p in "${packages[@]}" retroarch; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  # RetroArch serves only as a host for our core: none of its recommended extras.
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
