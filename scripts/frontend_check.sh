#!/usr/bin/env bash
# Loads the built core in RetroArch under a virtual X server, runs a game (our
# demo when none is given) for a number of frames, takes a screenshot and
# records what RetroArch plays (its SDL2 audio driver on SDL's file-writing
# device). Fails when RetroArch cannot load the core or the game, writes no
# picture, or plays only silence (QUENDEL_FRONTEND_QUIET=1: a silent game).
#   scripts/frontend_check.sh [BUILD_DIR] [GAME] [FRAMES]
# QUENDEL_FRONTEND_OPTIONS may hold core option lines (key = "value") for the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
game=${2:-$build/demo/demo.bin}
frames=${3:-180}
core=${QUENDEL_CORE:-$build/quendel_libretro.so}  # its own test puts a broken library here
out=${QUENDEL_FRONTEND_OUT:-out/frontend}

for tool in retroarch xvfb-run; do
  command -v "$tool" >/dev/null || { echo "frontend_check: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
[ -f "$core" ] || { echo "frontend_check: no core at $core (build first)" >&2; exit 1; }
[ -x "$build/tools/png_colours" ] || { echo "frontend_check: no $build/tools/png_colours (build first)" >&2; exit 1; }
[ -f "$game" ] || { echo "frontend_check: no game at $game" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/system" "$work/saves" "$work/states"
# A configuration of its own, so that the user's RetroArch set-up is neither read nor changed.
cat >"$work/retroarch.cfg" <<CFG
audio_driver = "sdl2"
input_driver = "null"
joypad_driver = "null"
video_driver = "gl"
video_vsync = "false"
config_save_on_exit = "false"
pause_nonactive = "false"
system_directory = "$work/system"
savefile_directory = "$work/saves"
savestate_directory = "$work/states"
screenshot_directory = "$out"
libretro_log_level = "0"
log_verbosity = "true"
CFG
if [ -n "${QUENDEL_FRONTEND_OPTIONS:-}" ]; then
  mkdir -p "$work/home/.config/retroarch/config/Quendel"
  printf '%s\n' "$QUENDEL_FRONTEND_OPTIONS" >"$work/home/.config/retroarch/config/Quendel/Quendel.opt"
fi

shot=$out/screenshot.png
log=$out/retroarch.log
rm -f "$shot"
status=0
sound=$work/sound.raw  # what RetroArch plays: signed 16-bit stereo
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$sound timeout 300 \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  retroarch -c "$work/retroarch.cfg" -v -L "$(realpath "$core")" "$(realpath "$game")" \
  --max-frames="$frames" --max-frames-ss --max-frames-ss-path="$shot" >"$log" 2>&1 || status=$?

fail() {
  echo "frontend_check: $1 (see $log)" >&2
  tail -n 20 "$log" >&2
  exit 1
}
[ "$status" -eq 0 ] || fail "RetroArch exited with status $status"
grep -q "Version of libretro API: 1" "$log" || fail "RetroArch did not load the core"
grep -q "Frontend supports RGB565" "$log" || fail "the core did not start"
[ -s "$shot" ] || fail "no screenshot after $frames frames"
# A core that loads but draws nothing leaves a picture of one colour.
colours=$("$build/tools/png_colours" "$shot") || fail "the screenshot cannot be read"
[ "$colours" -ge 4 ] || fail "the screenshot is blank ($colours colours)"
peak=0
if [ -s "$sound" ]; then
  peak=$(od -An -t d2 -v -w2 "$sound" | awk '{v = $1 < 0 ? -$1 : $1; if (v > m) m = v} END {print m + 0}')
fi
if [ "${QUENDEL_FRONTEND_QUIET:-0}" != 1 ]; then
  [ -s "$sound" ] || fail "RetroArch played no sound"
  [ "$peak" -gt 256 ] || fail "RetroArch played only silence (peak $peak)"
fi
echo "frontend_check: RetroArch ran $game for $frames frames; screenshot $shot ($colours colours); sound peak $peak"
