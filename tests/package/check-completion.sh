#!/usr/bin/env bash
# The bash completion of t3: after t3 it offers the commands of `t3 --help`; after a command and "-"
# every option of that command's help; after an option what the option takes (its words, files,
# directories, or nothing for a number); and files or directories for the positional arguments.
# Usage: check-completion.sh <completion file> <t3> <scratch dir>
set -euo pipefail
completion=$1 t3=$2 scratch=$3
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
rm -rf "$scratch"
mkdir -p "$scratch/runs"
touch "$scratch/run.evs"
cd "$scratch"
# shellcheck disable=SC1090
source "$completion"
complete -p t3 > /dev/null || fail "no completion for t3"

offers() {  # <words on the line...>: what the completion offers for the last word, sorted, one line
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _t3
  printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'; }

commands=$("$t3" --help | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }' | sorted)
[ "$(offers t3 "")" = "$commands" ] || fail "after t3: '$(offers t3 "")', not '$commands'"
for command in $commands; do
  options=$("$t3" "$command" --help | grep -oE '^  (-[a-zA-Z],)?--[a-z][a-z-]*' | tr ',' ' ' | sorted)
  [ "$(offers t3 "$command" -)" = "$options" ] || fail "t3 $command -: '$(offers t3 "$command" -)', not '$options'"
done

# What follows an option, and the positional arguments: a table of cases.
while IFS='|' read -r line expected; do
  # shellcheck disable=SC2086  # the line is several words, the last one may be empty
  got=$(offers $line "")
  [ "$got" = "$expected" ] || fail "'$line ': '$got', not '$expected'"
done << 'CASES'
t3 simulate --format|binary json
t3 convert in.evs --compress|gzip none zstd
t3 classify --csv|run.evs runs
t3 classify --shard-dir|runs
t3 classify --eye|
t3 simulate -n|
t3 classify|run.evs runs
t3 classify --quiet|run.evs runs
t3 merge|runs
t3 geometry|
CASES
echo "completion: the commands, their options and their arguments"
