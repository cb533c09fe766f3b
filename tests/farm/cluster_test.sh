#!/usr/bin/env bash
# Starts a one-machine Slurm cluster with tools/local-cluster.sh (munged,
# slurmctld and slurmd, everything in a temporary directory, no cgroups),
# renders a turntable and a banded frame through tavelle-farm, compares them
# with one-machine renders byte for byte, kills one task mid-run and checks
# that it is retried, then stops the cluster, on failure too.
#
# usage: cluster_test.sh tavelle-farm tavelle-render tavelle-stitch model
# Exit 77 (skipped) only when Slurm is not installed or will not start.
set -uo pipefail
farm=$1 render=$2 stitch=$3 model=$4
export TAVELLE_RENDER=$render TAVELLE_STITCH=$stitch
export PATH=$PATH:/usr/sbin:/sbin
skip() {
  echo "SKIP: $*"
  exit 77
}
for p in munged slurmctld slurmd sbatch scontrol sinfo squeue scancel srun; do
  command -v "$p" >/dev/null || skip "Slurm is not installed ($p is missing); tools/setup.sh installs slurm-wlm and munge"
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-cluster-XXXXXX")
chmod 700 "$tmp"
cluster=$tmp/cluster localCluster=$(dirname "$0")/../../tools/local-cluster.sh
stopCluster() {
  [[ -e $cluster ]] && "$localCluster" stop "$cluster" >/dev/null
  rm -rf "$tmp"
}
trap stopCluster EXIT
# A test stopped from outside (ctest's time limit) stops its cluster too.
trap 'exit 1' INT TERM HUP
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
showLogs() { tail -n 20 "$cluster"/log/*.log >&2; }

# --- The cluster ------------------------------------------------------------
"$localCluster" start "$cluster" --cpus 2 >"$tmp/cluster.out" 2>&1
case $? in
  0) cat "$tmp/cluster.out" ;;
  3 | 4) cat "$tmp/cluster.out"; skip "the local Slurm cluster did not start" ;;
  *) cat "$tmp/cluster.out"; echo "FAIL: tools/local-cluster.sh start" >&2; exit 1 ;;
esac
export SLURM_CONF=$cluster/slurm.conf

# --- One machine ----------------------------------------------------------------
ref=$tmp/ref
mkdir -p "$ref"
"$render" --no-progress -s 64 48 --frames 24 "$model" "$ref/spin.png" || fail "the one-machine turntable"
for pic in big.6tv big.png; do
  "$render" --no-progress -s 4096 4096 -f 0 "$model" "$ref/$pic" || fail "the one-machine $pic"
done

# The turntable's shared directory lies inside the model's folder, which is
# copied to the nodes without it.
mkdir -p "$tmp/models"
cp "$(dirname "$model")"/crate.* "$tmp/models/"
frames=$tmp/models/frames
sameFrames() {
  local k name
  for ((k = 0; k < 24; ++k)); do
    name=$(printf 'spin_%04d.png' $k)
    cmp -s "$ref/$name" "$2/$name" || fail "$1: $name differs from the one-machine frame"
  done
}

# --- Frames ----------------------------------------------------------------------
start=$SECONDS
"$farm" frames --shared "$frames" --group 4 --wait -- -s 64 48 --frames 24 "$tmp/models/crate.obj" spin.png ||
  { fail "frames: tavelle-farm failed"; showLogs; }
sameFrames "frames" "$frames"
[[ -f $frames/input/crate.png && ! -e $frames/input/frames ]] || fail "frames: the model's folder was not copied as it should be"
echo "24 frames in 6 tasks: $((SECONDS - start)) s"

# A rerun renders only what is missing.
rm -f "$frames/spin_0005.png" "$frames/spin_0017.png"
said=$("$farm" frames --shared "$frames" --group 4 --wait -- -s 64 48 --frames 24 "$tmp/models/crate.obj" spin.png) ||
  fail "frames rerun: tavelle-farm failed"
[[ $said == *"2 task(s)"* ]] || fail "frames rerun: expected 2 tasks for the two missing frames, got: $said"
sameFrames "frames rerun" "$frames"
said=$("$farm" frames --shared "$frames" --group 4 --wait -- -s 64 48 --frames 24 "$tmp/models/crate.obj" spin.png)
[[ $said == *"everything is rendered already"* ]] || fail "frames: a complete rerun submitted work: $said"
said=$("$farm" frames --shared "$frames" --group 4 --wait -- -s 64 40 --frames 24 "$tmp/models/crate.obj" spin.png 2>&1)
[[ $? -eq 2 && $said == *"another render"* ]] || fail "frames: other options into the same directory were not refused: $said"

# A task that fails with no retries left: the job says which frames are
# missing, and the same command renders just those.
cat >"$tmp/render-failing" <<WRAP
#!/usr/bin/env bash
[[ " \$* " == *" --frame-range 8 11 "* ]] && exit 9
exec "$render" "\$@"
WRAP
chmod +x "$tmp/render-failing"
said=$(TAVELLE_RENDER=$tmp/render-failing "$farm" frames --shared "$tmp/failing" --group 4 --retries 0 --wait -- \
  -s 64 48 --frames 24 "$model" spin.png 2>&1)
rc=$?
[[ $rc -eq 7 && $said == *"4 of 24 frames missing (8 9 10 11)"* ]] ||
  fail "frames: a task out of retries was not reported (exit $rc): $said"
said=$("$farm" frames --shared "$tmp/failing" --group 4 --wait -- -s 64 48 --frames 24 "$model" spin.png) ||
  fail "frames after a failure: tavelle-farm failed: $said"
[[ $said == *"1 task(s)"* ]] || fail "frames after a failure: expected 1 task, got: $said"
sameFrames "frames after a failure" "$tmp/failing"

# --- Bands, one task killed mid-run ---------------------------------------------
# The first run of band 1 records its process id before it becomes the renderer.
cat >"$tmp/render-killed-once" <<WRAP
#!/usr/bin/env bash
if [[ " \$* " == *" --band 1 4 "* ]]; then
  echo run >>"$tmp/band1.runs"
  [[ -e $tmp/band1.pid ]] || { echo \$\$ >"$tmp/band1.pid.new"; mv "$tmp/band1.pid.new" "$tmp/band1.pid"; }
fi
exec "$render" "\$@"
WRAP
chmod +x "$tmp/render-killed-once"
start=$SECONDS
TAVELLE_RENDER=$tmp/render-killed-once "$farm" bands 4 --shared "$tmp/bands" --wait -- -s 4096 4096 -f 0 \
  "$model" big.png >"$tmp/bands.out" 2>&1 &
farmPid=$!
for _ in $(seq 1 1200); do
  [[ -e $tmp/band1.pid ]] && break
  sleep 0.05
done
if [[ -e $tmp/band1.pid ]]; then
  kill -KILL "$(cat "$tmp/band1.pid")" || fail "bands: band 1 ended before it could be killed"
else
  fail "bands: band 1 never started"
fi
wait $farmPid || { fail "bands: tavelle-farm failed"; cat "$tmp/bands.out" >&2; showLogs; }
echo "4 bands of 4096 x 4096, one killed and retried: $((SECONDS - start)) s"
[[ $(wc -l <"$tmp/band1.runs" 2>/dev/null) -eq 2 ]] || fail "bands: band 1 ran $(cat "$tmp/band1.runs" 2>/dev/null | wc -l) times, not twice"
grep -q "failed (exit 137) on attempt 1; requeued" "$tmp"/bands/logs/task-*.log ||
  fail "bands: no task log tells of the killed task's requeue"
cmp -s "$ref/big.png" "$tmp/bands/big.png" || fail "bands: the stitched PNG differs from the one-machine PNG"
# The native image's header holds the time it was written (26 bytes at 0x86).
if ! cmp -s -n $((0x86)) "$ref/big.6tv" "$tmp/bands/big.6tv" ||
   ! cmp -s -i $((0x86 + 26)) "$ref/big.6tv" "$tmp/bands/big.6tv"; then
  fail "bands: the stitched native image differs from the one-machine image"
fi
bandFiles=("$tmp"/bands/bands/band_*.6tv)
[[ ${#bandFiles[@]} -eq 4 ]] || fail "bands: ${#bandFiles[@]} band files, not 4"
# With every band there, a rerun only joins them again.
rm -f "$tmp/bands/big.6tv" "$tmp/bands/big.png"
said=$("$farm" bands 4 --shared "$tmp/bands" --wait -- -s 4096 4096 -f 0 "$model" big.png) ||
  fail "bands rerun: tavelle-farm failed: $said"
[[ $said == *"0 task(s)"* ]] || fail "bands rerun: expected only the joining, got: $said"
cmp -s "$ref/big.png" "$tmp/bands/big.png" || fail "bands rerun: the joined PNG differs from the one-machine PNG"
leftovers=$(find "$frames" "$tmp/bands" -name '.*.tmp.*')
[[ -z $leftovers ]] || fail "half-written files left: $leftovers"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "farm on a local Slurm cluster: frames and bands identical to one machine, killed task retried"
