#!/usr/bin/env bash
# Every way of running one classification gives the same results: one process, -j workers, and shards merged
# by `t3 merge` (with and without workers in each shard), over every kind of input, with every output asked
# for at once. The outputs, the exit status and standard error must be the same byte for byte, apart from the
# stopwatch's figures and the summary's time, host, command line and worker count.
# Usage: mode-parity.sh T3 WORKDIR
set -uo pipefail
t3=$1
work=$2
rm -rf "$work"
mkdir -p "$work/in"
cd "$work" || exit 2
in=$work/in

# --- the inputs ----------------------------------------------------------------------------------------
"$t3" simulate -n 24 --seed 5 -o "$in/plain.evs" >/dev/null || exit 2
"$t3" simulate -n 24 --seed 6 -o "$in/bad.jsonl" >/dev/null || exit 2
size=$(stat -c %s "$in/plain.evs")
# Damage: bytes of two frames' payloads changed (their checksums fail), and a frame header's length.
cp "$in/plain.evs" "$in/damaged.evs"
for at in $((size / 5)) $((size / 2)) $((size * 3 / 4)); do
  printf 'XXXXXXXX' | dd of="$in/damaged.evs" bs=1 seek="$at" conv=notrunc status=none
done
head -c $((size * 2 / 3)) "$in/plain.evs" >"$in/truncated.evs"
# JSON Lines with a line that is not JSON and one cut short.
awk 'NR == 7 { print "{\"event\": [1, 2,"; next } NR == 15 { print "not an event at all" } { print }' \
  "$in/bad.jsonl" >"$in/bad.tmp" && mv "$in/bad.tmp" "$in/bad.jsonl"
# More damaged events than are reported one by one.
awk 'NR == 3 { for (i = 0; i < 130; ++i) print "{}" } { print }' "$in/bad.jsonl" >"$in/manybad.jsonl"
"$t3" simulate -n 24 --seed 5 -o "$in/own.evs.zst" >/dev/null || exit 2
"$t3" simulate -n 24 --seed 5 -o "$in/own.evs.gz" >/dev/null || exit 2
zstd -q -c "$in/plain.evs" >"$in/oneframe.evs.zst" || exit 2
gzip -1 -c "$in/plain.evs" | head -c $((size / 5)) >"$in/truncated.evs.gz"

inputs=(plain.evs damaged.evs truncated.evs bad.jsonl manybad.jsonl own.evs.zst own.evs.gz oneframe.evs.zst truncated.evs.gz
  stdin)
part=150000
print=(--print-level 3 --show-pixels --show-settings --log-level 2)

# Lines whose figures are the stopwatch's, and the summary's fields of the moment and the place.
normalise() {
  if [ ! -e "$1" ]; then
    echo "(no file)"
    return
  fi
  case "$1" in
    *.json) python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
for key in ("start_time", "end_time", "host", "command_line", "jobs", "shards"):
    d.get("run", {}).pop(key, None)
d.pop("mean_time_ms", None)
for key in ("real_seconds", "cpu_seconds"):
    d.get("statistics", {}).pop(key, None)
print(json.dumps(d, indent=1, sort_keys=True))' "$1" ;;
    *) grep -v -e '<Real time>' -e '&lt;Real time&gt;' -e '<CPU time>' -e '&lt;CPU time&gt;' -e 'id="timing"' \
         -e '<time>= ' -e '&lt;time&gt;= ' "$1" ;;
  esac
}

# run MODE INPUT OUTDIR: one run of the classification in that mode; its status in OUTDIR/status.
# compare <reference dir> <dir> <label>: every output of a run against the one-process run's.
compare() {
  local file
  for file in status stdout stderr events.csv pixels.csv summary.json report.html log.txt explain.jsonl; do
    if ! cmp -s <(normalise "$1/$file" 2>&1) <(normalise "$2/$file" 2>&1); then
      echo "FAIL $3: $file differs from one process"
      diff <(normalise "$1/$file" 2>&1) <(normalise "$2/$file" 2>&1) | head -n 6
      failures=$((failures + 1))
    fi
  done
}

