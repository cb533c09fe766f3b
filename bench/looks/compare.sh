#!/usr/bin/env bash
# Pictures of the two-cylinder engine and the milk truck as tavelle-render
# makes them (plain, --ao, --sky, --ao --sky --tone-map, --shadows --ground)
# beside f3d's (plain, and with its screen-space ambient occlusion, FXAA and
# tone mapping) and Blender Cycles' (CPU), all from the camera tavelle-render
# chooses, into one folder with a contact sheet (the peers read glTF 2 only:
# the glTF 1 milk truck reaches them through assimp's export):
#   bench/looks/compare.sh [buildDir] [outDir]    (build/release, build/looks)
# Settings: W, H (1280 1024), SAMPLES (Cycles, 64), INSTALL (1: install a
# missing f3d, xvfb and blender with apt-get, as peers of this benchmark only;
# 0: leave them out).
# Writes outDir/MODEL_RENDERER.png, outDir/times.txt (each picture's wall
# time and its ratio to tavelle-render's plain picture of the model) and
# outDir/contact.png (a row per model, the columns as times.txt lists them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:-$root/build/release}" 2>/dev/null && pwd) || {
  echo "compare.sh: no build directory ${1:-$root/build/release}; run make release first" >&2
  exit 1
}
out=${2:-$root/build/looks}
W=${W:-1280} H=${H:-1024} SAMPLES=${SAMPLES:-64} INSTALL=${INSTALL:-1}
render=$build/tools/render/tavelle-render
[[ -x $render ]] || { echo "compare.sh: no $render; run make release first" >&2; exit 1; }
models_dir=/usr/share/assimp/models
declare -A model=(
  [engine]=$models_dir/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb
  [truck]=$models_dir/glTF/CesiumMilkTruck/CesiumMilkTruck.gltf
)
names=(engine truck)
for n in "${names[@]}"; do
  [[ -f ${model[$n]} ]] || { echo "compare.sh: no ${model[$n]}: install assimp-testmodels" >&2; exit 1; }
done
# Debian's Python, which has numpy (Blender's glTF import and the sheet need it).
py=/usr/bin/python3

