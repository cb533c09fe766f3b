#!/usr/bin/env bash
# Runs every libFuzzer harness of a fuzz build for a while, a few at a time:
#   fuzz/run.sh BUILD_DIR SECONDS [PARALLEL]
# Each harness starts from its committed corpus (past findings and seeds)
# and the seed directories listed for it, and keeps what it finds in
# BUILD_DIR/fuzz-corpus/<name>; a crash, sanitizer report, hang over 5 s or
# allocation above 64 MB is written to BUILD_DIR/fuzz-artifacts/<name>/ and
# makes the run fail. The log of each harness is BUILD_DIR/fuzz-logs/<name>.log.
set -uo pipefail
build=$(realpath "$1")
seconds=$2
parallel=${3:-2}
list=$build/fuzz_harnesses.txt
[ -f "$list" ] || { echo "fuzz/run.sh: $list missing (configure with -DTAVELLE_FUZZ=ON)"; exit 2; }
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"
# The harnesses turn a program's exit into a return; what an exit path leaves
# behind is not reported at the fuzzer's own exit. The memory target is the
# 64 MB allocation limit below.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:quarantine_size_mb=32}

run_one() {
  local name=$1 binary=$2 corpus=$3 seeds=$4 dict=${5:-}
  local work=$build/fuzz-corpus/$name artifacts=$build/fuzz-artifacts/$name/
  mkdir -p "$work" "$artifacts"
  local args=(-max_total_time="$seconds" -timeout=5 -malloc_limit_mb=64 -rss_limit_mb=2048
              -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$artifacts")
  [ -n "$dict" ] && args+=(-dict="$dict")
  local dirs=("$work" "$corpus")
  [ -n "$seeds" ] && IFS=, read -ra extra <<< "$seeds" && dirs+=("${extra[@]}")
  if "$binary" "${args[@]}" "${dirs[@]}" < /dev/null > "$build/fuzz-logs/$name.log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$name.log" | grep -o '[0-9]*$')
    echo "fuzz: $name clean, ${runs:-?} executions in ${seconds}s"
  else
    echo "fuzz: $name FAILED, see $build/fuzz-logs/$name.log and $artifacts"
    grep -m 3 -E 'ERROR|SUMMARY|==[0-9]+==' "$build/fuzz-logs/$name.log"
    return 1
  fi
}

failed=0
pids=()
while read -r name binary corpus seeds dict; do
  [ -z "$name" ] && continue
  # An empty seed column shifts the dictionary into it.
  if [[ "$seeds" == *.dict ]]; then dict=$seeds; seeds=""; fi
  run_one "$name" "$binary" "$corpus" "$seeds" "$dict" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$parallel" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done < "$list"
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed
