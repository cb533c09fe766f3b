#!/usr/bin/env bash
# Fails when a file of a library includes a header of a library above it (or
# of a program). The libraries from the bottom up, as they link:
#   platform < runtime < scene < image < shading < display
# image reads its files through the scene library's streams, shading loads
# its tables through image, display stands on the runtime and the platform
# alone. The programs (polyscan, litbake, snapwin, tools, bench, examples,
# fuzz) sit above every library and may include any of them.
set -euo pipefail
root=${1:?usage: layers_test.sh <source dir>}
cd "$root"

layers=(platform runtime scene image shading display)
programs=(polyscan litbake snapwin tools bench examples fuzz)

# Pairs "lower higher" allowed despite the order (none today).
exceptions=()

rank() {
  local i
  for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done
  for p in "${programs[@]}"; do [[ $p == "$1" ]] && { echo "${#layers[@]}"; return; }; done
  echo -1
}

excepted() {
  local pair
  for pair in "${exceptions[@]}"; do [[ $pair == "$1 $2" ]] && return 0; done
  return 1
}

failures=0
for dir in "${layers[@]}"; do
  own=$(rank "$dir")
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_0-9]+)\/.*/\1/' <<<"${hit#*:}")
    [[ $target == "$dir" ]] && continue
    r=$(rank "$target")
    (( r < 0 )) && continue  # not one of ours (a system header in quotes)
    if (( r >= own )) && ! excepted "$dir" "$target"; then
      echo "$file includes $target/, which is not below $dir/: ${hit#*:}"
      failures=$((failures + 1))
    fi
  done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_0-9]+/' "$dir" --include='*.h' --include='*.cpp' || true)
done

if (( failures > 0 )); then
  echo "$failures include(s) against the layer order"
  exit 1
fi
echo "every library includes only libraries below it"
