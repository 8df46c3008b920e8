#!/usr/bin/env bash
# t3-submit.sh's usage: asked for (-h, --help), it goes to standard output with status 0; after a usage
# error, to standard error with status 2. Neither needs Slurm.
set -uo pipefail
submit=$1
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
for asked in -h --help; do
  out=$(bash "$submit" "$asked" 2> /dev/null) || fail "$asked: status $?"
  grep -q 'FILE_LIST OUT_DIR' <<< "$out" || fail "$asked: no usage on standard output: $out"
done
for wrong in --no-such-option "" "one-argument"; do
  # shellcheck disable=SC2086  # the empty case gives no argument at all
  err=$(bash "$submit" $wrong 2>&1 > /dev/null)
  status=$?
  [ "$status" -eq 2 ] || fail "'$wrong': status $status, not 2"
  grep -q 'FILE_LIST OUT_DIR' <<< "$err" || fail "'$wrong': no usage on standard error"
done
echo "usage checks passed"
