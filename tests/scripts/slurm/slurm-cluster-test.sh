#!/usr/bin/env bash
# Starts munged, slurmctld and slurmd with a configuration of their own in a temporary directory (ports of its
# own, proctrack/linuxproc, task/none, as root), runs t3 over six files (one with a damaged event) as four
# shards and their merge through sbatch, and compares every merged output with one t3 classify of the same
# files. Then it deletes one shard's output, reruns that shard alone, merges again and compares again. Every
# daemon it started is stopped by its process id on the way out, failed or not.
#   slurm-cluster-test.sh T3 SCRIPTS_DIR
set -uo pipefail
t3=$1 scripts=$2
started=$(date +%s.%N)
for program in munged slurmctld slurmd sbatch squeue sinfo python3 bc; do
  command -v "$program" >/dev/null || PATH=$PATH:/usr/sbin
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed (scripts/install-deps.sh)"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "SKIP: the cluster runs as root"; exit 77; }

dir=$(mktemp -d /tmp/t3-slurm.XXXXXX)
chmod 755 "$dir"
pids=()
stop() {
  local status=$?
  # Newest first: the node, the controller, then munge.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  done
  if [ "$status" -ne 0 ]; then
    echo "--- failed; the daemons' logs:"
    tail -n 20 "$dir"/*.log 2>/dev/null
  fi
  rm -rf "$dir"
  exit "$status"
}
trap stop EXIT
trap 'exit 1' INT TERM
fail() { echo "FAIL: $*"; exit 1; }

# Ports no other service (or another such test) listens on.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 20000))
    ss -Htln "sport = :$port" 2>/dev/null | grep -q . || { echo "$port"; return; }
  done
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
[ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$((ctld_port + 1))

# munge with a key, socket and files of its own.
mkdir -p "$dir/munge" "$dir/state" "$dir/spool"
chmod 700 "$dir/munge"
dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 400 "$dir/munge/munge.key"
munged --foreground --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/munge.socket" \
  --pid-file="$dir/munge/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munge/munge.seed" \
  >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -S "$dir/munge/munge.socket" ] && break; sleep 0.1; done
munge -S "$dir/munge/munge.socket" -n | unmunge -S "$dir/munge/munge.socket" | grep -q 'Success' ||
  fail "munge does not work"

host=$(hostname -s)
export SLURM_CONF=$dir/slurm.conf
cat >"$SLURM_CONF" <<CONF
ClusterName=t3test
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SchedulerParameters=defer_batch
NodeName=$host CPUs=4 RealMemory=1000 State=UNKNOWN
PartitionName=debug Nodes=ALL Default=YES MaxTime=INFINITE State=UP
CONF
slurmctld -D -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do sinfo -h -o '%t' 2>/dev/null | grep -q idle && break; sleep 0.2; done
sinfo -h -o '%t' | grep -q idle || fail "the node did not come up"
up=$(date +%s.%N)

# Six inputs of both forms and unequal sizes, one empty, one with an event cut in half.
data=$dir/data
mkdir -p "$data"
"$t3" simulate -n 30 --seed 11 -o "$data/a.evs" >/dev/null
"$t3" simulate -n 9 --seed 12 -o "$data/b.jsonl" >/dev/null
"$t3" simulate -n 2 --seed 13 -o "$data/c.evs" >/dev/null
: >"$data/d.jsonl"
"$t3" simulate -n 20 --seed 14 -o "$data/e.jsonl" >/dev/null
"$t3" simulate -n 6 --seed 15 -o "$data/f.evs" >/dev/null
line=$(sed -n 5p "$data/e.jsonl")
sed -i "5s/.*/${line:0:200}/" "$data/e.jsonl"
files=("$data"/a.evs "$data"/b.jsonl "$data"/c.evs "$data"/d.jsonl "$data"/e.jsonl "$data"/f.evs)
printf '%s\n' "${files[@]}" >"$dir/files.txt"

one=$dir/one
mkdir -p "$one"
single_start=$(date +%s.%N)
"$t3" classify "${files[@]}" --csv "$one/events.csv" --pixels-csv "$one/pixels.csv" --log "$one/log.txt" \
  --summary "$one/summary.json" --report "$one/report.html" >"$one/stdout.txt" 2>"$one/stderr.txt"
echo $? >"$one/status"
single_end=$(date +%s.%N)
[ "$(cat "$one/status")" = 1 ] || fail "one classify: status $(cat "$one/status"), expected 1 (a skipped event)"

out=$dir/run
wait_for_merge() {
  for _ in $(seq 600); do [ -f "$out/status" ] && return 0; sleep 0.1; done
  squeue
  fail "no merge within a minute"
}
# The mean times differ from run to run; everything else must be the same bytes.
untimed() { grep -v -e 'Real time>' -e 'CPU time>' -e 'Real time&gt;' -e 'CPU time&gt;' -e 'Mean classification time' "$1"; }
summary_facts() {
  # The summary's fields that do not depend on when, where and how the run was made.
  python3 -c 'import json, sys
s = json.load(open(sys.argv[1]))
for key in ("run", "mean_time_ms"):
    s.pop(key)
for key in ("real_seconds", "cpu_seconds"):
    s["statistics"].pop(key)
print(json.dumps(s, indent=1, sort_keys=True))' "$1"
}
compare() {
  for f in events.csv pixels.csv stderr.txt status; do
    cmp -s "$one/$f" "$out/$f" || { diff "$one/$f" "$out/$f" | head; fail "$1: $f differs"; }
  done
  for f in stdout.txt log.txt report.html; do
    cmp -s <(untimed "$one/$f") <(untimed "$out/$f") || { diff "$one/$f" "$out/$f" | head; fail "$1: $f differs"; }
  done
  cmp -s <(summary_facts "$one/summary.json") <(summary_facts "$out/summary.json") ||
    { diff <(summary_facts "$one/summary.json") <(summary_facts "$out/summary.json") | head; fail "$1: summary differs"; }
  grep -q '"shard": "3/4"' "$out/summary.json" || fail "$1: the summary does not list the shards"
}

# Workers a shard's record says it classified on.
shard_jobs() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["summary"]["run"]["jobs"])' "$out/shard-$1/shard.json"
}

