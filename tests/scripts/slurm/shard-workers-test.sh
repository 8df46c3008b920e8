#!/usr/bin/env bash
# t3-shard.sbatch outside Slurm: a shard classifies on as many workers as its task has cores
# (SLURM_CPUS_PER_TASK), one without it, and on those the classify options ask for when they give -j.
# Usage: shard-workers-test.sh T3 SCRIPTS_DIR WORKDIR
set -uo pipefail
t3=$1 scripts=$2 work=$3
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
rm -rf "$work"
mkdir -p "$work"
"$t3" simulate -n 6 --seed 3 -o "$work/a.evs" >/dev/null || fail "simulate"
echo "$work/a.evs" >"$work/files.txt"
# cores in the task, options after the files, workers the record must count
cases=("3||3" "||1" "4|-j 2|2" "4|--jobs=2|2")
for case in "${cases[@]}"; do
  IFS='|' read -r cores options expected <<<"$case"
  out=$work/out
  rm -rf "$out"
  # shellcheck disable=SC2086  # the options are words
  if [ -n "$cores" ]; then
    SHARD_INDEX=0 SLURM_CPUS_PER_TASK=$cores bash "$scripts/t3-shard.sbatch" "$t3" 2 "$work/files.txt" "$out" \
      --quiet $options >/dev/null 2>"$work/err" || fail "'$case': status $?: $(cat "$work/err")"
  else
    (unset SLURM_CPUS_PER_TASK; SHARD_INDEX=0 bash "$scripts/t3-shard.sbatch" "$t3" 2 "$work/files.txt" "$out" \
      --quiet $options >/dev/null 2>"$work/err") || fail "'$case': status $?: $(cat "$work/err")"
  fi
  jobs=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["summary"]["run"]["jobs"])' \
    "$out/shard-0/shard.json") || fail "'$case': no shard record"
  [ "$jobs" = "$expected" ] || fail "'$case': the shard ran on $jobs workers, not $expected"
done
echo "shard workers checks passed"
