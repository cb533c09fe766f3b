#!/usr/bin/env bash
# Where polyscan's time goes: samples the whole process with perf on one
# pinned CPU and sums them by stage of the pipeline.
#   bench/stages.sh POLYSCAN SCENE.pac FILTER [W H]
# Settings: RUNS (5) recordings summed, CPU (3) the CPU to pin to, FREQ
# (10000) samples per second; TOOL=callgrind counts instructions instead
# (one run under valgrind, about 50 times slower, the same figures however
# busy the machine is).
#
# Stages, by the function a sample falls in (inlined code counts for the
# function it was inlined into):
#   reading      packets, streams, vertex and polygon lists, polygon intake
#                into the Y-sort list
#   edges        edge entries becoming edges on their first line, entering
#                the active band, stepping and sorting it
#   pairing+sweep  spans built from edge pairs, visibility sweep, depth order,
#                the sweep handing each interval to the draw
#   drawing      shading pieces, compositing, run builders, sinks
#   other        kernel (page faults, file reading, exit), C library,
#                dynamic loader
set -euo pipefail
if (($# < 3)); then
  echo "usage: bench/stages.sh POLYSCAN SCENE.pac FILTER [W H]" >&2
  exit 2
fi
polyscan=$1 scene=$2 filter=$3 w=${4:-1280} h=${5:-1024}
runs=${RUNS:-5} cpu=${CPU:-3} freq=${FREQ:-10000}
command -v perf >/dev/null || { echo "stages: perf is missing (apt-get install linux-perf)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-stages-XXXXXX")
trap 'rm -rf "$work"' EXIT
if [[ ${TOOL:-perf} == callgrind ]]; then
  # Instructions instead of samples: the same count on a busy machine as on
  # an idle one. Each function's own instructions, as perf's lines: share,
  # count, object, symbol.
  command -v valgrind >/dev/null || { echo "stages: valgrind is missing" >&2; exit 1; }
  valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$polyscan" -D -R -E -f "$filter" -r "$w" "$h" \
    "$scene" >/dev/null 2>&1
  callgrind_annotate --threshold=100 "$work/cg.out" 2>/dev/null | awk '
    $1 ~ /^[0-9,]+$/ && $2 ~ /^\(/ && $0 ~ /\[/ {
      n = $1; gsub(",", "", n)
      line = $0; obj = line; sub(/.*\[/, "", obj); sub(/\].*/, "", obj); sub(/.*\//, "", obj)
      sym = line; sub(/^[^:]*:/, "", sym); sub(/ \[[^]]*\]$/, "", sym)
      sub(/^(void|int|bool) /, "", sym); sub(/^\(anonymous namespace\)::/, "", sym); sub(/\(.*$/, "", sym)
      if (obj ~ /vgpreload|valgrind/) next
      print "0% " n " " obj " [.] " sym
    }' >"$work/all.txt"
  runs=1 freq=1000  # "ms/run" then reads millions of instructions
else
  for ((i = 0; i < runs; ++i)); do
    perf record -q -F "$freq" -o "$work/p$i.data" -- taskset -c "$cpu" "$polyscan" -D -R -E -f "$filter" \
      -r "$w" "$h" "$scene" >/dev/null 2>&1
    perf report -i "$work/p$i.data" --stdio --no-children -n --sort dso,symbol 2>/dev/null | grep -v '^#' >>"$work/all.txt"
  done
fi
awk -v runs="$runs" -v freq="$freq" -v unit="${TOOL:-perf}" '
  function stage(dso, sym) {
    if (dso ~ /kernel|^libc|^ld-linux|^libm|^libstdc/) return "other"
    if (sym ~ /^(drawSpans|drawFused|prepareShader|shadeSpan|adjustVars|setDeltas|shaderSetup|walkParts|mergeSR|comb|bldScn|finishPix|fused|Fused)/ ||
        sym ~ /Point$|^bldRun|^mergeRun|mergeBox|bldRunBox|bldRunAH|run2Disk|run2Disp|sendRun|addRun|storeRun|shadow|localLights|getTexture|getEnvMap|getShadows|unDo|bilinear|lightCosine|[Ss]ample|MipMap|Txtr|Envir|[Hh]ilite|[Tt]able[A-Z]|[Ll]ookup/)
      return "drawing"
    if (sym ~ /^(recons|pairBand|spanPEN|visWiz|visFlush|advance|updateRX|a_X_b|enterSpan|firstEnter|bumpSpans)/ || sym ~ /^stuff.*Span/ ||
        sym ~ /^(refreshRX|refreshEntered|smallestRX|letGo|purgeHeld|insertAt|depthAt|setDepth|draw)$/)
      return "pairing+sweep"
    if (sym ~ /^(processYBucket|enterYBucket|sortYSortList|lineEntries|startBand|sortBand|fetchEdgeEntry|peysm2PE|yInterp|syncPEN|edgeValue|bumpPEN|enterPEN|freePEN|getBlockItem|freeBlockItem|mergeBand|insertBand|stepEdges)/)
      return "edges"
    return "reading"
  }
  NF >= 4 && $1 ~ /%$/ {
    n = $2; dso = $3; sym = $5; for (i = 6; i <= NF; ++i) if ($i != "-") sym = sym " " $i
    sub(/^\(anonymous namespace\)::/, "", sym)
    s = stage(dso, sym); by[s] += n; total += n; fn[sym] += n; fs[sym] = s
  }
  END {
    if (total == 0) { print "stages: no samples"; exit 1 }
    # Samples at freq per second of CPU time: ms per run.
    printf "%-14s %7s %9s\n", "stage", "share", unit == "callgrind" ? "M instr" : "ms/run"
    split("reading edges pairing+sweep drawing other", order, " ")
    scale = unit == "callgrind" ? 1e-6 : 1000 / freq / runs
    for (k = 1; k <= 5; ++k)
      printf "%-14s %6.1f %% %9.1f\n", order[k], 100 * by[order[k]] / total, by[order[k]] * scale
    printf "%-14s %6.1f %% %9.1f\n", "total", 100, total * scale
    for (f in fn) printf "%6.1f %%  %-14s %s\n", 100 * fn[f] / total, fs[f], f > "/dev/stderr"
  }' "$work/all.txt" 2>"$work/fn.txt"
printf '\nhottest functions\n'
sort -rn "$work/fn.txt" | head -n "${TOP:-15}"
