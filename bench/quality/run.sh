#!/usr/bin/env bash
# Makes the benchmark models with the project's own tools and prints the
# quality table (quality_bench).
#   bench/quality/run.sh polyscan modelimport litbake quality_bench
# MODELS (default /usr/share/assimp/models), RUNS (default 5) and SAMPLES
# (default 16) change the plan. Build Release for times worth reading.
set -euo pipefail

polyscan=${1:?usage: run.sh polyscan modelimport litbake quality_bench}
modelimport=${2:?usage: run.sh polyscan modelimport litbake quality_bench}
litbake=${3:?usage: run.sh polyscan modelimport litbake quality_bench}
bench=${4:?usage: run.sh polyscan modelimport litbake quality_bench}
models=${MODELS:-/usr/share/assimp/models}

work=$(mktemp -d /tmp/tavelle-quality-XXXXXX)
trap 'rm -rf "$work"' EXIT
export TAVELLE_SCREEN=$work/screen
unset ERROR STAMP PRMSPATH WINDOW_REND

scenes=()
for entry in "Wuson=PLY/Wuson.ply" "spider=OBJ/spider.obj" "milk_truck=glTF2/CesiumMilkTruck/glTF/CesiumMilkTruck.gltf"; do
  name=${entry%%=*}
  model=$models/${entry#*=}
  # Older model collections keep the truck under glTF/.
  if [[ ! -e $model && $name == milk_truck ]]; then model=$models/glTF/CesiumMilkTruck/CesiumMilkTruck.gltf; fi
  if [[ ! -e $model ]]; then
    echo "run.sh: $model not found, $name left out" >&2
    continue
  fi
  "$modelimport" -r 640 480 "$model" "$work/$name.pac"
  "$litbake" "$work/$name.pac" "$work/${name}_lit.pac"
  scenes+=("$name=$work/${name}_lit.pac")
done

"$bench" -s "${SAMPLES:-16}" -n "${RUNS:-5}" "$polyscan" "$work" "${scenes[@]}"
