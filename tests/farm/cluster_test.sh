#!/usr/bin/env bash
# Starts a one-machine Slurm cluster with tools/local-cluster.sh (munged,
# slurmctld and slurmd, everything in a temporary directory, no cgroups),
# renders a turntable and a banded frame through tavelle-farm, compares them
# with one-machine renders byte for byte, and puts the farm through the
# faults that matter: two submissions at once, a node lost mid-run with its
# tasks, a task out of retries, a task killed mid-run, damaged and cut
# frames and bands, bad render options, held jobs, names with a leading
# dash and a % in them. Stops the cluster at the end, on failure too.
#
# usage: cluster_test.sh tavelle-farm tavelle-render tavelle-stitch model
# Exit 77 (skipped) only when Slurm is not installed or will not start.
set -uo pipefail
farm=$(realpath "$1") render=$(realpath "$2") stitch=$(realpath "$3") model=$(realpath "$4")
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
# The tasks' temporary directories land here, to be checked at the end.
mkdir -m 700 "$tmp/node-tmp"
export TMPDIR=$tmp/node-tmp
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
sameFrames() { # what, directory, stem
  local k name
  for ((k = 0; k < 24; ++k)); do
    name=$(printf '_%04d.png' $k)
    cmp -s "$ref/spin$name" "$2/$3$name" || fail "$1: $3$name differs from the one-machine frame"
  done
}
# A renderer that logs the frame or band of each run, then renders.
cat >"$tmp/render-logged" <<WRAP
#!/usr/bin/env bash
args=" \$* "
[[ \$args =~ \ --frame-range\ ([0-9]+)\  ]] && echo "frame \${BASH_REMATCH[1]}" >>"\$RENDER_LOG"
exec "$render" "\$@"
WRAP
chmod +x "$tmp/render-logged"

# --- Frames: two submissions at once, names with a dash and a % -------------------
# The model and the picture are named with a leading dash, the shared
# directory holds a %, which Slurm would expand in its log names.
mkdir -p "$tmp/models"
cp "$(dirname "$model")"/crate.* "$tmp/models/"
mv "$tmp/models/crate.obj" "$tmp/models/-crate.obj"
frames=$tmp/frames%j
spinArgs=(-s 64 48 --frames 24 "$tmp/models/-crate.obj" -spin.png)
start=$SECONDS
for n in 1 2; do
  RENDER_LOG=$tmp/frames.log TAVELLE_RENDER=$tmp/render-logged \
    "$farm" frames --shared "$frames" --group 4 --wait -- "${spinArgs[@]}" >"$tmp/twice-$n.out" 2>&1 &
  twice[n]=$!
done
wait ${twice[1]}; rc1=$?
wait ${twice[2]}; rc2=$?
echo "24 frames in 6 tasks, a second submission at the same time: $((SECONDS - start)) s"
if [[ $rc1 -eq 0 && $rc2 -eq 2 ]]; then said=$(cat "$tmp/twice-2.out"); elif [[ $rc1 -eq 2 && $rc2 -eq 0 ]]; then said=$(cat "$tmp/twice-1.out"); else
  said="exit $rc1 and $rc2"
  cat "$tmp"/twice-*.out >&2
  showLogs
fi
[[ $said == *"submitting into"* || $said == *"still working"* ]] || fail "two submissions at once: $said"
[[ $(sort "$tmp/frames.log" | uniq -d) == "" && $(wc -l <"$tmp/frames.log") -eq 24 ]] ||
  fail "two submissions at once: frames rendered $(wc -l <"$tmp/frames.log") times: $(sort "$tmp/frames.log" | uniq -d | paste -sd' ' -)"
