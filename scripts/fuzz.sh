#!/usr/bin/env bash
# Builds every libFuzzer target with clang (address and undefined-behaviour
# sanitizers on) and runs each for a bounded time. Fails on any crash, leak,
# sanitizer report or time-out.
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_TARGETS   names to run, space separated (default: all; fuzz/CMakeLists.txt tells how to add one)
#   FUZZ_MAX_LEN   largest input in bytes (default 65536); fuzz/<name>.options adds flags of a target's own
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
max_len=${FUZZ_MAX_LEN:-65536}
build=build-fuzz
out=out/fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUENDEL_FUZZ=ON -DQUENDEL_TESTS=OFF -DQUENDEL_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets

mkdir -p "$out"
failed=()
ran=0
while read -r target; do
  [ -n "$target" ] || continue
  exe=$build/fuzz/$target
  name=${target#fuzz_}
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/corpus/$name" ] && seeds=("fuzz/corpus/$name")
  extra=()
  [ -f "fuzz/$name.options" ] && read -r -a extra <"fuzz/$name.options"
  echo "fuzz: $name for ${seconds}s"
  ran=$((ran + 1))
  if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$exe" </dev/null -max_total_time="$seconds" -max_len="$max_len" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$out/$name-" "${extra[@]}" "$corpus" "${seeds[@]}" \
      >"$out/$name.log" 2>&1; then
    failed+=("$name")
    echo "fuzz: $name FAILED (log $out/$name.log, inputs $out/$name-*)" >&2
    grep -E "ERROR|SUMMARY|runtime error|Test unit written" "$out/$name.log" | head -n 20 >&2 || true
  else
    grep -E "^Done" "$out/$name.log" | head -n 1 || true
  fi
done <"$build/fuzz/targets.txt"
[ "$ran" -gt 0 ] || { echo "fuzz: no targets built" >&2; exit 1; }
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz: $ran target(s) ran clean"
