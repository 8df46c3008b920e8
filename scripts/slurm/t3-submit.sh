#!/usr/bin/env bash
# Submits a t3 run to Slurm: N shards as one array job, then their merge as a job that waits for all of them.
#   t3-submit.sh [-n N] [-t T3] [--only K[,K...]] FILE_LIST OUT_DIR [-- classify options...]
# --only reruns just those shards (after a failure) and the merge. Prints the two job ids.
# Extra sbatch options (partition, account, time) go in SBATCH_SHARD_OPTIONS and SBATCH_MERGE_OPTIONS.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
count=4 t3=$(command -v t3 || true) only=
help() { sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; }
usage() { help >&2; exit 2; }  # a usage error
while [ $# -gt 0 ]; do
  case $1 in
    -n) count=$2; shift 2 ;;
    -t) t3=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    -h|--help) help; exit 0 ;;
    --) break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || usage
list=$(realpath "$1") out=$(realpath -m "$2")
shift 2
[ "${1:-}" = "--" ] && shift
[ -n "$t3" ] || { echo "t3-submit.sh: no t3 program: give -t T3" >&2; exit 2; }
t3=$(realpath "$t3")
mkdir -p "$out/logs"
rm -f "$out/status"
array=${only:-0-$((count - 1))}
# shellcheck disable=SC2086  # the option variables hold several words on purpose
shards=$(sbatch --parsable --array="$array" ${SBATCH_SHARD_OPTIONS:-} -o "$out/logs/shard-%a.out" \
  -e "$out/logs/shard-%a.err" "$here/t3-shard.sbatch" "$t3" "$count" "$list" "$out" "$@")
shards=${shards%%;*}
# shellcheck disable=SC2086
merge=$(sbatch --parsable --dependency="afterok:$shards" --kill-on-invalid-dep=yes ${SBATCH_MERGE_OPTIONS:-} \
  -o "$out/logs/merge.out" -e "$out/logs/merge.err" "$here/t3-merge.sbatch" "$t3" "$count" "$out")
echo "shards $shards merge ${merge%%;*}"