sameFrames "frames" "$frames" -spin
logs=("$frames"/logs/task-*_*.log)
[[ ${#logs[@]} -eq 6 && -s ${logs[0]} ]] || fail "frames: ${#logs[@]} task logs in '$frames/logs', not 6"

# A cut frame and a damaged one are found by their checksums and rendered again.
head -c 100 "$frames/-spin_0005.png" >"$frames/-spin_0005.png.cut" && mv "$frames/-spin_0005.png.cut" "$frames/-spin_0005.png"
printf '\x01' | dd of="$frames/-spin_0017.png" bs=1 seek=200 conv=notrunc status=none
said=$("$farm" frames --shared "$frames" --group 4 --wait -- "${spinArgs[@]}") || fail "frames rerun: tavelle-farm failed: $said"
[[ $said == *"2 task(s)"* ]] || fail "frames rerun: expected 2 tasks for the cut and the damaged frame, got: $said"
sameFrames "frames rerun" "$frames" -spin
said=$("$farm" frames --shared "$frames" --group 4 --wait -- "${spinArgs[@]}")
[[ $said == *"everything is rendered already"* ]] || fail "frames: a complete rerun submitted work: $said"
said=$("$farm" frames --shared "$frames" --group 4 --wait -- -s 64 40 --frames 24 "$tmp/models/-crate.obj" -spin.png 2>&1)
[[ $? -eq 2 && $said == *"another render"* ]] || fail "frames: other options into the same directory were not refused: $said"
# Bad render options are refused before anything is submitted.
said=$("$farm" frames --shared "$tmp/bad" --wait -- -f 99 "${spinArgs[@]}" 2>&1)
[[ $? -eq 1 && $said == *"unknown filter '99'"* && -z $(squeue -h -o %i) ]] || fail "frames: -f 99 was not refused before submitting: $said"

# --- A node lost mid-run, a task out of retries -------------------------------------
# The node goes down while frame 6 renders (frames 4 and 5 of its group are
# done): its tasks are requeued without using up a retry, and the rerun
# skips the frames done. Frame 13 fails for good (no retries).
cat >"$tmp/render-lost" <<WRAP
#!/usr/bin/env bash
args=" \$* "
[[ \$args =~ \ --frame-range\ ([0-9]+)\  ]] && echo "frame \${BASH_REMATCH[1]}" >>"$tmp/lost.log"
[[ \$args == *" --frame-range 13 13 "* ]] && exit 9
if [[ \$args == *" --frame-range 6 6 "* && ! -e $tmp/lost.pid ]]; then
  echo \$\$ >"$tmp/lost.pid"
  exec sleep 120
fi
exec "$render" "\$@"
WRAP
chmod +x "$tmp/render-lost"
start=$SECONDS
TAVELLE_RENDER=$tmp/render-lost "$farm" frames --shared "$tmp/lost" --group 4 --retries 0 --wait -- \
  -s 64 48 --frames 24 "$model" spin.png >"$tmp/lost.out" 2>&1 &
farmPid=$!
for _ in $(seq 1 1200); do
  [[ -e $tmp/lost.pid ]] && break
  sleep 0.05
done
[[ -e $tmp/lost.pid ]] || fail "node lost: frame 6 never started"
scontrol update nodename=localhost state=down reason="lost in a test" || fail "node lost: the node could not be set down"
sleep 1
# The node comes back as its slurmd registers again, else by hand.
scontrol update nodename=localhost state=resume >/dev/null 2>&1
wait $farmPid
rc=$?
said=$(cat "$tmp/lost.out")
echo "24 frames, their node lost mid-run: $((SECONDS - start)) s"
[[ $rc -eq 7 && $said == *"1 of 24 frames missing or damaged (13)"* ]] ||
  { fail "node lost: expected frame 13 alone missing (exit $rc): $said"; showLogs; }
[[ $(grep -c "^frame [45]$" "$tmp/lost.log") -eq 2 && $(grep -c "^frame 6$" "$tmp/lost.log") -eq 2 ]] ||
  fail "node lost: frames 4 and 5 rendered again, or frame 6 not: $(paste -sd' ' "$tmp/lost.log")"
said=$("$farm" frames --shared "$tmp/lost" --group 4 --wait -- -s 64 48 --frames 24 "$model" spin.png) ||
  fail "frames after a failure: tavelle-farm failed: $said"
[[ $said == *"1 task(s)"* ]] || fail "frames after a failure: expected 1 task, got: $said"
sameFrames "frames after a node loss and a failure" "$tmp/lost" spin

# --- Held jobs ------------------------------------------------------------------------
said=$("$farm" frames --shared "$tmp/held" --sbatch --hold --wait -- -s 64 48 --frames 24 "$model" spin.png 2>&1)
[[ $? -eq 7 && $said == *"scontrol release"* ]] || fail "held: a held job was not reported: $said"
said=$("$farm" frames --shared "$tmp/held" -- -s 64 48 --frames 24 "$model" spin.png 2>&1)
[[ $? -eq 2 && $said == *"held by Slurm"* ]] || fail "held: a rerun did not say the job is held: $said"
mapfile -t heldIds <"$tmp/held/jobs.txt"
scancel "${heldIds[@]}"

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
sameBig() {
  cmp -s "$ref/big.png" "$tmp/bands/big.png" || fail "$1: the stitched PNG differs from the one-machine PNG"
  # The native image's header holds the time it was written (26 bytes at 0x86).
  if ! cmp -s -n $((0x86)) "$ref/big.6tv" "$tmp/bands/big.6tv" ||
    ! cmp -s -i $((0x86 + 26)) "$ref/big.6tv" "$tmp/bands/big.6tv"; then
    fail "$1: the stitched native image differs from the one-machine image"
  fi
}
sameBig bands
bandFiles=("$tmp"/bands/bands/band_*.6tv)
[[ ${#bandFiles[@]} -eq 4 ]] || fail "bands: ${#bandFiles[@]} band files, not 4"
# With every band there, a rerun only joins them again.
rm -f "$tmp/bands/big.6tv" "$tmp/bands/big.png"
said=$("$farm" bands 4 --shared "$tmp/bands" --wait -- -s 4096 4096 -f 0 "$model" big.png) ||
  fail "bands rerun: tavelle-farm failed: $said"
[[ $said == *"0 task(s)"* ]] || fail "bands rerun: expected only the joining, got: $said"
sameBig "bands rerun"
# A damaged band and a cut one are rendered again; so is a damaged picture.
printf '\x01' | dd of="$tmp/bands/bands/band_0002.6tv" bs=1 seek=1500 conv=notrunc status=none
truncate -s -100 "$tmp/bands/bands/band_0003.6tv"
truncate -s -100 "$tmp/bands/big.png"
said=$("$farm" bands 4 --shared "$tmp/bands" --wait -- -s 4096 4096 -f 0 "$model" big.png) ||
  fail "bands with a damaged and a cut band: tavelle-farm failed: $said"
[[ $said == *"2 task(s)"* ]] || fail "bands with a damaged and a cut band: expected 2 tasks, got: $said"
sameBig "bands with a damaged and a cut band"

leftovers=$(find "$frames" "$tmp/bands" "$tmp/lost" -name '.*' ! -name . | paste -sd' ' -)
[[ -z $leftovers ]] || fail "temporary files left: $leftovers"
leftovers=$(find "$TMPDIR" -mindepth 2 | paste -sd' ' -)
[[ -z $leftovers ]] || fail "texture directories left in the nodes' TMPDIR: $leftovers"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "farm on a local Slurm cluster: frames and bands identical to one machine through the faults"
