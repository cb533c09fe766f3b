#!/usr/bin/env bash
# Renders the same scenes with polyscan and with two peers, Mesa's off-screen
# OpenGL (OSMesa, llvmpipe) and cairo, and prints per-frame times, the ratio
# polyscan / peer measured in the same run, and peak memory.
#   bench/peers/run.sh [buildDir]        (default: build/release)
# Settings: ROUNDS (3) rounds of RUNS (3) runs, each figure the lowest round
# median; QUICK=1 for a short run (1 round of 1 run, smaller ladders);
# CPU (the idlest one when the run starts) for the one-thread runs; CAP (60): a renderer whose
# first run of a scene takes longer than CAP seconds runs only once there;
# OUT: also write the tables to this file.
#
# Every scene is made once with the project's tools (modelimport, litbake
# or bench_scene) and turned by tri_convert into a triangle file holding
# exactly the triangles, colours and depths polyscan draws; the peers draw
# that file.
# - polyscan: the whole process `polyscan -D -R -E -f 2 -r W H scene.pac`
#   (reading the packet file, rendering with filter type 2, no image sink),
#   pinned to CPU, timed from outside: the wall time from fork to exit; and
#   the same with `-j $(nproc)` (all threads, unpinned) in the model table,
#   the pixel ladder and the sphere; in the model table also with `-f 7`
#   (BOX4F), pinned.
# - llvmpipe: reading the triangle file, drawing it with a depth test into a
#   4x multisampled framebuffer object, resolving, glFinish and glReadPixels,
#   timed inside the process; context and framebuffer creation and a
#   one-triangle warm-up frame (shader compilation) are not timed.
#   LP_NUM_THREADS=0 pinned to CPU, and with all threads (unset, unpinned).
# - cairo: reading the triangle file, sorting far to near, anti-aliased fill
#   of each triangle in its mean vertex colour, flushing the surface, timed
#   inside the process, pinned to CPU.
# Peak memory is the maximum resident set size of the whole process (as
# /usr/bin/time -f %M gives it, from wait4).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" 2>/dev/null && pwd) || {
  echo "bench-peers: no build directory ${1:-$root/build/release}; run make release first" >&2
  exit 1
}
quick=${QUICK:-0}
if [[ $quick == 1 ]]; then
  rounds=${ROUNDS:-1} runs=${RUNS:-1}
  ladder=(3000 30000 100000)
  pixel_sizes=("320 240" "1280 1024")
  sphere=(317 316)  # 200,000 triangles
else
  rounds=${ROUNDS:-3} runs=${RUNS:-3}
  ladder=(3000 10000 30000 100000 300000 1000000)
  pixel_sizes=("320 240" "640 480" "1280 1024" "2560 2048")
  sphere=(1001 1000)  # 2,000,000 triangles
fi
# The idlest CPU over one second, unless CPU names one: on a shared machine
# the last CPU is also everyone else's first choice for pinning.
idlest_cpu() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk '
    { n = NF / 2; busy = 0; total = 0
      for (i = 2; i <= n; i++) { d = $(i + n) - $i; total += d; if (i != 5 && i != 6) busy += d }
      load = total > 0 ? busy / total : 1
      if (best == "" || load < bestLoad) { best = substr($1, 4); bestLoad = load } }
    END { print best }'
}
cpu=${CPU:-$(idlest_cpu)}
cap=${CAP:-60}
models_dir=/usr/share/assimp/models

# --- peer packages: benchmark-only, installed here -------------------------
packages=(libosmesa6-dev libcairo2-dev assimp-testmodels)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} > 0)); then
  echo "bench-peers: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if ! { "${sudo_cmd[@]}" apt-get update -q && "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; }; then
    echo "bench-peers: could not install ${missing[*]}; the runs that need them are left out" >&2
  fi
fi

# --- tools: the build directory's polyscan, the helpers and the peers -------
cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target polyscan litbake modelimport bench_scene tri_convert sphere_obj \
  proc_time >/dev/null
polyscan=$build/polyscan/polyscan
litbake=$build/litbake/litbake
modelimport=$build/tools/modelimport/modelimport
bench_scene=$build/bench/bench_scene
tri_convert=$build/bench/peers/tri_convert
sphere_obj=$build/bench/peers/sphere_obj
proc_time=$build/bench/peers/proc_time
have_osmesa=0 have_cairo=0
if cmake --build "$build" -j "${JOBS:-6}" --target osmesa_peer >/dev/null 2>&1; then have_osmesa=1; else
  echo "bench-peers: no OSMesa: install it with 'sudo apt-get install libosmesa6-dev' (llvmpipe columns left out)" >&2
