#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) on every tracked C++ source, with the compile commands of a clang
# configuration in build-tidy (configured with everything, fuzzers included; not built). Fails on any finding.
# Usage: scripts/tidy.sh [--fix] [files...]   (--fix applies the fixes clang-tidy offers)
set -euo pipefail
cd "$(dirname "$0")/.."
fix=()
if [ "${1:-}" = "--fix" ]; then
  fix=(-fix -format)
  shift
fi
build=${T3_TIDY_BUILD_DIR:-build-tidy}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DT3_BUILD_BENCH=ON -DT3_BUILD_FUZZ=ON >/dev/null
if [ $# -gt 0 ]; then
  files=("$@")
else
  # The generated pattern tables are left as their generator writes them.
  mapfile -t files < <(git ls-files '*.cc' | grep -v 'SltPatternTables\.cc$' | grep -v '^examples/')
fi
# Absolute paths, anchored, as run-clang-tidy matches them against the compile commands.
patterns=()
for f in "${files[@]}"; do patterns+=("^$(realpath "$f")\$"); done
run-clang-tidy -p "$build" -j"${T3_TIDY_JOBS:-8}" -quiet "${fix[@]}" "${patterns[@]}"
