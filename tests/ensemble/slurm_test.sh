#!/usr/bin/env bash
# The ensemble through a single-node Slurm on this machine: munge and the two
# Slurm daemons are started here with a configuration of their own (private
# ports, state and logs in a scratch folder) and stopped at the end. A small
# drawn plan runs once on one machine and once as a job array with its gather
# step; the summaries, maps and member folders must be the same bytes.
# Where the scheduler cannot be installed or started, the test is skipped
# with one line. Every wait is bounded.
#
#   tests/ensemble/slurm_test.sh BUILD_DIR
set -u
build=$(cd "${1:?usage: slurm_test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
exe="$build/terramix-ensemble"

skip() { echo "slurm test skipped: $*"; exit 0; }

[ -x "$exe" ] || { echo "slurm test: $exe is missing" >&2; exit 1; }
if ! command -v slurmctld >/dev/null 2>&1 || ! command -v munged >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    { timeout 600 apt-get update -qq && DEBIAN_FRONTEND=noninteractive timeout 900 \
        apt-get install -y -qq slurm-wlm munge; } >/dev/null 2>&1 || skip "slurm-wlm and munge could not be installed"
  fi
fi
for c in slurmctld slurmd munged sbatch squeue scontrol; do
  command -v "$c" >/dev/null 2>&1 || skip "$c is not installed"
done
[ "$(id -u)" = 0 ] || skip "the daemons need root here"

work=$(mktemp -d /tmp/tmx-slurm.XXXXXX)
chmod 755 "$work"
pids=()
cleanup() {
  [ -f "$work/munge/munged.pid" ] && pids+=("$(cat "$work/munge/munged.pid")")
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  sleep 1
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" TERM INT

# munge, with a socket and key of this test's own.
mkdir -p "$work/munge"
chown munge:munge "$work/munge" 2>/dev/null || skip "no munge user"
chmod 755 "$work/munge"
if [ -r /etc/munge/munge.key ]; then
  cp /etc/munge/munge.key "$work/munge/munge.key"
else
  dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 2>/dev/null
fi
chown munge:munge "$work/munge/munge.key"; chmod 400 "$work/munge/munge.key"
sock="$work/munge/munge.socket"
runuser -u munge -- munged --foreground --socket="$sock" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  >/dev/null 2>&1 &
pids+=($!); disown
for _ in $(seq 50); do [ -S "$sock" ] && break; sleep 0.2; done
[ -S "$sock" ] || skip "munged did not start"

# Ports of this test's own, so that a scheduler already running here is left alone.
base=$((20000 + $$ % 20000))
node=$(slurmd -C 2>/dev/null | head -1)
cpus=$(echo "$node" | sed -n 's/.*CPUs=\([0-9]*\).*/\1/p')
[ -n "$cpus" ] || cpus=1
mkdir -p "$work/state" "$work/spool"
cat > "$work/slurm.conf" <<CONF
ClusterName=tmxtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$sock
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/backfill
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
JobAcctGatherType=jobacct_gather/none
MinJobAge=600
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
slurmctld -D -i -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!); disown
slurmd -D -N localhost -f "$SLURM_CONF" >/dev/null 2>&1 &
pids+=($!); disown
up=0
for _ in $(seq 60); do
  if timeout 5 scontrol show node localhost 2>/dev/null | grep -q "State=IDLE"; then up=1; break; fi
  sleep 0.5
done
if [ $up = 0 ]; then
  tail -3 "$work/slurmctld.log" "$work/slurmd.log" 2>/dev/null | sed 's/^/  /'
  skip "the Slurm daemons did not start (logs above)"
fi

# The plan, once in each output folder.
mkdir -p "$work/plan"
cp "$here/../../examples/plume_transient.dat" "$work/plan/base.dat"
for out in local cluster; do
  sed "s|^output = .*|output = $out|" "$here/data/slurm_plan.txt" > "$work/plan/$out.plan"
done
chmod -R a+rwX "$work/plan"

fail() { echo "slurm test FAILED: $*"; exit 1; }
( cd "$work/plan" && timeout 300 "$exe" --sample 5 -j 2 local.plan >/dev/null ) || fail "the one-machine run"
( cd "$work/plan" && timeout 60 "$exe" --slurm --sample 5 --block 2 cluster.plan >/dev/null ) || fail "--slurm"
[ -f "$work/plan/cluster/slurm/submit.sh" ] || fail "no submit.sh"
submitted=$(cd "$work/plan" && timeout 60 sh cluster/slurm/submit.sh) || fail "submitting the jobs"
members=$(echo "$submitted" | sed -n 's/^members: job \([0-9]*\), gather: job \([0-9]*\)$/\1/p')
gather=$(echo "$submitted" | sed -n 's/^members: job \([0-9]*\), gather: job \([0-9]*\)$/\2/p')
[ -n "$members" ] && [ -n "$gather" ] || fail "unexpected answer from submit.sh: $submitted"

# Both jobs end: nothing of theirs is left in the queue.
done_=0
for _ in $(seq 600); do
  left=$(timeout 10 squeue -h -j "$members,$gather" 2>/dev/null | wc -l)
  [ "$left" = 0 ] && { done_=1; break; }
  sleep 0.5
done
[ $done_ = 1 ] || { timeout 10 scancel "$members" "$gather" 2>/dev/null; fail "the jobs did not end within 300 s"; }
state=$(timeout 10 scontrol show job "$gather" 2>/dev/null | sed -n 's/.*JobState=\([A-Z_]*\).*/\1/p')
[ "$state" = COMPLETED ] || fail "the gather job ended $state"

cmp "$work/plan/local/summary.csv" "$work/plan/cluster/summary.csv" || fail "the summaries differ"
diff -r "$work/plan/local/maps" "$work/plan/cluster/maps" >/dev/null || fail "the maps differ"
for m in "$work/plan/local"/member_*; do
  diff -r "$m" "$work/plan/cluster/$(basename "$m")" >/dev/null || fail "$(basename "$m") differs"
done
n=$(ls -d "$work/plan/cluster"/member_* | wc -l)
tasks=$(ls "$work/plan/cluster/slurm"/members_*_*.log 2>/dev/null | wc -l)
echo "slurm test passed: $n members in $tasks array tasks and the gather step; summary identical to the one-machine run"
