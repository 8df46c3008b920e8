#!/usr/bin/env bash
# The man pages made from t3's help: one for t3 and one for each command `t3 --help` lists, no other;
# each renders without a warning, names every option of its command, and t3(1) refers to every page.
# Usage: check-man-pages.sh <folder of the pages> <t3>
set -euo pipefail
pages=$1 t3=$2
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
mapfile -t commands < <("$t3" --help | awk '/^Subcommands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
[ ${#commands[@]} -gt 0 ] || fail "t3 --help lists no command"

expected=$(printf '%s\n' t3.1.gz "${commands[@]/#/t3-}" | sed '2,$s/$/.1.gz/' | sort)
found=$(find "$pages" -mindepth 1 -printf '%f\n' | sort)
[ "$found" = "$expected" ] || fail "pages: $(tr '\n' ' ' <<< "$found"), expected: $(tr '\n' ' ' <<< "$expected")"

render() {  # <page>: the page as a terminal shows it, in ASCII; any warning of the formatter fails
  local out err
  err=$(mktemp)
  out=$(LC_ALL=C MANWIDTH=100 man --warnings -l "$pages/$1" 2> "$err") || fail "$1: man status $?"
  [ ! -s "$err" ] || fail "$1: $(cat "$err")"
  rm -f "$err"
  printf '%s\n' "$out"
}

main=$(render t3.1.gz)
for command in "${commands[@]}"; do
  grep -q "t3-$command(1)" <<< "$main" || fail "t3(1) does not refer to t3-$command(1)"
  text=$(render "t3-$command.1.gz")
  grep -q "^NAME" <<< "$text" || fail "t3-$command: no NAME"
  # Every option the command's help lists, in the page.
  while read -r option; do
    grep -qe "$option" <<< "$text" || fail "t3-$command: $option missing"
  done < <("$t3" "$command" --help | grep -oE '^  (-[a-z],)?--[a-z][a-z-]*' | sed 's/.*--/--/')
done
echo "man pages: t3 and ${#commands[@]} commands, rendered without warnings"
