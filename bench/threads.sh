#!/bin/bash
# Band-parallel rendering: polyscan on N threads against one thread, on the
# Wuson and 2-cylinder engine models at 1280 x 1024, filter type 2 (AHSV).
# Every round runs each thread count in turn, so that all see the same load;
# one-thread runs are pinned to one CPU. Prints each figure (the lowest round
# median, ms) and the median over the rounds of the one-thread time over the
# N-thread time of the same round.
#   ROUNDS=5 RUNS=3 THREADS="1 2 4 8 15" bench/threads.sh
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=${BIN:-$ROOT/build/release}
MODELS=${MODELS:-/usr/share/assimp/models}
ROUNDS=${ROUNDS:-5}
RUNS=${RUNS:-3}
THREADS=${THREADS:-"1 2 4 8 15"}
CPU=${CPU:-3}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

scene() {  # name model
  "$BIN/tools/modelimport/modelimport" -r 1280 1024 "$MODELS/$2" "$WORK/$1.pac" > /dev/null
  "$BIN/litbake/litbake" "$WORK/$1.pac" "$WORK/$1_lit.pac" > /dev/null
}
scene wuson PLY/Wuson.ply
scene engine glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb

ms() {  # threads scene: wall time of one run in ms
  local pin=()
  [ "$1" = 1 ] && pin=(taskset -c "$CPU")
  local t0 t1
  t0=$(date +%s%N)
  "${pin[@]}" "$BIN/polyscan/polyscan" -D -R -E -f 2 -r 1280 1024 -j "$1" "$WORK/$2_lit.pac"
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000))
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "polyscan threads, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) CPUs, $ROUNDS round(s) of $RUNS run(s)"
echo
echo "| scene | threads | ms | speed-up |"
echo "|---|---:|---:|---:|"
for s in wuson engine; do
  declare -A best=() ratios=()
  for r in $(seq "$ROUNDS"); do
    declare -A med=()
    for n in $THREADS; do
      med[$n]=$(for k in $(seq "$RUNS"); do ms "$n" "$s"; done | median)
      if [ -z "${best[$n]:-}" ] || [ "${med[$n]}" -lt "${best[$n]}" ]; then best[$n]=${med[$n]}; fi
    done
    for n in $THREADS; do ratios[$n]="${ratios[$n]:-} $(awk -v a="${med[1]}" -v b="${med[$n]}" 'BEGIN {printf "%.3f", a / b}')"; done
  done
  for n in $THREADS; do
    ratio=$(echo "${ratios[$n]}" | tr ' ' '\n' | grep . | median)
    printf '| %s | %s | %.1f | %.2f |\n' "$s" "$n" "$(awk -v u="${best[$n]}" 'BEGIN {print u / 1000}')" "$ratio"
  done
  unset best ratios
done
