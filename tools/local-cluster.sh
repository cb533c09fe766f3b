#!/usr/bin/env bash
# Starts or stops a one-machine Slurm cluster as the current user's own
# processes: munged, slurmctld and slurmd, with their key, configuration,
# state and logs in one directory, no root and no cgroups. tavelle-farm and
# Slurm's commands use it with SLURM_CONF set to DIR/slurm.conf.
#
# usage: local-cluster.sh start DIR [--cpus N]
#        local-cluster.sh stop DIR
# Exit codes: 0 done, 1 bad usage, 2 DIR unusable (or a cluster runs there
# already), 3 Slurm or munge not installed, 4 the cluster did not start.
set -uo pipefail
prog=local-cluster.sh
export PATH=$PATH:/usr/sbin:/sbin

readonly kUsage=1 kBadDir=2 kNoSlurm=3 kNotStarted=4
readonly marker=.tavelle-local-cluster
daemons=(slurmd slurmctld munged)

die() {
  local code=$1
  shift
  echo "$prog: $*" >&2
  exit "$code"
}
usage() {
  echo "usage: $prog start DIR [--cpus N] | stop DIR" >&2
  exit $kUsage
}

[[ $# -ge 2 ]] || usage
action=$1 dir=$2
shift 2
cpus=$(nproc 2>/dev/null || echo 1)
while [[ $# -gt 0 ]]; do
  case $1 in
    --cpus)
      [[ ${2:-} =~ ^[0-9]+$ ]] && ((10#$2 >= 1 && 10#$2 <= 4096)) || die $kUsage "--cpus takes a whole number, 1 to 4096"
      cpus=$((10#$2))
      shift 2
      ;;
    *) usage ;;
  esac
done
[[ $action == start || $action == stop ]] || usage
[[ $dir == /* ]] || dir=$PWD/$dir
# slurm.conf takes no blanks in a path, and munged's socket path must fit
# a socket address (108 bytes).
[[ $dir =~ ^[A-Za-z0-9_./+-]+$ ]] || die $kBadDir "'$dir': give a directory whose path has no blanks or special characters"
((${#dir} <= 90)) || die $kBadDir "'$dir': the path is too long for munged's socket (at most 90 characters)"

# The process DIR/NAME.pid names, when it is still that daemon of this
# cluster (its command line names this directory); nothing otherwise.
runningPid() {
  local file=$dir/$1.pid pid
  [[ -f $file && ! -L $file ]] || return 1
  read -r pid <"$file" || return 1
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [[ -r /proc/$pid/cmdline ]] || return 1
  tr '\0' '\n' <"/proc/$pid/cmdline" | grep -qF "$dir/" || return 1
  echo "$pid"
}

anyRunning() {
  local d
  for d in "${daemons[@]}"; do runningPid "$d" >/dev/null && return 0; done
  return 1
}

# A directory of this user's, that no one else can write.
checkDir() {
  [[ -d $dir && ! -L $dir ]] || die $kBadDir "'$dir' is not a directory"
  [[ -O $dir ]] || die $kBadDir "'$dir' belongs to someone else"
  local mode
  mode=$(stat -c %a "$dir") || die $kBadDir "cannot read the mode of '$dir'"
  (((8#$mode & 8#022) == 0)) || die $kBadDir "others can write into '$dir'"
}

stopCluster() {
  local d pid pids=() _
  if [[ -f $dir/slurm.conf ]] && runningPid slurmctld >/dev/null; then
    # Running jobs end first, so that no task is left behind.
    SLURM_CONF=$dir/slurm.conf scancel --user="$(id -un)" >/dev/null 2>&1
    for _ in $(seq 1 40); do
      [[ -z $(SLURM_CONF=$dir/slurm.conf squeue -h -o %i 2>/dev/null) ]] && break
      sleep 0.25
    done
  fi
  for d in "${daemons[@]}"; do
    pid=$(runningPid "$d") || continue
    kill "$pid" 2>/dev/null && pids+=("$pid")
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 1 40); do
      [[ -e /proc/$pid ]] || break
      sleep 0.25
    done
    [[ -e /proc/$pid ]] && kill -KILL "$pid" 2>/dev/null
  done
  for d in "${daemons[@]}"; do rm -f "$dir/$d.pid"; done
  return 0
}

showLogs() {
  local log
  for log in "$dir"/log/*; do
    [[ -s $log ]] || continue
    echo "--- $log" >&2
    tail -n 20 "$log" >&2
  done
}

portFree() {
  local hex
  hex=$(printf ':%04X ' "$1")
  ! grep -qi "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}

startCluster() {
  local p port=0 user _ state pid d
  for p in munged slurmctld slurmd sbatch sinfo srun scancel squeue; do
    command -v "$p" >/dev/null ||
      die $kNoSlurm "Slurm is not installed ($p is missing): apt-get install slurm-wlm munge (tools/setup.sh does)"
  done
  if [[ -e $dir || -L $dir ]]; then
    checkDir
    if [[ -e $dir/$marker ]]; then
      anyRunning && die $kBadDir "a cluster runs in '$dir' already: $prog stop $dir"
      rm -rf "${dir:?}/state" "${dir:?}/spool" "${dir:?}/log"
      rm -f "$dir/munge.key" "$dir/munge.seed" "$dir/slurm.conf" "$dir/slurmctld.state.pid" "$dir/slurmd.state.pid"
    elif [[ -n $(ls -A "$dir") ]]; then
      die $kBadDir "'$dir' holds other files: give a new or empty directory"
    fi
  else
    mkdir -m 700 "$dir" 2>/dev/null || die $kBadDir "cannot make the directory '$dir'"
  fi
  : >"$dir/$marker"
  mkdir -m 700 "$dir/state" "$dir/spool" "$dir/log" || die $kBadDir "cannot write into '$dir'"

  for _ in $(seq 1 100); do
    p=$((20000 + RANDOM % 30000))
    if portFree $p && portFree $((p + 1)); then
      port=$p
      break
    fi
  done
  ((port > 0)) || die $kNotStarted "no free pair of ports found for slurmctld and slurmd"

  (umask 077 && set -C && head -c 1024 /dev/urandom >"$dir/munge.key") || die $kBadDir "cannot write '$dir/munge.key'"
  # Each daemon runs in the foreground of a session of its own, so that it
  # outlives this script; its process id is kept beside the configuration.
  setsid munged -F --force --key-file="$dir/munge.key" --socket="$dir/munge.sock" \
    --pid-file="$dir/munged.state.pid" --log-file="$dir/log/munged.log" --seed-file="$dir/munge.seed" \
    </dev/null >"$dir/log/munged.out" 2>&1 &
  echo $! >"$dir/munged.pid"

  user=$(id -un)
  cat >"$dir/slurm.conf" <<CONF
ClusterName=tavellelocal
SlurmctldHost=localhost
SlurmUser=$user
SlurmdUser=$user
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
CredType=cred/munge
# A requeued task may start again once its credential has expired: 10 s
# here instead of the usual 120.
AuthInfo=socket=$dir/munge.sock,cred_expire=10
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.state.pid
SlurmdPidFile=$dir/slurmd.state.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
SchedulerParameters=sched_interval=1
NodeName=localhost CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$dir/slurm.conf
  for _ in $(seq 1 40); do
    [[ -S $dir/munge.sock ]] && break
    sleep 0.25
  done
  [[ -S $dir/munge.sock ]] || { showLogs; stopCluster; die $kNotStarted "munged did not start"; }
  setsid slurmctld -D -i -f "$SLURM_CONF" </dev/null >"$dir/log/slurmctld.out" 2>&1 &
  echo $! >"$dir/slurmctld.pid"
  setsid slurmd -D -N localhost -f "$SLURM_CONF" </dev/null >"$dir/log/slurmd.out" 2>&1 &
  echo $! >"$dir/slurmd.pid"
  state=""
  for _ in $(seq 1 120); do
    state=$(sinfo -h -o %T 2>/dev/null)
    [[ $state == idle ]] && break
    for d in "${daemons[@]}"; do
      pid=$(runningPid "$d") || { showLogs; stopCluster; die $kNotStarted "$d stopped while the cluster started"; }
    done
    sleep 0.25
  done
  [[ $state == idle ]] || { showLogs; stopCluster; die $kNotStarted "the node did not become idle (its state: '$state')"; }
  if [[ $(timeout 60 srun -N1 hostname </dev/null 2>&1) != "$(hostname)" ]]; then
    showLogs
    stopCluster
    die $kNotStarted "srun does not run a command on the local cluster"
  fi
  echo "local Slurm cluster up in $dir ($cpus CPUs, ports $port and $((port + 1))); to use it:"
  echo "  export SLURM_CONF=$dir/slurm.conf"
}

if [[ $action == start ]]; then
  startCluster
else
  [[ -e $dir/$marker ]] || die $kBadDir "'$dir' holds no cluster started by $prog"
  checkDir
  stopCluster
  echo "local Slurm cluster in $dir stopped"
fi
