#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time; fails on any finding.
# Usage: fuzz/run.sh <seconds per target> [libFuzzer options...]
# T3_FUZZ_BUILD_DIR chooses the build directory (default build-fuzz).
set -euo pipefail
seconds=${1:-60}
shift || true
cd "$(dirname "$0")/.."
build=${T3_FUZZ_BUILD_DIR:-build-fuzz}

CXX=clang++ cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DT3_BUILD_FUZZ=ON -DT3_BUILD_TESTS=OFF -DT3_BUILD_BENCH=OFF -DBUILD_SHARED_LIBS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target EventReaderJsonFuzz EventStreamFuzz

mkdir -p "$build/fuzz-artifacts"
status=0
for entry in EventReaderJsonFuzz:json EventStreamFuzz:stream; do
  target=${entry%%:*}
  seeds=fuzz/corpus/${entry##*:}
  # New inputs go to a scratch directory; the checked-in seeds are only read.
  scratch=$(mktemp -d)
  dict=()
  [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")
  echo "=== $target for ${seconds}s"
  if ! "$build/bin/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-" "${dict[@]}" "$@" \
      "$scratch" "$seeds"; then
    echo "*** $target found a problem; the input is in $build/fuzz-artifacts/" >&2
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
