#!/usr/bin/env bash
# Applies the house style (.clang-format) to every tracked C++ source; the generated pattern tables keep
# the layout their generator writes. With --check it changes nothing and fails on any difference.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.h' '*.cc' | grep -v 'SltPatternTables\.cc$')
if [ "${1:-}" = "--check" ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