fi
if cmake --build "$build" -j "${JOBS:-6}" --target cairo_peer >/dev/null 2>&1; then have_cairo=1; else
  echo "bench-peers: no cairo: install it with 'sudo apt-get install libcairo2-dev' (cairo column left out)" >&2
fi
osmesa_peer=$build/bench/peers/osmesa_peer
cairo_peer=$build/bench/peers/cairo_peer
if [[ ! -d $models_dir ]]; then
  echo "bench-peers: no models in $models_dir: install them with 'sudo apt-get install assimp-testmodels'" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-peers-XXXXXX")
trap 'rm -rf "$work"' EXIT
export TAVELLE_SCREEN=$work/screen
unset ERROR STAMP PRMSPATH BLOCKMGR LP_NUM_THREADS
export GALLIUM_DRIVER=llvmpipe
out=${OUT:-}
[[ -z $out ]] || : >"$out"
say() { printf '%s\n' "$*"; [[ -z $out ]] || printf '%s\n' "$*" >>"$out"; }

renderers=(ps)
((have_osmesa)) && renderers+=(lp1 lpN)
((have_cairo)) && renderers+=(cairo)
# with_psN=1: the table being measured also runs polyscan on all threads;
# with_ps7=1: and polyscan with filter type 7 (BOX4F), pinned.
with_psN=0
with_ps7=0

# --- scenes -----------------------------------------------------------------
# make_model id model W H: imported with the default camera and light, baked.
make_model() {
  local id=$1 model=$2 w=$3 h=$4
  "$modelimport" -r "$w" "$h" "$model" "$work/$id.raw.pac" >/dev/null
  "$litbake" "$work/$id.raw.pac" "$work/$id.pac" >/dev/null
  rm -f "$work/$id.raw.pac"
  "$tri_convert" "$work/$id.pac" "$work/$id.tri" | awk '{print $1}' >"$work/$id.count"
}
make_ladder() {
  local id=$1 n=$2
  "$bench_scene" "$n" "$work/$id.pac"
  "$tri_convert" "$work/$id.pac" "$work/$id.tri" | awk '{print $1}' >"$work/$id.count"
}

# --- one run: prints "ms peakKiB" -------------------------------------------
# proc_time runs each program (under taskset for the pinned runs) and gives
# its wall time and peak memory; polyscan's figure is that wall time, a peer's is the
# frame time it prints itself.
run_once() {
  local who=$1 id=$2 w=$3 h=$4
  local t=$work/time.txt o=$work/out.txt e=$work/err.txt
  case $who in
    ps) taskset -c "$cpu" "$proc_time" -o "$t" "$polyscan" -D -R -E -f 2 -r "$w" "$h" "$work/$id.pac" >"$o" 2>"$e" ;;
    psN) "$proc_time" -o "$t" "$polyscan" -D -R -E -f 2 -r "$w" "$h" -j "$(nproc)" "$work/$id.pac" >"$o" 2>"$e" ;;
    ps7) taskset -c "$cpu" "$proc_time" -o "$t" "$polyscan" -D -R -E -f 7 -r "$w" "$h" "$work/$id.pac" >"$o" 2>"$e" ;;
    lp1) LP_NUM_THREADS=0 taskset -c "$cpu" "$proc_time" -o "$t" "$osmesa_peer" "$w" "$h" "$work/$id.tri" >"$o" 2>"$e" ;;
    lpN) "$proc_time" -o "$t" "$osmesa_peer" "$w" "$h" "$work/$id.tri" >"$o" 2>"$e" ;;
    cairo) taskset -c "$cpu" "$proc_time" -o "$t" "$cairo_peer" "$w" "$h" "$work/$id.tri" >"$o" 2>"$e" ;;
  esac || { cat "$e" >&2; return 1; }
  local wall peak
  read -r wall peak <"$t"
  if [[ $who == ps* ]]; then echo "$wall $peak"; else echo "$(cat "$o") $peak"; fi
}

