#!/usr/bin/env bash
# t3 simulate --lg-energy, --rp: without them the events are those the simulator wrote before the options
# existed (their checksums); with them every shower's truth lies in the range, and events of the other kinds
# are the same as without.
set -euo pipefail
t3=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$t3" simulate -n 400 --seed 5 -o plain.jsonl
"$t3" simulate -n 400 --seed 5 --mix shower,close_shower,horizontal_shower -o showers.evs
sha256sum -c - <<'SUMS'
5a4a1826460f06e4e9a9ceb9eaa08ae8222a6ae4c1a9e316cf743326e3aa042a  plain.jsonl
bcc2e0597504097a381de549983ea4c4261f99f472db75bf8f3c707296741889  showers.evs
SUMS

"$t3" simulate -n 400 --seed 5 --lg-energy 18.5:19 --rp 7.5 -o study.jsonl
python3 - <<'CHECK'
import json
showers = others = 0
for plain, study in zip(open("plain.jsonl"), open("study.jsonl"), strict=True):
    truth = json.loads(study)["truth"]
    if truth["kind"] in ("shower", "close_shower", "horizontal_shower"):
        assert 18.5 <= truth["lg_energy"] <= 19.0 and truth["rp_km"] == 7.5, truth
        showers += 1
    else:
        assert plain == study, truth
        others += 1
assert showers > 100 and others > 50, (showers, others)
CHECK

for bad in "--lg-energy 19:18" "--lg-energy 18:" "--rp x" "--rp 0:3" "--rp 2:nan"; do
  # shellcheck disable=SC2086
  if "$t3" simulate -n 1 $bad -o bad.jsonl 2>err.txt; then
    echo "accepted: $bad" >&2
    exit 1
  fi
  grep -q "^t3: " err.txt || { echo "no message for $bad" >&2; exit 1; }
  [ ! -e bad.jsonl ] || { echo "wrote a file for $bad" >&2; exit 1; }
done
echo ok
