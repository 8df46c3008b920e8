#!/usr/bin/env bash
# One shard of a t3 run, as a task of a Slurm array job: the array index is the shard.
#   sbatch --array=0-(N-1) t3-shard.sbatch T3 N FILE_LIST OUT_DIR [classify options...]
# T3 is the t3 program, FILE_LIST a file of event file paths (one a line), OUT_DIR the run's directory: the
# shard writes OUT_DIR/shard-K/. The script runs anywhere else too with SHARD_INDEX set instead of the array index.
# The shard classifies on as many workers as the task has cores (SLURM_CPUS_PER_TASK: sbatch --cpus-per-task=C,
# e.g. in SBATCH_SHARD_OPTIONS), one outside Slurm, unless the classify options give -j themselves.
#SBATCH --job-name=t3-shard
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
t3=$1 count=$2 list=$3 out=$4
shift 4
index=${SLURM_ARRAY_TASK_ID:-${SHARD_INDEX:?neither SLURM_ARRAY_TASK_ID nor SHARD_INDEX is set}}
mapfile -t files < <(grep -v '^[[:space:]]*$' "$list")
jobs=(-j "${SLURM_CPUS_PER_TASK:-1}")
for option in "$@"; do
  case $option in -j | -j* | --jobs | --jobs=*) jobs=() ;; esac
done
exec "$t3" classify "${files[@]}" ${jobs[@]+"${jobs[@]}"} "$@" --shard "$index/$count" --shard-dir "$out/shard-$index" \
  --shard-report