# measure id W H: ROUNDS rounds; in each, RUNS runs of every renderer in
# turn, so that all of them see the same spells of load.
measure() {
  local id=$1 w=$2 h=$3 r k who
  local all=("${renderers[0]}")
  ((with_ps7)) && all+=(ps7)
  ((with_psN)) && all+=(psN)
  all+=("${renderers[@]:1}")
  for who in "${all[@]}"; do : >"$work/$id.$who.samples"; done
  for ((r = 1; r <= rounds; r++)); do
    for who in "${all[@]}"; do
      [[ -f $work/$id.$who.capped ]] && continue
      for ((k = 0; k < runs; k++)); do
        local s
        s=$(run_once "$who" "$id" "$w" "$h") || { echo "bench-peers: $who failed on $id" >&2; break; }
        echo "$r $s" >>"$work/$id.$who.samples"
        if awk -v ms="${s%% *}" -v cap="$cap" 'BEGIN { exit !(ms > cap * 1000) }'; then
          touch "$work/$id.$who.capped"
          break
        fi
      done
    done
  done
}

# summary id who: "ms peakKiB runs" (lowest round median, highest peak), or "- - 0".
summary() {
  awk '
    { n[$1]++; t[$1, n[$1]] = $2; if ($3 > peak) peak = $3; total++ }
    END {
      if (total == 0) { print "- - 0"; exit }
      best = -1
      for (r in n) {
        m = n[r]
        for (i = 1; i <= m; i++) s[i] = t[r, i]
        for (i = 2; i <= m; i++) { v = s[i]; for (j = i - 1; j >= 1 && s[j] > v; j--) s[j + 1] = s[j]; s[j + 1] = v }
        med = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
        if (best < 0 || med < best) best = med
      }
      printf "%.3f %d %d\n", best, peak, total
    }' "$work/$1.$2.samples"
}

fmt_ms() { awk -v v="$1" 'BEGIN { if (v == "-") print "–"; else if (v >= 100) printf "%.0f ms", v; else printf "%.1f ms", v }'; }
fmt_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "–"; else printf "%.2f×", a / b }'; }
fmt_count() { echo "$1" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta'; }
fmt_runs() { [[ $1 -lt $((rounds * runs)) && $1 -gt 0 ]] && echo " ($1 run)"; return 0; }
fmt_mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "–"; else printf "%.1f", k / 1024 }'; }

# row label id: one table row, renderer by renderer.
row() {
  local label=$1 id=$2 tris ps_ms ps_kib ps_n line mem who
  tris=$(cat "$work/$id.count")
  read -r ps_ms ps_kib ps_n <<<"$(summary "$id" ps)"
  line="| $label | $(fmt_count "$tris") | $(fmt_ms "$ps_ms")$(fmt_runs "$ps_n")"
  mem="$(fmt_mib "$ps_kib")"
  [[ $ps_kib == - ]] || mem+=" ($(awk -v k="$ps_kib" -v n="$tris" 'BEGIN { printf "%.0f B/tri", k * 1024 / n }'))"
  local ms kib n lpN_ms=-
  [[ " ${renderers[*]} " == *" lpN "* ]] && read -r lpN_ms kib n <<<"$(summary "$id" lpN)"
  for who in lp1 lpN cairo; do
    if [[ " ${renderers[*]} " == *" $who "* ]]; then
      read -r ms kib n <<<"$(summary "$id" "$who")"
      line+=" | $(fmt_ms "$ms")$(fmt_runs "$n") | $(fmt_ratio "$ps_ms" "$ms")"
      mem+=" | $(fmt_mib "$kib")"
    else
      line+=" | – | –"
      mem+=" | –"
    fi
    # polyscan on all threads, after llvmpipe on all threads; its ratio is to that.
    if [[ $who == lpN ]] && ((with_psN)); then
      read -r ms kib n <<<"$(summary "$id" psN)"
      line+=" | $(fmt_ms "$ms")$(fmt_runs "$n") | $(fmt_ratio "$ms" "$lpN_ms")"
      mem+=" | $(fmt_mib "$kib")"
    fi
  done
  say "$line | $mem |"
  echo "$tris $ps_ms" >"$work/$id.ps.point"
  [[ -f $work/$id.lp1.samples ]] && echo "$tris $(summary "$id" lp1 | awk '{print $1}')" >"$work/$id.lp1.point"
  return 0
}

# header title first-column: with_psN=1 adds polyscan on all threads and its
# ratio to llvmpipe on all threads (polyscan -j N / llvmpipe N threads).
header() {
  local n=$(nproc) cols mem rule="|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  cols="| $2 | triangles | polyscan | llvmpipe 1 thread | ratio | llvmpipe $n threads | ratio"
  mem="peak MiB polyscan | llvmpipe 1 | llvmpipe $n"
  if ((with_psN)); then
    cols+=" | polyscan $n threads | ratio to llvmpipe $n"
    mem+=" | polyscan $n"
    rule+="---:|---:|---:|"
  fi
  say ""
  say "$1"
  say ""
  say "$cols | cairo | ratio | $mem | cairo |"
  say "$rule"
}

