#!/usr/bin/env bash
# tools/annotate_slurm.sh on a real Slurm: a one-node cluster of Debian's slurm-wlm and
# munge started here as root on 127.0.0.1 (its own configuration, key, sockets and ports
# in a temporary folder, nothing of the machine's touched), the review of a few games as
# a job array of four shards merged back, compared byte for byte with one run over the
# whole file. Every daemon started is stopped at the end, whatever happens.
#
#   tests/cluster/annotate_slurm_test.sh KORVANE GAMES.pgn
set -euo pipefail
engine=$(realpath "$1")
games=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
for program in munged slurmctld slurmd sbatch sinfo; do
  command -v "$program" >/dev/null || { echo "FAILED: $program is missing (apt-get install slurm-wlm munge)"; exit 1; }
done
[ "$(id -u)" = 0 ] || { echo "FAILED: the test starts Slurm's daemons and must run as root"; exit 1; }

work=$(mktemp -d /tmp/korvane-slurm-XXXXXX)
pids=()
stop_everything() {
  # Jobs of this cluster still running end first (only its own controller is asked).
  if [ -n "${SLURM_CONF:-}" ]; then timeout 10 scancel --user=root 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap stop_everything EXIT

# Ports of our own, free on this machine.
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
controller_port=$(free_port)
node_port=$(free_port)
cpus=$(nproc)
host=$(hostname -s)

# munge: a key of its own, its socket in the work folder.
mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/out"
dd if=/dev/urandom of="$work/munge/munge.key" bs=1024 count=1 status=none
chmod 700 "$work/munge"
chmod 400 "$work/munge/munge.key"
munged --foreground --force --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/seed" --log-file="$work/munge/log" \
  >"$work/munge/output" 2>&1 &
pids+=($!)

cat >"$work/slurm.conf" <<CONF
ClusterName=korvane
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/socket
CredType=cred/munge
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SwitchType=switch/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
NodeName=korvane-node NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=review Nodes=korvane-node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
for _ in $(seq 50); do [ -S "$work/munge/socket" ] && break; sleep 0.1; done
slurmctld -D -i -f "$SLURM_CONF" >"$work/slurmctld.output" 2>&1 &
pids+=($!)
slurmd -D -N korvane-node -f "$SLURM_CONF" >"$work/slurmd.output" 2>&1 &
pids+=($!)
idle=0
for _ in $(seq 120); do
  if sinfo -h -N -o '%T' 2>/dev/null | grep -q '^idle'; then idle=1; break; fi
  sleep 0.5
done
if [ "$idle" != 1 ]; then
  echo "FAILED: the one-node Slurm did not come up"
  tail -n 20 "$work/slurmctld.log" "$work/slurmd.log" 2>/dev/null || true
  exit 1
fi

options="--nodes 2000 --hash 4"
"$engine" annotate "$games" $options --jobs 2 --quiet -o "$work/whole.pgn"
# Within a time of its own, so that the daemons are stopped here even when a job hangs.
SHARDS=4 ANNOTATE_OPTIONS="$options" KORVANE="$engine" timeout 180 \
  "$root/tools/annotate_slurm.sh" "$games" "$work/out/merged.pgn" --time=5 --cpus-per-task=1
if ! cmp "$work/whole.pgn" "$work/out/merged.pgn"; then
  echo "FAILED: the four shards of the Slurm array merged differ from the single run"
  cat "$work/out/merged.pgn.shards"/slurm-*.log
  exit 1
fi
tasks=$(ls "$work/out/merged.pgn.shards"/slurm-*_*.log | wc -l)
[ "$tasks" = 4 ] || { echo "FAILED: $tasks tasks ran, not 4"; exit 1; }
echo "annotate on Slurm: 4 shards of $(grep -c '^\[Event ' "$work/whole.pgn") games, the same bytes as one run"
