#!/usr/bin/env bash
# Builds consumers of an installed EyeT3 with pkg-config alone, and runs them on the sample file:
# the example through eyet3 (the classifier and the event files), the event-file reader through
# eyet3-EventIO. A prefix holding static libraries only is linked with --static.
# Usage: pkgconfig-consumer.sh <install prefix> <work dir> <C++ compiler> [<compile and link flags>]
set -euo pipefail
prefix=$1 work=$2 cxx=$3 flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
sample=$source_dir/tests/data/events/sample.jsonl
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
mkdir -p "$work"
libdir=$(find "$prefix" -name eyet3.pc -printf '%h\n' | head -n 1)
[ -n "$libdir" ] || fail "no eyet3.pc under $prefix"
libdir=$(dirname "$libdir")
export PKG_CONFIG_PATH=$libdir/pkgconfig
static=
if ! compgen -G "$libdir/libeyet3-T3.so*" > /dev/null; then static=--static; fi

build() {  # <program> <source> <modules...>
  local program=$1 source=$2
  shift 2
  local cflags libs
  cflags=$(pkg-config --cflags "$@") || fail "pkg-config --cflags $*"
  libs=$(pkg-config $static --libs "$@") || fail "pkg-config $static --libs $*"
  # shellcheck disable=SC2086  # the flags are several words
  "$cxx" -std=c++17 $flags $cflags "$source" -o "$work/$program" $libs $flags \
    > "$work/$program.log" 2>&1 || { cat "$work/$program.log" >&2; fail "$program: build with pkg-config"; }
}
build classify-file "$source_dir/examples/classify-file/main.cc" eyet3
build read-only "$here/consumer/ReadOnly.cc" eyet3-EventIO

LD_LIBRARY_PATH=$libdir "$work/classify-file" "$sample" > "$work/classify-file.out" || fail "classify-file run"
grep -q '^event ' "$work/classify-file.out" || fail "classify-file classified no event"
LD_LIBRARY_PATH=$libdir "$work/read-only" "$sample" > /dev/null || fail "read-only run"
echo "pkg-config consumers${static:+ ($static)}: built and ran"
