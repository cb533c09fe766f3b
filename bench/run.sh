#!/usr/bin/env bash
# Renders benchmark scenes of growing size at two window sizes and three
# filter types and prints, per scene and setting, the median time per frame
# over RUNS runs, polygons per second and the peak resident memory.
#   bench/run.sh polyscan bench_scene [kernels_bench]
# RUNS (default 5) and SIZES (default "300 3000 30000 100000") change the
# plan. The frame is written to an image file, as in normal use; the
# display sink is off (-R). With kernels_bench, its Google Benchmark run of
# the hot kernels follows. Build Release for numbers worth reading.
set -euo pipefail

polyscan=${1:?usage: run.sh polyscan bench_scene [kernels_bench]}
bench_scene=${2:?usage: run.sh polyscan bench_scene [kernels_bench]}
kernels=${3:-}
runs=${RUNS:-5}
sizes=${SIZES:-"300 3000 30000 100000"}

work=$(mktemp -d /tmp/tavelle-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TAVELLE_SCREEN=$work/screen
unset ERROR STAMP PRMSPATH

have_time=0
if [[ -x /usr/bin/time ]]; then have_time=1; fi

# One render: prints "seconds peakKiB" (peak "-" without /usr/bin/time).
render_once() {
  local scene=$1 w=$2 h=$3 ft=$4
  local start end peak=-
  start=$(date +%s%N)
  if (( have_time )); then
    WINDOW_REND="$w $h" /usr/bin/time -v -o "$work/time.txt" \
      "$polyscan" -D -R -r "$w" "$h" -f "$ft" "$scene" "$work/out.6tv" >/dev/null 2>"$work/err.txt" \
      || { cat "$work/err.txt" >&2; return 1; }
    peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
  else
    WINDOW_REND="$w $h" "$polyscan" -D -R -r "$w" "$h" -f "$ft" "$scene" "$work/out.6tv" \
      >/dev/null 2>"$work/err.txt" || { cat "$work/err.txt" >&2; return 1; }
  fi
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v peak="$peak" 'BEGIN { printf "%.6f %s\n", ns / 1e9, peak }'
}

printf '%8s %10s %6s %12s %14s %10s\n' polygons window filter "ms/frame" "polygons/s" "peak MiB"
for n in $sizes; do
  scene=$work/scene_$n.pac
  "$bench_scene" "$n" "$scene"
  for res in "640 480" "1280 1024"; do
    read -r w h <<<"$res"
    for ft in 1 2 4; do
      : >"$work/samples.txt"
      for ((i = 0; i < runs; i++)); do render_once "$scene" "$w" "$h" "$ft" >>"$work/samples.txt"; done
      sort -n "$work/samples.txt" | awk -v n="$n" -v win="${w}x${h}" -v ft="$ft" '
        { t[NR] = $1; if ($2 != "-" && $2 > peak) peak = $2 }
        END {
          med = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
          printf "%8d %10s %6d %12.1f %14.0f %10s\n", n, win, ft, med * 1000, n / med,
                 peak == "" ? "-" : sprintf("%.1f", peak / 1024)
        }'
    done
  done
done

if [[ -n "$kernels" ]]; then
  echo
  "$kernels" --benchmark_min_time=0.2s
fi
