#!/usr/bin/env bash
# Compares two builds of ClassifierBench in one run: they take turns ROUNDS times (default 10), and for
# each build and benchmark the smallest and the median of the counter `ratio` (classification against the
# bandwidth floor, both measured in the same process) are printed, with the second build's against the first's.
# Usage: compare_classifier.sh BASE_BENCH NEW_BENCH [ROUNDS] [FILTER]
set -euo pipefail
base=$1 new=$2 rounds=${3:-10} filter=${4:-BM_Classify/kind:-1}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((i = 0; i < rounds; ++i)); do
  for which in base new; do
    bench=$base
    [ "$which" = new ] && bench=$new
    "$bench" --benchmark_filter="$filter" --benchmark_min_time=1 2>/dev/null |
      awk -v w="$which" '/^BM_/ { if (match($0, /ratio=[0-9.]+/)) print w, $1, substr($0, RSTART + 6, RLENGTH - 6) }' \
        >> "$out/ratios"
  done
done
awk '
  { v[$1 " " $2] = v[$1 " " $2] " " $3; names[$2] = 1 }
  function stats(list, r,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    r["min"] = a[1]; r["median"] = (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    for (name in names) {
      stats(v["base " name], b); stats(v["new " name], m)
      printf "%s\n  base: min %.3f median %.3f\n  new:  min %.3f median %.3f\n  new/base: min %+.2f %%, median %+.2f %%\n",
             name, b["min"], b["median"], m["min"], m["median"],
             100 * (m["min"] / b["min"] - 1), 100 * (m["median"] / b["median"] - 1)
    }
  }' "$out/ratios"
