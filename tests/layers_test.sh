#!/usr/bin/env bash
# Fails when a file of a library includes a header of a library above it or
# of a program, when a program includes another program's files, or when a
# program's CMakeLists.txt compiles a source file from somewhere else. The
# libraries from the bottom up, as they link:
#   platform < runtime < scene < image < shading < display < importer
#     < litbake < polyscan < tools/common < render
# image reads its files through the scene library's streams, shading loads
# its tables through image, display stands on the runtime and the platform
# alone. importer turns model files into packet scenes; litbake and polyscan
# are the libraries their programs' mains stand on (a folder holds both, the
# program being its main and command line); tools/common is what the tools
# share; render is tavelle-render's pipeline, which its main in tools/render
# and the Python module stand on. The programs (snapwin and each folder of
# tools/) and the Python module (python) may include any library, none of a
# program's files. The harnesses (bench, examples, fuzz, tests) drive
# programs from the inside and may include anything.
set -euo pipefail
root=${1:?usage: layers_test.sh <source dir>}
cd "$root"

layers=(platform runtime scene image shading display importer litbake polyscan tools/common render)
harnesses=(bench examples fuzz tests)
# Units that use libraries as a program does, without being one.
users=(python)
programs=(snapwin)
for d in tools/*/; do
  d=${d%/}
  [[ $d == tools/common ]] || programs+=("$d")
done

# Pairs "lower higher" allowed despite the order (none today).
exceptions=()

declare -A rankOf=() isProgram=()
for i in "${!layers[@]}"; do rankOf[${layers[$i]}]=$i; done
for p in "${programs[@]}"; do isProgram[$p]=1; done

excepted() {
  local pair
  for pair in "${exceptions[@]}"; do [[ $pair == "$1 $2" ]] && return 0; done
  return 1
}

# The library or program a path belongs to: its top folder, or tools/<name>.
unitOf() {
  local path=$1 top=${1%%/*}
  if [[ $top == tools && $path == tools/*/* ]]; then
    path=${path#tools/}
    unit=tools/${path%%/*}
  else
    unit=$top
  fi
}

# One grep over every library and program, each hit read in this shell.
failures=0
includeLine='^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_0-9]+/[^"]+)"'
while IFS= read -r hit; do
  file=${hit%%:*} text=${hit#*:}
  [[ $text =~ $includeLine ]] || continue
  unitOf "$file"; from=$unit
  unitOf "${BASH_REMATCH[1]}"; target=$unit
  [[ $target == "$from" ]] && continue  # its own
  if [[ -n ${isProgram[$target]:-} ]]; then
    echo "$file includes the program $target/'s files: $text"
    failures=$((failures + 1))
  elif [[ -n ${rankOf[$target]:-} && -n ${rankOf[$from]:-} ]] &&
       (( rankOf[$target] >= rankOf[$from] )) && ! excepted "$from" "$target"; then
    echo "$file includes $target/, which is not below $from/: $text"
    failures=$((failures + 1))
  fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_0-9]+/' "${layers[@]}" "${programs[@]}" "${users[@]}" \
           --include='*.h' --include='*.cpp' || true)

# A program is built from its own folder's sources and libraries.
while IFS= read -r hit; do
  file=${hit%%:*}
  unitOf "$file"; from=$unit
  while [[ $hit =~ \$\{(PROJECT|CMAKE)_SOURCE_DIR\}/([^[:space:]\)]+\.(cpp|c))(.*) ]]; do
    unitOf "${BASH_REMATCH[2]}"
    if [[ $unit != "$from" ]]; then
      echo "$file compiles ${BASH_REMATCH[2]}, which is not $from/'s"
      failures=$((failures + 1))
    fi
    hit=${BASH_REMATCH[4]}
  done
done < <(grep -rHE '\$\{(PROJECT|CMAKE)_SOURCE_DIR\}/[^[:space:])]+\.(cpp|c)' "${layers[@]}" "${programs[@]}" "${users[@]}" \
           --include='CMakeLists.txt' --include='*.cmake' || true)

if (( failures > 0 )); then
  echo "$failures include(s) or source(s) against the layer order"
  exit 1
fi
echo "every library includes only libraries below it, and no program or module another program's files"
