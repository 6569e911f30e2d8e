#!/usr/bin/env bash
# Fails when a tracked C++ file differs from the layout .clang-format gives it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=0
while IFS= read -r f; do
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "format differs: $f (run clang-format -i $f)"
    bad=1
  fi
done < <(git ls-files -co --exclude-standard '*.cpp' '*.h' '*.cc' '*.c')
exit $bad