# The peers, installed for this benchmark only.
if [[ $INSTALL == 1 ]]; then
  want=()
  command -v f3d >/dev/null || want+=(f3d)
  command -v xvfb-run >/dev/null || want+=(xvfb xauth)
  command -v blender >/dev/null || want+=(blender)
  if ((${#want[@]})); then
    sudo_cmd=()
    [[ $(id -u) == 0 ]] || sudo_cmd=(sudo)
    echo "compare.sh: installing ${want[*]}" >&2
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${want[@]}" >&2 ||
      echo "compare.sh: could not install ${want[*]}; their pictures are left out" >&2
  fi
fi
have_f3d=0 have_blender=0
command -v f3d >/dev/null && command -v xvfb-run >/dev/null && have_f3d=1
command -v blender >/dev/null && $py -c 'import numpy' 2>/dev/null && have_blender=1

mkdir -p "$out"
times=$out/times.txt
: >"$times"
# Runs a command, its wall time into the table; the picture is $1.
timed() {
  local picture=$1 label=$2
  shift 2
  local start end
  start=$(date +%s%N)
  if "$@" >"$out/log_$(basename "$picture" .png).txt" 2>&1 && [[ -s $picture ]]; then
    end=$(date +%s%N)
    awk -v p="$(basename "$picture")" -v l="$label" -v ns=$((end - start)) 'BEGIN { printf "%s %s %.3f\n", p, l, ns / 1e9 }' \
      >>"$times.raw"
  else
    echo "compare.sh: $label failed (see $out/log_$(basename "$picture" .png).txt)" >&2
    rm -f "$picture"
  fi
}
rm -f "$times.raw"

columns=(tavelle tavelle_ao tavelle_sky tavelle_ao_sky_tone tavelle_shadows_ground f3d f3d_ssao cycles)
declare -A tavelle_opts=(
  [tavelle]=""
  [tavelle_ao]="--ao"
  [tavelle_sky]="--sky"
  [tavelle_ao_sky_tone]="--ao --sky --tone-map"
  [tavelle_shadows_ground]="--shadows --ground"
)
for n in "${names[@]}"; do
  m=${model[$n]}
  # The camera tavelle-render picks, for the peers to share.
  camera=$(PYTHONPATH=$build/python $py -c '
import sys
from tavelle import _tavelle
code, _, cam = _tavelle.file_camera(["-s", sys.argv[1], sys.argv[2]], sys.argv[3])
if code != 0:
    sys.exit(1)
eye, target, up, fov = cam
print(" ".join("%.9g" % v for v in (*eye, *target, *up, fov)))
' "$W" "$H" "$m" 2>/dev/null) || camera=""
  for c in tavelle tavelle_ao tavelle_sky tavelle_ao_sky_tone tavelle_shadows_ground; do
    # shellcheck disable=SC2086  # the options are words
    timed "$out/${n}_$c.png" "$c" "$render" --no-progress -s "$W" "$H" ${tavelle_opts[$c]} "$m" "$out/${n}_$c.png"
  done
  if [[ -z $camera ]]; then
    echo "compare.sh: no camera from the Python module (build its _tavelle target); the peers frame $n themselves" >&2
  fi
  read -r ex ey ez tx ty tz ux uy uz fov <<<"${camera:-0 0 0 0 0 0 0 0 0 0}"
  # f3d and Blender read glTF 2 only: a glTF 1 model (the milk truck) goes
  # to them through assimp's glTF 2 export, its textures beside it.
  pm=$m
  if [[ $m == *.gltf ]] && grep -q '"version" *: *"1' "$m"; then
    mkdir -p "$out/${n}_gltf2"
    pm=$out/${n}_gltf2/$n.gltf
    if command -v assimp >/dev/null && assimp export "$m" "$pm" -fgltf2 >"$out/log_${n}_gltf2.txt" 2>&1; then
      find "$(dirname "$m")" -maxdepth 1 \( -name '*.png' -o -name '*.jpg' -o -name '*.jpeg' \) -exec cp {} "$out/${n}_gltf2/" \;
    else
      echo "compare.sh: $n is glTF 1, which f3d and Blender do not read, and assimp could not export it" >&2
      pm=""
    fi
  fi
  if ((have_f3d)) && [[ -n $pm ]]; then
    # shellcheck disable=SC2054  # f3d takes its values with commas
    f3d_args=(--resolution="$W,$H" --bg-color=1,1,1 --quiet)
    [[ -n $camera ]] && f3d_args+=(--camera-position="$ex,$ey,$ez" --camera-focal-point="$tx,$ty,$tz"
      --camera-view-up="$ux,$uy,$uz" --camera-view-angle="$fov")
    timed "$out/${n}_f3d.png" f3d xvfb-run -a f3d "${f3d_args[@]}" --output="$out/${n}_f3d.png" "$pm"
    timed "$out/${n}_f3d_ssao.png" f3d_ssao xvfb-run -a f3d "${f3d_args[@]}" --ssao --fxaa --tone-mapping \
      --output="$out/${n}_f3d_ssao.png" "$pm"
  fi
  if ((have_blender)) && [[ -n $camera && -n $pm ]]; then
    timed "$out/${n}_cycles.png" cycles blender -b --factory-startup -noaudio --python "$root/bench/looks/cycles_render.py" \
      -- "$pm" "$out/${n}_cycles.png" "$W" "$H" "$SAMPLES" "$ex" "$ey" "$ez" "$tx" "$ty" "$tz" "$ux" "$uy" "$uz" "$fov"
  fi
done
((have_f3d)) || echo "compare.sh: no f3d (or xvfb-run): its pictures are left out" >&2
((have_blender)) || echo "compare.sh: no blender (or numpy): the Cycles pictures are left out" >&2

# The table: each picture's time and its ratio to the plain tavelle-render
# picture of the same model.
{
  printf '%-36s %-24s %9s %9s\n' picture renderer seconds ratio
  for n in "${names[@]}"; do
    base=$(awk -v p="${n}_tavelle.png" '$1 == p { print $3 }' "$times.raw")
    for c in "${columns[@]}"; do
      awk -v p="${n}_$c.png" -v b="${base:-0}" '$1 == p { printf "%-36s %-24s %9.2f %9s\n", $1, $2, $3, (b > 0 ? sprintf("%.2f", $3 / b) : "-") }' \
        "$times.raw"
    done
  done
} >"$times"
rm -f "$times.raw"
cat "$times"

sheet=()
for n in "${names[@]}"; do
  for c in "${columns[@]}"; do sheet+=("$out/${n}_$c.png"); done
done
if $py -c 'import numpy' 2>/dev/null; then
  $py "$root/bench/looks/contact_sheet.py" "$out/contact.png" "${#columns[@]}" 320 256 "${sheet[@]}" 2>/dev/null
  echo "compare.sh: $out/contact.png: rows ${names[*]}; columns ${columns[*]} (grey: not made)"
else
  echo "compare.sh: no numpy for $py: no contact sheet" >&2
fi