sharded_start=$(date +%s.%N)
bash "$scripts/t3-submit.sh" -n 4 -t "$t3" "$dir/files.txt" "$out" >/dev/null || fail "sbatch failed"
wait_for_merge
sharded_end=$(date +%s.%N)
compare "four shards"
[ "$(shard_jobs 0)" = 1 ] || fail "a shard of a task of one core ran on $(shard_jobs 0) workers"

# A lost shard runs again alone; the merge after it gives the same outputs.
rm -rf "$out/shard-2" "$out/status"
bash "$scripts/t3-merge.sbatch" "$t3" 4 "$out" && fail "a merge without shard 2 succeeded"
grep -q 'shard-2: no shard record' "$out/stderr.txt" || fail "the merge did not name the missing shard"
rm -f "$out/status"
# Rerun with the cores of two: the shard classifies on two workers, and the merge gives the same outputs.
SBATCH_SHARD_OPTIONS="--cpus-per-task=2" bash "$scripts/t3-submit.sh" -n 4 -t "$t3" --only 2 "$dir/files.txt" \
  "$out" >/dev/null || fail "sbatch failed"
wait_for_merge
compare "shard 2 rerun"
[ "$(shard_jobs 2)" = 2 ] || fail "a shard of a task of two cores ran on $(shard_jobs 2) workers"

ended=$(date +%s.%N)
printf 'cluster up in %.2f s; one process %.2f s; 4 shards through Slurm (submit to merged) %.2f s; whole test %.2f s\n' \
  "$(echo "$up - $started" | bc)" "$(echo "$single_end - $single_start" | bc)" \
  "$(echo "$sharded_end - $sharded_start" | bc)" "$(echo "$ended - $started" | bc)"
echo PASS
