#!/usr/bin/env bash
# tools/local-cluster.sh: the directories it refuses, a second start over a
# running cluster, and a stop that ends its own daemons and nothing else
# (a process id in its files that is not one of them stays alive).
#
# usage: local_cluster_test.sh script
# Exit 77 (skipped) when Slurm is not installed or will not start.
set -uo pipefail
script=$1
export PATH=$PATH:/usr/sbin:/sbin
for p in munged slurmctld slurmd sbatch sinfo srun; do
  command -v "$p" >/dev/null || { echo "SKIP: Slurm is not installed ($p is missing)"; exit 77; }
done
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-local-cluster-XXXXXX")
chmod 700 "$tmp"
sleeper=""
trap '"$script" stop "$tmp/c" >/dev/null 2>&1; [[ -n $sleeper ]] && kill "$sleeper" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
expect() {  # code what args...: the script's exit code and a word of its message
  local want=$1 word=$2 said rc
  shift 2
  said=$("$script" "$@" 2>&1)
  rc=$?
  [[ $rc -eq $want && $said == *"$word"* ]] || fail "'$*': exit $rc (wanted $want, '$word'): $said"
}

mkdir -m 777 "$tmp/open" && chmod 777 "$tmp/open"
mkdir "$tmp/used" && touch "$tmp/used/notes"
ln -s "$tmp/used" "$tmp/link"
expect 1 usage start
expect 1 usage halt "$tmp/c"
expect 1 "--cpus" start "$tmp/c" --cpus 0
expect 2 "others can write" start "$tmp/open"
expect 2 "other files" start "$tmp/used"
expect 2 "not a directory" start "$tmp/link"
expect 2 "no blanks" start "$tmp/a b"
expect 2 "holds no cluster" stop "$tmp/used"
[[ -e $tmp/used/notes && ! -e $tmp/used/slurm.conf ]] || fail "a refused directory was changed"

said=$("$script" start "$tmp/c" --cpus 1 2>&1)
rc=$?
if ((rc == 3 || rc == 4)); then
  echo "$said"
  echo "SKIP: the local Slurm cluster did not start"
  exit 77
fi
((rc == 0)) || fail "start: exit $rc: $said"
[[ $said == *"export SLURM_CONF=$tmp/c/slurm.conf"* ]] || fail "start does not say which SLURM_CONF to set: $said"
[[ $(stat -c %a "$tmp/c") == 700 && $(stat -c %a "$tmp/c/munge.key") == 600 ]] || fail "the directory or key is open to others"
[[ $(SLURM_CONF=$tmp/c/slurm.conf sinfo -h -o %T) == idle ]] || fail "the node is not idle after start"
expect 2 "runs in" start "$tmp/c"

# A process whose id stands in a pid file, but that is no daemon of this
# cluster, outlives stop; the daemons do not.
sleep 300 &
sleeper=$!
pids=()
for d in munged slurmctld slurmd; do read -r pid <"$tmp/c/$d.pid"; pids+=("$pid"); done
echo "$sleeper" >"$tmp/c/slurmd.pid"
kill "${pids[2]}"
expect 0 stopped stop "$tmp/c"
kill -0 "$sleeper" 2>/dev/null || fail "stop killed a process that is not one of its daemons"
for pid in "${pids[@]}"; do
  [[ -e /proc/$pid ]] && fail "daemon $pid still runs after stop"
done

# A stopped cluster's directory starts again.
said=$("$script" start "$tmp/c" --cpus 1 2>&1) || fail "a second start in the stopped directory: $said"
expect 0 stopped stop "$tmp/c"

((failures == 0)) || { echo "$failures failure(s)"; exit 1; }
echo "local-cluster.sh refuses unsafe directories, starts, stops only its own daemons and starts again"
