#!/usr/bin/env bash
# Builds the Debian packages of a build with cpack, unpacks them with dpkg-deb into a scratch folder as
# a system would hold them, and runs what they hold from there: t3 classifies the sample, the Python
# package imports, each finding its libraries in the unpacked tree by run path. Then lintian, if it is
# installed, must find nothing but the findings listed in lintian-expected.txt (each with its reason).
# Usage: check-debian-packages.sh <build dir> <work dir>
set -euo pipefail
build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
sample=$(cd "$here/../.." && pwd)/tests/data/events/sample.jsonl
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
command -v dpkg-deb > /dev/null || { echo "no dpkg-deb: not a Debian system"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/packages" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
shopt -s nullglob
debs=("$work"/packages/*.deb)
[ ${#debs[@]} -gt 0 ] || fail "cpack made no package"

field() { dpkg-deb -f "$1" "$2"; }
package_file() {  # <package name>: its .deb
  local deb
  for deb in "${debs[@]}"; do [ "$(field "$deb" Package)" = "$1" ] && { echo "$deb"; return; }; done
  fail "no package $1 among: ${debs[*]##*/}"
}
tool=$(package_file eyet3)
development=$(package_file libeyet3-dev)
# The libraries' package is named by their ABI number.
runtime=$(for deb in "${debs[@]}"; do field "$deb" Package; done | grep -E '^libeyet3-[0-9]+$') ||
  fail "no package libeyet3-<ABI>"
libraries=$(package_file "$runtime")

# The packages depend on each other as they must, and the libraries' package says which SONAMEs it has.
field "$tool" Depends | grep -q "$runtime (= $version)" || fail "eyet3 does not depend on $runtime (= $version)"
field "$development" Depends | grep -q "$runtime (= $version)" || fail "libeyet3-dev does not depend on $runtime"
dpkg-deb -e "$libraries" "$work/control"
for library in $(dpkg-deb -c "$libraries" | grep -oE 'libeyet3-[A-Za-z0-9]+\.so\.[0-9]+$'); do
  name=${library%.so.*} abi=${library##*.so.}
  grep -qx "$name $abi $runtime (= $version)" "$work/control/shlibs" || fail "shlibs: no line for $library"
done
grep -qx 'activate-noawait ldconfig' "$work/control/triggers" || fail "$runtime: no ldconfig trigger"

root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
[ -x "$root/usr/bin/t3" ] || fail "no usr/bin/t3"
[ -f "$root/usr/share/man/man1/t3.1.gz" ] || fail "no man page"
[ -f "$root/usr/share/bash-completion/completions/t3" ] || fail "no bash completion"

# t3 runs from the unpacked tree with the libraries of that tree, and no other of the package's.
uses_tree_libraries() {  # <program>
  local found
  found=$(env -u LD_LIBRARY_PATH ldd "$1" | grep 'libeyet3-' || true)
  [ -n "$found" ] || fail "$1 needs none of the package's libraries"
  if grep -v " => $root/" <<< "$found"; then fail "$1 loads the libraries above from outside $root"; fi
}
uses_tree_libraries "$root/usr/bin/t3"
env -u LD_LIBRARY_PATH "$root/usr/bin/t3" classify --quiet "$sample" > "$work/classify.out" ||
  fail "t3 classify from the package: status $?"
grep -q '6 events read, 0 skipped' "$work/classify.out" || fail "t3 classify did not read the sample"

modules=("$root"/usr/lib/python3/dist-packages/eyet3/_eyet3*.so)
if [ ${#modules[@]} -gt 0 ]; then
  uses_tree_libraries "${modules[0]}"
  (cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" /usr/bin/python3 -c '
import sys, eyet3
assert eyet3.__file__.startswith(sys.argv[2]), eyet3.__file__
events, pixels = eyet3.classify_file(sys.argv[1])
print(len(events), "events")' "$sample" "$root") > "$work/python.out" || fail "the packaged Python package"
fi

if command -v lintian > /dev/null; then
  # Tags found, as "<package>: <tag>", errors and warnings only.
  lintian --tag-display-limit 0 "${debs[@]}" 2> "$work/lintian.err" | sed -n 's/^[EW]: \([^:]*\): \([^ ]*\).*/\1: \2/p' |
    sort -u > "$work/lintian.tags" || true
  expected=$(sed 's/#.*//; /^ *$/d; s/  *$//' "$here/lintian-expected.txt" | sed "s/^libeyet3-N:/$runtime:/" | sort -u)
  unexpected=$(comm -23 "$work/lintian.tags" <(echo "$expected"))
  [ -z "$unexpected" ] || fail "lintian found: $(tr '\n' ' ' <<< "$unexpected")"
  echo "lintian: only the expected findings ($(wc -l < "$work/lintian.tags"))"
else
  echo "lintian: not installed, not run"
fi
echo "Debian packages: ${#debs[@]} built, unpacked, t3 classified from them"
