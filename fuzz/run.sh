#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs them, in parallel, for a bounded time; fails on any finding.
# Usage: fuzz/run.sh <seconds per run> [libFuzzer options...]
#   T3_FUZZ_MODE   normal (inputs up to 64 KiB), large (inputs up to 4 MiB, with the dictionary of frame
#                  headers), or both (each target in both modes at once); default normal
#   T3_FUZZ_JOBS   libFuzzer workers per run (-jobs/-workers); default 1
#   T3_FUZZ_TARGETS  which targets: json, stream, both (json and stream), frames (compressed files'
#                    frames), or all (default)
#   T3_FUZZ_BUILD_DIR  the build directory (default build-fuzz)
# Each run works in a directory of its own, build-fuzz/fuzz-runs/<target>-<mode>/, so that the workers'
# logs (fuzz-<n>.log) of different runs do not overwrite each other; findings go to build-fuzz/fuzz-artifacts/.
set -euo pipefail
seconds=${1:-60}
shift || true
cd "$(dirname "$0")/.."
root=$(pwd)
build=${T3_FUZZ_BUILD_DIR:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac
mode=${T3_FUZZ_MODE:-normal}
jobs=${T3_FUZZ_JOBS:-1}
case "$mode" in normal) modes=(normal) ;; large) modes=(large) ;; both) modes=(normal large) ;;
  *) echo "T3_FUZZ_MODE must be normal, large or both" >&2; exit 2 ;; esac
case "${T3_FUZZ_TARGETS:-all}" in json) entries=(EventReaderJsonFuzz:json) ;; stream) entries=(EventStreamFuzz:stream) ;;
  both) entries=(EventReaderJsonFuzz:json EventStreamFuzz:stream) ;;
  frames) entries=(CompressedFramesFuzz:frames) ;;
  all) entries=(EventReaderJsonFuzz:json EventStreamFuzz:stream CompressedFramesFuzz:frames) ;;
  *) echo "T3_FUZZ_TARGETS must be json, stream, both, frames or all" >&2; exit 2 ;; esac

CXX=clang++ cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DT3_BUILD_FUZZ=ON -DT3_BUILD_TESTS=OFF -DT3_BUILD_BENCH=OFF -DBUILD_SHARED_LIBS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target EventReaderJsonFuzz EventStreamFuzz CompressedFramesFuzz

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-runs"
pids=()
names=()
for m in "${modes[@]}"; do
  for entry in "${entries[@]}"; do
    target=${entry%%:*}
    seeds=$root/fuzz/corpus/${entry##*:}
    run="$build/fuzz-runs/$target-$m"
    rm -rf "$run"
    mkdir -p "$run/new"  # new inputs go here; the checked-in seeds are only read
    options=(-timeout=60 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/fuzz-artifacts/$target-$m-")
    dict="$root/fuzz/$target.dict"
    if [ "$m" = large ]; then
      options+=(-max_len=4194304 -len_control=0)
      # libFuzzer takes one dictionary: the target's tokens and the frame headers together.
      cat "$dict" "$root/fuzz/EventStreamLarge.dict" > "$run/large.dict"
      dict="$run/large.dict"
    else
      options+=(-max_len=65536)
    fi
    options+=(-dict="$dict")
    [ "$jobs" -gt 1 ] && options+=(-jobs="$jobs" -workers="$jobs")
    echo "=== $target ($m) for ${seconds}s, $jobs worker(s): $run"
    (cd "$run" && "$build/bin/$target" -max_total_time="$seconds" "${options[@]}" "$@" new "$seeds" \
      > run.log 2>&1) &
    pids+=($!)
    names+=("$target ($m)")
  done
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "--- ${names[$i]}: no finding"
  else
    echo "*** ${names[$i]} found a problem; see $build/fuzz-runs and $build/fuzz-artifacts/" >&2
    status=1
  fi
done
exit $status
