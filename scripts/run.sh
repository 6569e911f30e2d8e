#!/usr/bin/env bash
# Installs what is needed, builds the core and the headless host, and runs a game
# (our bundled demo when none is given) for a number of frames. Writes the last
# picture to out/last.png and all the sound to out/sound.wav.
#   scripts/run.sh [GAME] [FRAMES] [-- HOST OPTIONS...]   (quendel_host --help lists them)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
game=""
frames=600
if [ $# -gt 0 ] && [ "$1" != "--" ]; then game=$(realpath "$1"); shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then frames=$1; shift; fi
[ $# -gt 0 ] && [ "$1" = "--" ] && shift

cd "$root"
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target quendel_libretro quendel_host demo_bin
[ -n "$game" ] || game=$root/build/demo/demo.bin

mkdir -p out
build/tools/quendel_host --frames "$frames" --png out/last.png --wav out/sound.wav "$@" \
  build/quendel_libretro.so "$game"
echo "run: wrote out/last.png and out/sound.wav"