run() {
  local mode=$1 input=$2 out=$3
  mkdir -p "$out"
  local src=$in/$input
  [ "$input" = stdin ] && src=-
  local files=("$src")
  [ "$input" = sample ] && files=()
  local outputs=(--csv "$out/events.csv" --pixels-csv "$out/pixels.csv" --log "$out/log.txt")
  [ -z "${TABLES_ONLY:-}" ] && outputs+=(--summary "$out/summary.json" --report "$out/report.html")
  local extra=()
  [ -z "${TABLES_ONLY:-}" ] && [ -z "${NO_EXPLAIN:-}" ] && extra=(--explain "$out/explain.jsonl")
  case $mode in
    one | j2 | j3 | j7 | select* | stop*)
      local jobs=1
      if [[ $mode == select* ]]; then
        # A selection by position, event number and class.
        extra+=(--select "index=1-5,9-40" --select "event=2-9,14-30" --select "class=8,11")
        jobs=${mode#select}
      elif [[ $mode == stop* ]]; then
        # A selection by position that ends before the input: its reader stops after the last position taken.
        extra+=(--select "index=3-13")
        jobs=${mode#stop}
      fi
      [[ $mode == j* ]] && jobs=${mode#j}
      if [ "$input" = stdin ]; then
        "$t3" classify - -j "$jobs" --part-size "$part" "${print[@]}" "${outputs[@]}" ${extra[@]+"${extra[@]}"} \
          <"$in/plain.evs" >"$out/stdout" 2>"$out/stderr"
      else
        "$t3" classify ${files[@]+"${files[@]}"} -j "$jobs" --part-size "$part" "${print[@]}" "${outputs[@]}" \
          ${extra[@]+"${extra[@]}"} >"$out/stdout" 2>"$out/stderr"
      fi
      echo $? >"$out/status" ;;
    shards*)
      local spec=${mode#shards} n jobs=1
      n=${spec%j*}
      [ "$spec" != "$n" ] && jobs=${spec#*j}
      local dirs=()
      for ((k = 0; k < n; ++k)); do
        "$t3" classify "$src" --shard "$k/$n" --shard-dir "$out/shard$k" --shard-report --shard-explain \
          -j "$jobs" \
          --part-size "$part" "${print[@]}" >"$out/shard$k.stdout" 2>"$out/shard$k.stderr"
        echo $? >"$out/shard$k.status"
        dirs+=("$out/shard$k")
        # A shard given workers classifies on them: its summary counts them.
        local used=$jobs
        [ -e "$out/shard$k/shard.json" ] && used=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["summary"]["run"]["jobs"])' \
          "$out/shard$k/shard.json" 2>/dev/null)
        if [ "$used" != "$jobs" ]; then
          echo "FAIL $input $mode: shard $k ran on ${used:-no} workers, not $jobs"
          failures=$((failures + 1))
        fi
      done
      "$t3" merge "${dirs[@]}" "${outputs[@]}" ${extra[@]+"${extra[@]}"} >"$out/stdout" 2>"$out/stderr"
      echo $? >"$out/status" ;;
  esac
}

failures=0
modes=(j2 j3 j7 shards3 shards5 shards3j2)
for input in "${inputs[@]}"; do
  ref=$work/out/$input/one
  run one "$input" "$ref"
  for mode in "${modes[@]}"; do
    # Shards read named files; a compressed file without independent frames cannot be cut, and its shards say
    # why and what makes one that can.
    if [[ $mode == shards* && $input == stdin ]]; then continue; fi
    got=$work/out/$input/$mode
    run "$mode" "$input" "$got"
    if [[ $mode == shards* && ($input == oneframe.evs.zst || $input == truncated.evs.gz) ]]; then
      why="the zstd file has no seek table at its end (one frame, or frames without an index, as the zstd tool writes them)"
      [ "$input" = truncated.evs.gz ] && why="its gzip members do not carry their lengths (as gzip and pigz write them)"
      expected="t3: --shard: $in/$input cannot be split into shards: $why; t3 convert $in/$input OUT.${input##*.}"
      expected+=" writes its events as independent frames that shards can split (or classify it without --shard)"
      if [ "$(cat "$got/shard0.status")" != 2 ] || [ "$(cat "$got/shard0.stderr")" != "$expected" ]; then
        echo "FAIL $input $mode: a shard of a compressed file of one frame is not refused with the reason and the way out"
        cat "$got/shard0.stderr"
        failures=$((failures + 1))
      fi
      continue
    fi
    compare "$ref" "$got" "$input $mode"
  done
done
# The selection, in one process and on workers; the built-in sample only with the selection that ends early.
for input in plain.evs bad.jsonl damaged.evs manybad.jsonl truncated.evs own.evs.zst stdin sample; do
  for selection in select stop; do
    if [[ $input == sample && $selection == select ]]; then continue; fi
    ref=$work/out/$input/${selection}1
    run "${selection}1" "$input" "$ref"
    for jobs in 2 7; do
      got=$work/out/$input/$selection$jobs
      run "$selection$jobs" "$input" "$got"
      compare "$ref" "$got" "$input $selection$jobs"
    done
  done
done

# The report without --explain: a worker explains only the events it draws, classifying them again.
for input in plain.evs damaged.evs bad.jsonl stdin; do
  ref=$work/out/$input/report-one
  NO_EXPLAIN=1 run one "$input" "$ref"
  for mode in j2 j7; do
    got=$work/out/$input/report-$mode
    NO_EXPLAIN=1 run "$mode" "$input" "$got"
    compare "$ref" "$got" "$input $mode without --explain"
  done
done

echo "$failures differences"
[ "$failures" -eq 0 ]