# --- the run ------------------------------------------------------------------
say "Tavelle peer benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(uname -m), $(nproc) CPUs ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')),"
say "polyscan from $build, $rounds round(s) of $runs run(s), lowest round median; one-thread runs pinned to CPU $cpu; ratio = polyscan / peer."
if ((have_osmesa)); then
  renderer=$(LP_NUM_THREADS=0 "$osmesa_peer" 8 8 /dev/null 2>&1 | sed -n 's/^osmesa_peer: renderer //p' || true)
  [[ -z $renderer ]] || say "OpenGL renderer: $renderer."
fi

# The first program to attach the virtual screen creates its file: done
# here, untimed.
"$bench_scene" 3 "$work/warm.pac"
"$polyscan" -D -R -E -r 64 64 "$work/warm.pac" >/dev/null 2>&1 || true

with_psN=1 with_ps7=1
models=("Wuson:PLY/Wuson.ply" "spider:OBJ/spider.obj" "milk truck:glTF/CesiumMilkTruck/CesiumMilkTruck.gltf"
        "2-cylinder engine:glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb")
model_id() { echo "model_$(echo "$1" | tr -c 'a-z0-9\n' '_')"; }
header "Models at 1280 × 1024 (filter type 2, AHSV)" scene
for entry in "${models[@]}"; do
  label=${entry%%:*} path=${entry#*:} id=$(model_id "$label")
  make_model "$id" "$models_dir/$path" 1280 1024
  measure "$id" 1280 1024
  row "$label" "$id"
done
with_ps7=0
say ""
say "BOX4F (filter type 7, tavelle-render's default) against AHSV, polyscan on one thread pinned, the same rounds"
say ""
say "| scene | AHSV | BOX4F | BOX4F / AHSV |"
say "|---|---:|---:|---:|"
for entry in "${models[@]}"; do
  label=${entry%%:*} id=$(model_id "$label")
  read -r ms2 _ n2 <<<"$(summary "$id" ps)"
  read -r ms7 _ n7 <<<"$(summary "$id" ps7)"
  say "| $label | $(fmt_ms "$ms2")$(fmt_runs "$n2") | $(fmt_ms "$ms7")$(fmt_runs "$n7") | $(fmt_ratio "$ms7" "$ms2") |"
done

with_psN=0
header "Triangle ladder: random triangle soup (bench_scene) at 1280 × 1024" "polygons asked"
for n in "${ladder[@]}"; do
  make_ladder "ladder_$n" "$n"
  measure "ladder_$n" 1280 1024
  row "$n" "ladder_$n"
done
say ""
say "Log-log slope per step (d log time / d log triangles):"
say ""
say "| step | polyscan | llvmpipe 1 thread |"
say "|---|---:|---:|"
prev=""
for n in "${ladder[@]}"; do
  if [[ -n $prev ]]; then
    line="| $prev → $n"
    for who in ps lp1; do
      if [[ -f $work/ladder_$n.$who.point && -f $work/ladder_$prev.$who.point ]]; then
        line+=" | $(cat "$work/ladder_$prev.$who.point" "$work/ladder_$n.$who.point" | awk '
          NR == 1 { n0 = $1; t0 = $2 } NR == 2 { n1 = $1; t1 = $2 }
          END { if (t0 == "-" || t1 == "-" || t0 <= 0 || t1 <= 0) print "–"; else printf "%.2f", log(t1 / t0) / log(n1 / n0) }')"
      else
        line+=" | –"
      fi
    done
    say "$line |"
  fi
  prev=$n
done

with_psN=1
header "Pixel ladder: the 2-cylinder engine (filter type 2)" "window"
for size in "${pixel_sizes[@]}"; do
  read -r w h <<<"$size"
  id=engine_${w}x$h
  make_model "$id" "$models_dir/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb" "$w" "$h"
  measure "$id" "$w" "$h"
  row "$w × $h" "$id"
done

header "UV sphere at 1920 × 1080 (filter type 2)" "scene"
"$sphere_obj" "${sphere[0]}" "${sphere[1]}" "$work/sphere.obj"
make_model sphere "$work/sphere.obj" 1920 1080
rm -f "$work/sphere.obj"
measure sphere 1920 1080
row "UV sphere" sphere
say ""
say "A time marked (1 run) took longer than $cap s on its first run and ran only once (CAP)."
