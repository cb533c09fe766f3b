#!/usr/bin/env bash
# tavelle-farm against a directory others may have tampered with, and its
# task and last-step scripts run as a node runs them, with a stand-in Slurm
# (sinfo, sbatch, squeue and scontrol that answer from files): the shared
# directory must be the user's alone, no planted link is followed, nothing
# read from a file or command output runs as code, only the files the
# model uses are copied, the render options are checked before anything is
# submitted, and the tasks keep their word about retries, finished pictures
# and temporary directories.
#
# usage: farm_safety_test.sh tavelle-farm tavelle-render tavelle-stitch examples/models
set -uo pipefail
farm=$(realpath "$1") render=$(realpath "$2") stitch=$(realpath "$3") models=$(realpath "$4")
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-farm-safety-XXXXXX")
chmod 755 "$tmp"
trap 'chmod -R u+w "$tmp" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- A stand-in Slurm -----------------------------------------------------------
mkdir -p "$tmp/bin"
cat >"$tmp/bin/sinfo" <<'EOF'
#!/bin/sh
echo test
EOF
cat >"$tmp/bin/sbatch" <<EOF
#!/usr/bin/env bash
n=\$(cat "$tmp/next-id" 2>/dev/null || echo 100)
echo \$((n + 1)) >"$tmp/next-id"
printf '%s\n' "\$*" >>"$tmp/sbatch.log"
echo "\$n"
EOF
cat >"$tmp/bin/squeue" <<EOF
#!/bin/sh
cat "$tmp/squeue.out" 2>/dev/null
exit 0
EOF
cat >"$tmp/bin/scontrol" <<EOF
#!/bin/sh
echo "\$*" >>"$tmp/scontrol.log"
[ "\$1" = requeue ] && [ -e "$tmp/requeue-fails" ] && { echo "slurm_requeue error: Unable to contact slurm controller" >&2; exit 1; }
exit 0
EOF
# A renderer that logs each run and then renders.
cat >"$tmp/bin/render" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$tmp/render.log"
[[ -e $tmp/render-sleeps ]] && { echo "\$\$" >"$tmp/render.pid"; exec sleep 60; }
[[ -e $tmp/render-fails ]] && exit 9
exec "$render" "\$@"
EOF
chmod +x "$tmp"/bin/*
export PATH=$tmp/bin:$PATH TAVELLE_RENDER=$tmp/bin/render TAVELLE_STITCH=$stitch
runFarm() { bash "$farm" "$@" 2>&1; }
cp "$models"/crate.* "$tmp/"
crate=$tmp/crate.obj
frameArgs=(-s 16 12 --frames 4 "$crate" spin.png)

# --- The shared directory: the user's own, writable by nobody else --------------
mkdir -m 777 "$tmp/open"
mkdir -m 755 "$tmp/sub" && mkdir -m 777 "$tmp/sub/logs"
mkdir -m 775 "$tmp/group"
others=$tmp/others
if [[ $(id -u) == 0 ]]; then
  mkdir -m 755 "$others" && chown nobody "$others"
else
  others=/usr/share
fi
for c in "$tmp/open|written by other users" "$tmp/sub|written by other users" "$tmp/group|written by other users" \
  "$others|belongs to another user"; do
  IFS='|' read -r dir says <<<"$c"
  said=$(runFarm frames --shared "$dir" -- "${frameArgs[@]}")
  rc=$?
  [[ $rc -eq 2 && $said == *"$says"* ]] || fail "DIR '$dir' was not refused (exit $rc): $said"
done
[[ ! -e $tmp/open/job.txt && ! -e $tmp/sub/task.sh && ! -e $tmp/group/logs && ! -e $tmp/sbatch.log ]] ||
  fail "a refused DIR was written into or submitted from"

# Links planted where the farm writes lead to the victim's files: none is followed.
mkdir -m 755 "$tmp/planted"
echo precious >"$tmp/victim"
for name in task.sh finish.sh .job.txt.tmp input.list job.txt.new; do ln -s "$tmp/victim" "$tmp/planted/$name"; done
said=$(runFarm frames --shared "$tmp/planted" -- "${frameArgs[@]}") || fail "the farm with planted links failed: $said"
[[ $(cat "$tmp/victim") == precious ]] || fail "a planted link was followed: the victim's file now holds $(head -c 80 "$tmp/victim")"
[[ -f $tmp/planted/task.sh && ! -L $tmp/planted/task.sh && ! -L $tmp/planted/finish.sh ]] ||
  fail "the job scripts were not made as files of their own"
for name in jobs.txt job.txt; do
  mkdir -m 755 "$tmp/planted-$name"
  ln -s "$tmp/victim" "$tmp/planted-$name/$name"
  said=$(runFarm frames --shared "$tmp/planted-$name" -- "${frameArgs[@]}")
  [[ $? -eq 2 && $said == *"not a plain file"* ]] || fail "a link planted at $name was not refused: $said"
done
[[ $(cat "$tmp/victim") == precious ]] || fail "a planted link at jobs.txt or job.txt was followed"
rm -f "$tmp/sbatch.log"

# --- Nothing read is run ----------------------------------------------------------
# A model folder whose name, as du would print it, once became arithmetic.
evil=$tmp/$'m\nHOME[$(touch '"$tmp"'/pwned)]'
mkdir -p "$evil"
cp "$models"/crate.* "$evil/"
echo "not the model's" >"$evil/secret.txt"
said=$(runFarm frames --shared "$tmp/evil" --group 2 -- -s 16 12 --frames 4 "$evil/crate.obj" spin.png) ||
  fail "a model in a folder with a strange name: $said"
[[ ! -e $tmp/pwned ]] || fail "a folder name ran as code"
# Only the files the model uses are copied, and the farm says which.
copied=$(cd "$tmp/evil/input" && find . -type f | sort | paste -sd' ' -)
[[ $copied == "./crate.mtl ./crate.obj ./crate.png" ]] || fail "copied into DIR/input: $copied"
[[ $said == *"copied 3 file(s)"*"crate.obj crate.mtl crate.png"* ]] || fail "the farm did not say what it copied: $said"

# The task script, run as Slurm runs it, with its item list, failure count
# and manifest tampered with.
dir=$tmp/evil
task=$dir/task.sh
runTask() { # list, task id, more environment...
  local list=$1 id=$2
  shift 2
  env SLURM_ARRAY_TASK_ID="$id" SLURM_ARRAY_JOB_ID=7 "$@" bash "$task" "$list" >>"$tmp/task.out" 2>&1
}
printf '%s\n' 'HOME[$(touch '"$tmp"'/pwned)]' >"$tmp/evil-list"
runTask "$tmp/evil-list" 0
rc=$?
[[ $rc -eq 2 && ! -e $tmp/pwned ]] || fail "an item of the task list ran as code (exit $rc)"
printf '0\n1\n' >"$tmp/list"
printf '%s\n' 'HOME[$(touch '"$tmp"'/pwned)]' >"$dir/logs/failures-7_1.txt"
runTask "$tmp/list" 0 || fail "task 0 failed: $(tail -5 "$tmp/task.out")"
runTask "$tmp/list" 1 || fail "task 1 failed: $(tail -5 "$tmp/task.out")"
[[ ! -e $tmp/pwned ]] || fail "a failure count ran as code"
for k in 0 1 2 3; do
  f=$(printf 'spin_%04d.png' $k)
  [[ -f $dir/$f && -f $dir/manifest/$f ]] || fail "task: $f or its manifest entry is missing"
done
"$render" --no-progress -s 16 12 --frames 4 "$crate" "$tmp/spin.png" || fail "the one-machine turntable"
cmp -s "$tmp/spin_0002.png" "$dir/spin_0002.png" || fail "task: frame 2 differs from the one-machine frame"

# A farm rerun finds a damaged and a cut frame by their checksums and renders
# their groups only.
printf 'HOME[$(touch %s/pwned)]\n' "$tmp" >"$dir/manifest/spin_0003.png"
printf '\x01' | dd of="$dir/spin_0000.png" bs=1 seek=100 conv=notrunc status=none
rm -f "$tmp/sbatch.log"
said=$(runFarm frames --shared "$dir" --group 2 -- -s 16 12 --frames 4 "$evil/crate.obj" spin.png)
[[ $said == *"2 task(s)"* && ! -e $tmp/pwned ]] || fail "a rerun with a damaged frame and a changed manifest entry: $said"
printf '%s\n' 'HOME[$(touch '"$tmp"'/pwned)]' >"$dir/jobs.txt"
said=$(runFarm frames --shared "$dir" --group 2 -- -s 16 12 --frames 4 "$evil/crate.obj" spin.png)
[[ $? -eq 2 && $said == *"not a job id"* && ! -e $tmp/pwned ]] || fail "jobs.txt with code in it: $said"
rm -f "$dir/jobs.txt"

# A retry renders only the frames of its group not yet done; a task lost with
# its node (a restart Slurm counts) keeps its retries.
runTask "$tmp/list" 0 || fail "task 0 did not render the damaged frame again"
cmp -s "$tmp/spin_0000.png" "$dir/spin_0000.png" || fail "task: the damaged frame 0 was not rendered again"
rm -f "$dir/spin_0001.png" "$tmp/render.log" "$dir"/logs/failures-*
runTask "$tmp/list" 0 SLURM_RESTART_COUNT=3 || fail "the rerun of task 0 failed"
[[ $(grep -c -- --frame-range "$tmp/render.log") -eq 1 && $(cat "$tmp/render.log") == *"--frame-range 1 1"* ]] ||
  fail "a retry rendered frames already done: $(cat "$tmp/render.log")"
rm -f "$dir/spin_0001.png" "$tmp/scontrol.log"
touch "$tmp/render-fails"
runTask "$tmp/list" 0 SLURM_RESTART_COUNT=3
grep -q "^requeue 7_0" "$tmp/scontrol.log" 2>/dev/null || fail "a task lost with its node used up its retries: $(tail -3 "$tmp/task.out")"
# A requeue Slurm refuses is reported as such.
touch "$tmp/requeue-fails"
runTask "$tmp/list" 0
grep -q "failed (exit 9) on attempt 2; the requeue failed (slurm_requeue error" "$tmp/task.out" ||
  fail "a refused requeue was not reported: $(tail -3 "$tmp/task.out")"
rm -f "$tmp/render-fails" "$tmp/requeue-fails"

# The input copy is what the tasks read: a change to it stops them.
cp "$dir/input/crate.mtl" "$tmp/mtl.keep"
echo "# changed" >>"$dir/input/crate.mtl"
runTask "$tmp/list" 0
rc=$?
[[ $rc -eq 3 ]] && grep -q "input/crate.mtl' has changed" "$tmp/task.out" || fail "a changed input copy was rendered from (exit $rc)"
cp "$tmp/mtl.keep" "$dir/input/crate.mtl"
# A change to the model's own files is found on the next run.
echo "# changed" >>"$evil/crate.mtl"
said=$(runFarm frames --shared "$dir" -- -s 16 12 --frames 4 "$evil/crate.obj" spin.png)
[[ $? -eq 2 && $said == *"or a file it uses has changed"* ]] || fail "a changed .mtl was not noticed: $said"

# Texture directories: the task's own is removed when it ends or is stopped,
# and what a killed task left is removed on the next start.
nodeTmp=$tmp/node-tmp
mkdir -m 700 "$nodeTmp"
base=$nodeTmp/tavelle-farm-$(id -u)
mkdir -m 700 "$base" "$base/task-99_0.aaaaaa" "$base/task-7_0.bbbbbb"
rm -f "$dir/spin_0001.png"
runTask "$tmp/list" 0 TMPDIR="$nodeTmp" || fail "task with its own TMPDIR failed"
left=$(find "$base" -mindepth 1 | paste -sd' ' -)
[[ -z $left ]] || fail "texture directories left in TMPDIR: $left"
rm -f "$dir/spin_0001.png" "$tmp/render.pid"
touch "$tmp/render-sleeps"
env SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_JOB_ID=7 TMPDIR="$nodeTmp" bash "$task" "$tmp/list" >>"$tmp/task.out" 2>&1 &
taskPid=$!
for _ in $(seq 1 100); do
  [[ -e $tmp/render.pid ]] && break
  sleep 0.05
done
[[ -n $(find "$base" -mindepth 1 -maxdepth 1) ]] || fail "the task made no directory of its own"
kill -TERM $taskPid "$(cat "$tmp/render.pid")"
wait $taskPid
left=$(find "$base" -mindepth 1 | paste -sd' ' -)
[[ -z $left ]] || fail "a stopped task left its texture directory: $left"
rm -f "$tmp/render-sleeps"

# A texture in a folder of its own is copied to its place; the folders the
# farm makes stay the user's alone whatever the umask, so a rerun accepts them.
mkdir -p "$tmp/nested/tex"
cp "$models/crate.obj" "$tmp/nested/"
cp "$models/crate.png" "$tmp/nested/tex/"
sed 's|crate.png|tex/crate.png|' "$models/crate.mtl" >"$tmp/nested/crate.mtl"
for run in 1 2; do
  said=$(umask 002 && runFarm frames --shared "$tmp/nested-dir" -- -s 16 12 --frames 4 "$tmp/nested/crate.obj" spin.png) ||
    fail "run $run of a model with a texture folder: $said"
done
[[ -f $tmp/nested-dir/input/tex/crate.png ]] || fail "the texture in its folder was not copied to its place"

# --- Submission -------------------------------------------------------------------
# Bad render options are refused before anything is submitted.
rm -f "$tmp/sbatch.log"
said=$(runFarm frames --shared "$tmp/bad" -- -f 99 -s 16 12 --frames 4 "$crate" spin.png)
[[ $? -eq 1 && $said == *"unknown filter '99'"* && ! -e $tmp/sbatch.log ]] || fail "-f 99 was not refused before submitting: $said"
said=$(runFarm bands 20 --shared "$tmp/bad" -- -s 16 12 "$crate" big.png)
[[ $? -eq 1 && $said == *"at most the 12 rows"* && ! -e $tmp/sbatch.log ]] || fail "20 bands of 12 rows were not refused: $said"
# One submission at a time; every job id recorded, the last step's too.
mkdir -m 755 "$tmp/busy"
exec {lockFd}<"$tmp/busy"
flock "$lockFd"
said=$(runFarm frames --shared "$tmp/busy" -- "${frameArgs[@]}")
[[ $? -eq 2 && $said == *"submitting into"* && ! -e $tmp/sbatch.log ]] || fail "a second submission was not refused: $said"
exec {lockFd}<&-
said=$(runFarm frames --shared "$tmp/busy" --wait -- "${frameArgs[@]}")
[[ $(wc -l <"$tmp/busy/jobs.txt") -eq 2 ]] || fail "jobs.txt does not hold the array and the last step: $(cat "$tmp/busy/jobs.txt")"
[[ $said == *"ended without finishing"* ]] || fail "a last step that left no word was not reported: $said"
# Held jobs of an earlier run: the farm says what to do.
mapfile -t ids < <(cat "$tmp/busy/jobs.txt" 2>/dev/null; echo none)
echo "${ids[0]}|PENDING|launch failed requeued held" >"$tmp/squeue.out"
said=$(runFarm frames --shared "$tmp/busy" -- "${frameArgs[@]}")
[[ $? -eq 2 && $said == *"scontrol release ${ids[0]}"* && $said == *"scancel ${ids[0]}"* ]] || fail "held jobs: $said"
rm -f "$tmp/squeue.out"
# Names that begin with a dash.
mkdir -p "$tmp/-dash"
cp "$models"/crate.* "$tmp/-dash/"
mv "$tmp/-dash/crate.obj" "$tmp/-dash/-crate.obj"
said=$(cd "$tmp" && runFarm frames --shared -dash/out -- -s 16 12 --frames 4 -dash/-crate.obj -spin.png) ||
  fail "names that begin with a dash: $said"
[[ -f $tmp/-dash/out/input/-crate.obj ]] || fail "names that begin with a dash: the model was not copied"

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tavelle-farm: tampered directories refused, planted links and file contents left alone, tasks as promised"
