#!/usr/bin/env bash
# Installs a build of EyeT3 into a scratch prefix and checks the package as consumers see it.
# Usage: check-package.sh <build dir> <work dir> <C++ compiler> [<consumer compile and link flags>]
set -euo pipefail
build=$1 work=$2 cxx=$3 flags=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The ROOT stand-ins have a folder of their own; no other component folder holds them.
for header in TVector3.h TStopwatch.h Rtypes.h; do
  found=$(cd "$prefix/include" && find . -name "$header" | sort | tr '\n' ' ')
  [ "$found" = "./EyeT3/RootStandIn/$header " ] || fail "$header installed as: $found"
done

has_message() {  # <log> <text>: CMake wraps its messages, so lines are joined first
  tr -s ' \n' '  ' < "$1" | grep -q "$2"
}
configure() {  # <name> <consumer source> [cmake options...]
  local name=$1 src=$2
  shift 2
  cmake -S "$src" -B "$work/$name" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_PREFIX_PATH="$prefix" -DROOT_DIR="$here/fake-root" "$@" \
    > "$work/$name.log" 2>&1
}
refused() {  # <name> <message> <consumer source> [cmake options...]: configuring must fail with <message>
  local name=$1 message=$2
  shift 2
  if configure "$name" "$@"; then fail "$name: the package accepted the consumer"; fi
  has_message "$work/$name.log" "$message" || { cat "$work/$name.log" >&2; fail "$name: no clear message"; }
  echo "$name: refused as it should be"
}

# A consumer without ROOT: every installed header compiles alone, EventIO alone brings no stand-in
# onto the include path, and the example classifies the sample file.
configure consumer "$here/consumer" -DFIND_ROOT=NO || { cat "$work/consumer.log" >&2; fail "consumer configure"; }
cmake --build "$work/consumer" -j4 > "$work/consumer-build.log" 2>&1 || { cat "$work/consumer-build.log" >&2; fail "consumer build"; }
"$work/consumer/ReadOnly" "$source_dir/tests/data/events/sample.jsonl" > /dev/null || fail "ReadOnly run"
configure example "$source_dir/examples/classify-file" || { cat "$work/example.log" >&2; fail "example configure"; }
cmake --build "$work/example" -j4 > "$work/example-build.log" 2>&1 || { cat "$work/example-build.log" >&2; fail "example build"; }
"$work/example/classify-file" "$source_dir/tests/data/events/sample.jsonl" > "$work/example.out" || fail "example run"
grep -q '^event ' "$work/example.out" || fail "the example classified no event"
echo "consumer and example: built and ran"
bash "$here/pkgconfig-consumer.sh" "$prefix" "$work/pkgconfig" "$cxx" "$flags"

# The tool's man pages (made when help2man is installed) and bash completion, where man and
# bash-completion look under the prefix.
if [ -d "$build/packaging/man/man1" ]; then
  [ -f "$prefix/share/man/man1/t3.1.gz" ] || fail "no share/man/man1/t3.1.gz"
fi
[ -f "$prefix/share/bash-completion/completions/t3" ] || fail "no share/bash-completion/completions/t3"

# Every installed shared library is named libeyet3-<name>.so.<ABI>, as its SONAME says, with the
# link name libeyet3-<name>.so beside it; no other library goes into the folder.
libdir=$(dirname "$(find "$prefix" -name EyeT3Config.cmake -printf '%h')")
libdir=$(dirname "$libdir")
sonames=0
shopt -s nullglob
for library in "$libdir"/lib*.so*; do
  name=$(basename "$library")
  [[ $name == libeyet3-* ]] || fail "$name: a library without the package's prefix"
  [ -L "$library" ] && continue
  soname=$(readelf -d "$library" | sed -n 's/.*(SONAME) *Library soname: \[\(.*\)\]/\1/p')
  [[ $soname =~ ^libeyet3-[A-Za-z0-9]+\.so\.[0-9]+$ ]] || fail "$name: SONAME '$soname'"
  [ "$soname" = "$name" ] || fail "$name: its SONAME is $soname"
  [ "$(readlink "$libdir/${soname%.so.*}.so")" = "$soname" ] || fail "$name: no link name ${soname%.so.*}.so"
  sonames=$((sonames + 1))
done
if compgen -G "$libdir/*.a" > /dev/null; then
  echo "static libraries: no SONAME to check"
else
  [ "$sonames" -gt 0 ] || fail "no shared library installed in $libdir"
  # The programs ask for the libraries by those names.
  readelf -d "$prefix/bin/t3" | grep -q 'NEEDED.*\[libeyet3-T3\.so\.[0-9]*\]' || fail "t3 does not need libeyet3-T3.so.N"
  echo "shared libraries: $sonames with versioned SONAMEs"
fi

# A consumer that finds a real ROOT, before or after EyeT3, is refused by a package built with the
# stand-ins (which this build is unless it found a ROOT itself).
if grep -q 'set(EyeT3_WITH_ROOT OFF)' "$prefix"/lib*/cmake/EyeT3/EyeT3Config.cmake; then
  refused root-before "built with its own ROOT stand-ins" "$here/consumer" -DFIND_ROOT=BEFORE
  refused root-after "built with its own ROOT stand-ins" "$here/consumer" -DFIND_ROOT=AFTER
  # The same package file as it reads when the library was built with a real ROOT: a consumer
  # without that ROOT is refused. (The ROOT_DIR of the fake ROOT is left out, so none is found.)
  with_root=$work/with-root-prefix
  cp -r "$prefix" "$with_root"
  sed -i 's/set(EyeT3_WITH_ROOT OFF)/set(EyeT3_WITH_ROOT ON)/' "$with_root"/lib*/cmake/EyeT3/EyeT3Config.cmake
  if cmake -S "$here/consumer" -B "$work/no-root" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$with_root" \
      -DCMAKE_DISABLE_FIND_PACKAGE_ROOT=ON > "$work/no-root.log" 2>&1; then
    fail "no-root: the package accepted a consumer without ROOT"
  fi
  has_message "$work/no-root.log" "was built with ROOT" || { cat "$work/no-root.log" >&2; fail "no-root: no clear message"; }
  echo "no-root: refused as it should be"
fi
echo "package checks passed"
