#!/usr/bin/env bash
# Installs what is needed, builds the core twice (optimised, and with address and
# undefined-behaviour sanitizers) and runs every test against both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/format_check.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDEL_SANITIZE=ON -DQUENDEL_BENCH=OFF
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --output-on-failure

if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
if [ -x scripts/frontend_check.sh ]; then bash scripts/frontend_check.sh build; fi
if [ -x scripts/frontend_input_check.sh ]; then bash scripts/frontend_input_check.sh build; fi
