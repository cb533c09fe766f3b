#!/usr/bin/env bash
# tavelle-farm's command line: each wrong use refused with its exit code and
# a message that says what to do, before anything is submitted; and clear
# words when Slurm is missing or does not answer.
#
# usage: farm_cli_test.sh tavelle-farm
set -uo pipefail
farm=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-farm-cli-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
model=$tmp/m.obj
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' >"$model"

# expected exit code | words the message holds | the arguments
cases=(
  "1|needs a mode|"
  "1|unknown mode|spin --shared $tmp/s -- $model o.png"
  "1|number of bands|bands 0 --shared $tmp/s -- $model o.6tv"
  "1|number of bands|bands x --shared $tmp/s -- $model o.6tv"
  "1|--shared DIR is needed|frames -- --frames 4 $model o.png"
  "1|follow --|frames --shared $tmp/s --frames 4 $model o.png"
  "1|give --frames N|frames --shared $tmp/s -- $model o.png"
  "1|--group takes|frames --shared $tmp/s --group 0 -- --frames 4 $model o.png"
  "1|the farm's to give|frames --shared $tmp/s -- --frames 4 --frame-range 0 1 $model o.png"
  "1|the farm's to give|bands 2 --shared $tmp/s -- --band 0 2 $model o.6tv"
  "1|the farm's to give|bands 2 --shared $tmp/s -- --slab 0 2 $model o.6tv"
  "1|does not carry to the nodes|frames --shared $tmp/s -- --frames 4 --depth d.png $model o.png"
  "1|does not carry to the nodes|frames --shared $tmp/s -- --frames 4 --mask m.png $model o.png"
  "1|does not carry to the nodes|bands 2 --shared $tmp/s -- --sky-image sky.hdr $model o.6tv"
  "1|does not carry to the nodes|frames --shared $tmp/s -- --frames 4 -o dir $model o.png"
  "1|goes with the frames mode|bands 2 --shared $tmp/s -- --frames 4 $model o.6tv"
  "1|keep the renderer's alpha|bands 2 --shared $tmp/s -- -b 0 0 0 $model o.png"
  "1|name the picture|bands 2 --shared $tmp/s -- $model o.jpg"
  "1|ends with the model|frames --shared $tmp/s -- o.png"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want words args <<<"$c"
  # shellcheck disable=SC2086
  said=$(bash "$farm" $args 2>&1)
  got=$?
  [[ $got -eq $want && $said == *"$words"* ]] ||
    { echo "FAIL: tavelle-farm $args: exit $got, said: $said (wanted $want and '$words')" >&2; failures=$((failures + 1)); }
  [[ ! -e $tmp/s ]] || { echo "FAIL: tavelle-farm $args made the shared directory" >&2; failures=$((failures + 1)); }
done

# No Slurm at all: the message says how to get it.
mkdir -p "$tmp/empty"
said=$(PATH=$tmp/empty /bin/bash "$farm" frames --shared "$tmp/s" -- --frames 4 "$model" o.png 2>&1)
got=$?
[[ $got -eq 6 && $said == *"apt-get install slurm-wlm munge"* && $said == *"admin"* ]] ||
  { echo "FAIL: without Slurm: exit $got, said: $said" >&2; failures=$((failures + 1)); }

# Slurm installed, its controller down.
mkdir -p "$tmp/bin"
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/sbatch"
printf '#!/bin/sh\necho "sinfo: error: Unable to contact slurm controller (connect failure)" >&2\nexit 1\n' >"$tmp/bin/sinfo"
chmod +x "$tmp/bin/sbatch" "$tmp/bin/sinfo"
said=$(PATH=$tmp/bin:$PATH bash "$farm" frames --shared "$tmp/s" -- --frames 4 "$model" o.png 2>&1)
got=$?
[[ $got -eq 6 && $said == *"Unable to contact slurm controller"* && $said == *"slurmctld"* ]] ||
  { echo "FAIL: controller down: exit $got, said: $said" >&2; failures=$((failures + 1)); }

if ((failures > 0)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "tavelle-farm command line: ${#cases[@]} refusals and the missing-Slurm messages as documented"
