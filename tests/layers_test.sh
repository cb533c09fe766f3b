#!/usr/bin/env bash
# Fails when a file of a library includes a header of a library above it (or
# of a program). The libraries from the bottom up, as they link:
#   platform < runtime < scene < image < shading < display
# image reads its files through the scene library's streams, shading loads
# its tables through image, display stands on the runtime and the platform
# alone. The programs (polyscan, litbake, snapwin, tools, python, bench, examples,
# fuzz) sit above every library and may include any of them.
set -euo pipefail
root=${1:?usage: layers_test.sh <source dir>}
cd "$root"

layers=(platform runtime scene image shading display)
programs=(polyscan litbake snapwin tools python bench examples fuzz)

# Pairs "lower higher" allowed despite the order (none today).
exceptions=()

declare -A rankOf=()
for i in "${!layers[@]}"; do rankOf[${layers[$i]}]=$i; done
for p in "${programs[@]}"; do rankOf[$p]=${#layers[@]}; done

excepted() {
  local pair
  for pair in "${exceptions[@]}"; do [[ $pair == "$1 $2" ]] && return 0; done
  return 1
}

# One grep over every library, each hit read in this shell: file:line.
failures=0
includeLine='^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_0-9]+)/'
while IFS= read -r hit; do
  file=${hit%%:*} text=${hit#*:}
  dir=${file%%/*}
  [[ $text =~ $includeLine ]] || continue
  target=${BASH_REMATCH[1]}
  [[ $target == "$dir" || -z ${rankOf[$target]:-} ]] && continue  # its own, or not one of ours
  if (( rankOf[$target] >= rankOf[$dir] )) && ! excepted "$dir" "$target"; then
    echo "$file includes $target/, which is not below $dir/: $text"
    failures=$((failures + 1))
  fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_0-9]+/' "${layers[@]}" --include='*.h' --include='*.cpp' || true)

if (( failures > 0 )); then
  echo "$failures include(s) against the layer order"
  exit 1
fi
echo "every library includes only libraries below it"
