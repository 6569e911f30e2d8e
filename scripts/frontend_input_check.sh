#!/usr/bin/env bash
# A button press through RetroArch: runs our pad game (a sprite the pad moves)
# in RetroArch under a virtual X server, takes a screenshot, holds the
# keyboard's Right key (player 1's Right in RetroArch's default keys) for a
# moment, takes another and checks that the sprite moved right.
#   scripts/frontend_input_check.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
core=${QUENDEL_CORE:-$build/quendel_libretro.so}
game=$build/tests/input/pad_sprite.bin
out=${QUENDEL_FRONTEND_OUT:-out/frontend}

for tool in retroarch xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "frontend_input_check: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
for f in "$core" "$game" "$build/tools/png_colours"; do
  [ -f "$f" ] || { echo "frontend_input_check: no $f (build first)" >&2; exit 1; }
done

mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/system" "$work/saves" "$work/states" "$work/shots"
# A configuration of its own; input from the X keyboard, screenshots at the core's size.
cat >"$work/retroarch.cfg" <<CFG
audio_driver = "null"
input_driver = "x"
joypad_driver = "null"
video_driver = "gl"
video_vsync = "false"
video_gpu_screenshot = "false"
config_save_on_exit = "false"
pause_nonactive = "false"
quit_press_twice = "false"
system_directory = "$work/system"
savefile_directory = "$work/saves"
savestate_directory = "$work/states"
screenshot_directory = "$work/shots"
log_verbosity = "true"
CFG

log=$out/retroarch_input.log
cat >"$work/drive.sh" <<'DRIVE'
set -u
work=$1 core=$2 game=$3 log=$4
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  timeout 120 retroarch -c "$work/retroarch.cfg" -v -L "$core" "$game" >"$log" 2>&1 &
ra=$!
shot() {  # waits for screenshot number $1 to appear after pressing F8
  for _ in $(seq 1 5); do
    xdotool key F8
    for _ in $(seq 1 20); do
      [ "$(ls "$work/shots" | wc -l)" -ge "$1" ] && return 0
      sleep 0.25
    done
  done
  return 1
}
win=
for _ in $(seq 1 120); do
  win=$(xdotool search --name RetroArch 2>/dev/null | head -n 1) && [ -n "$win" ] && break
  sleep 0.25
done
status=1
if [ -n "$win" ]; then
  xdotool windowfocus "$win"
  sleep 1
  if shot 1; then
    # screenshots of one second share a name: give the second its own second
    sleep 1.1
    xdotool keydown Right
    sleep 0.5
    xdotool keyup Right
    sleep 0.3
    shot 2 && status=0
  fi
  xdotool key Escape
fi
wait "$ra" || true
exit $status
DRIVE

fail() {
  echo "frontend_input_check: $1 (see $log)" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
}
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/drive.sh" "$work" "$(realpath "$core")" "$(realpath "$game")" \
  "$log" || fail "RetroArch did not run the game or take both screenshots"
grep -q "Version of libretro API: 1" "$log" || fail "RetroArch did not load the core"
mapfile -t shots < <(ls -tr "$work/shots"/*.png)
[ "${#shots[@]}" -ge 2 ] || fail "fewer than two screenshots"
cp "${shots[0]}" "$out/input_before.png"
cp "${shots[-1]}" "$out/input_after.png"
read -r before _ < <("$build/tools/png_colours" --box "$out/input_before.png")
read -r after _ < <("$build/tools/png_colours" --box "$out/input_after.png")
[ "$before" != none ] && [ "$after" != none ] || fail "no sprite in the screenshots"
[ "$after" -gt "$before" ] || fail "the sprite did not move right (left edge $before, then $after)"
echo "frontend_input_check: RetroArch passed Right through: the sprite moved from x $before to x $after"
