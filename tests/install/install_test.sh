#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every program, its
# manual page and the examples are there, then runs the README's commands as
# a user would: from PREFIX/share/tavelle (the installed examples and tools),
# the installed programs by their bare names from PATH, the build-tree ones
# by their paths. What the README writes to /tmp, and the shared directories
# of the farm (/shared/...), go to a private directory.
#
# Every line of the README's indented code blocks is a command, except usage
# forms ("usage: ...") and the build's own make commands: a command that
# fails, or that runs nothing of this build, fails the test. The farm's
# commands (every tavelle-farm line, and the one-machine cluster's block
# from "tools/local-cluster.sh start" to "stop") run only with --cluster, on
# a local Slurm cluster this test starts; "export NAME=value" lines hold for
# the commands after them. A farm command that does not wait for its job
# has it cancelled once Slurm has taken it.
#
# usage: install_test.sh [--cluster] buildDir sourceDir program...
# With --cluster, exit 77 (skipped) when Slurm is not installed or will not start.
set -uo pipefail
cluster=0
[[ ${1:-} == --cluster ]] && { cluster=1; shift; }
build=$1 source=$2
shift 2
programs=("$@")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-install-XXXXXX")
chmod 700 "$tmp"
clusters=()
cleanUp() {
  local dir
  for dir in "${clusters[@]}"; do
    [[ -e $dir ]] && "$source/tools/local-cluster.sh" stop "$dir" >/dev/null 2>&1
  done
  rm -rf "$tmp"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM HUP
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# --- What is installed ---------------------------------------------------------
prefix=$tmp/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install"
fi
share=$prefix/share/tavelle
# The import child is a helper of the programs, in libexec, and the
# installed programs start that one.
helper=$prefix/libexec/tavelle/tavelle-import-child
[[ -x $helper ]] || fail "tavelle-import-child is not installed in libexec/tavelle/"
[[ ! -e $prefix/bin/tavelle-import-child ]] || fail "tavelle-import-child is installed in bin/"
if command -v strace >/dev/null; then
  # (The leak checker of a sanitizer build cannot run under strace.)
  ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=execve -o "$tmp/exec.log" "$prefix/bin/tavelle-render" -s 32 24 \
    "$source/examples/models/crate.obj" "$tmp/crate.png" >/dev/null 2>&1 ||
    fail "the installed tavelle-render does not render the crate"
  grep -q "execve(\"$helper\"" "$tmp/exec.log" || fail "the installed tavelle-render does not start $helper"
fi
for p in "${programs[@]}"; do
  [[ -x $prefix/bin/$p ]] || fail "$p is not installed in bin/"
  page=$prefix/share/man/man1/$p.1
  if [[ ! -f $page ]]; then
    fail "$p has no manual page in share/man/man1"
    continue
  fi
  # groff's warnings (a bad request, a line it cannot set) fail the page.
  warned=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [[ -z $warned ]] || fail "the manual page of $p: $warned"
done
[[ $(MANPATH=$prefix/share/man man -w tavelle-render 2>&1) == "$prefix/share/man/man1/tavelle-render.1" ]] ||
  fail "man does not find tavelle-render's page with MANPATH=$prefix/share/man"
[[ $(env -u MANPATH PATH="$prefix/bin:/usr/bin:/bin" man -w tavelle-render 2>&1) == "$prefix/share/man/man1/tavelle-render.1" ]] ||
  fail "man does not find tavelle-render's page beside the bin directory on PATH"
page=$(MANPATH=$prefix/share/man MANPAGER=cat MANWIDTH=100 man tavelle-render 2>&1)
for want in "tavelle-render - renders a 3D model" "--frame-range A B" "Exit codes: 0 written" "share/tavelle/examples"; do
  [[ $page == *"$want"* ]] || fail "man tavelle-render does not show '$want'"
done
for f in examples/showcase.pac examples/checker.mip examples/models/crate.obj examples/models/crate.mtl \
         examples/models/crate.png tools/local-cluster.sh; do
  [[ -f $share/$f ]] || fail "$f is not installed in share/tavelle/"
done
[[ -x $share/tools/local-cluster.sh ]] || fail "tools/local-cluster.sh is not installed as a program"
[[ $("$prefix/bin/tavelle-render" --help) == *"$share/examples"* ]] ||
  fail "tavelle-render --help does not name $share/examples"

# --- The README's commands -------------------------------------------------------
mkdir -p "$tmp/work/tmp" "$tmp/work/shared"
env=(PATH="$prefix/bin:/usr/bin:/bin" TAVELLE_SCREEN="$tmp/screen")
# The Python package, where a prefix of its own keeps it (a sanitizer build
# makes none); the README's python3 lines and ```python blocks use it.
site=""
for dir in "$prefix"/lib/python3*/site-packages; do [[ -f $dir/tavelle/__init__.py ]] && site=$dir; done
[[ -n $site ]] && env+=(PYTHONPATH="$site")
if ((cluster)); then
  "$source/tools/local-cluster.sh" start "$tmp/cluster" --cpus 2 >"$tmp/cluster.log" 2>&1
  rc=$?
  clusters+=("$tmp/cluster")
  if ((rc == 3 || rc == 4)); then
    cat "$tmp/cluster.log"
    echo "SKIP: the local Slurm cluster did not start"
    exit 77
  fi
  ((rc == 0)) || { cat "$tmp/cluster.log" >&2; fail "tools/local-cluster.sh start"; exit 1; }
  env+=(SLURM_CONF="$tmp/cluster/slurm.conf")
fi
isProgram() {
  local name=${1##*/} p
  [[ $name == python3 && -n $site ]] && return 0
  for p in "${programs[@]}"; do [[ $name == "$p" ]] && return 0; done
  return 1
}
# /tmp and /shared of the README are directories of this test; build/release
# is the build tree.
private() {
  local s=$1
  s=${s//\/tmp\//$tmp/work/tmp/}
  s=${s//\/shared\//$tmp/work/shared/}
  s=${s//=\/tmp /=$tmp/work/tmp }
  s=${s//build\/release\//$build/}
  echo "$s"
}
ran=0 compared=0 farmed=0 left=0 inBlock=0
while IFS= read -r line; do
  command=${line#    }
  command=${command%%#*}
  command=${command%"${command##*[![:space:]]}"}
  [[ -z $command || $command == usage:* ]] && continue
  # Settings given in front of the command (NAME=value) are part of it.
  rest=$command
  while [[ $rest =~ ^[[:space:]]*[A-Z_][A-Z0-9_]*=[^[:space:]]*[[:space:]]+(.*)$ ]]; do rest=${BASH_REMATCH[1]}; done
  read -r first second _ <<<"$rest"
  [[ $first == make ]] && continue
  farmLine=0
  [[ $first == tools/local-cluster.sh && $second == start ]] && inBlock=1
  [[ $first == tavelle-farm || $first == */tavelle-farm || $inBlock == 1 ]] && farmLine=1
  [[ $first == tools/local-cluster.sh && $second == stop ]] && inBlock=0
  if ((farmLine != cluster)); then
    left=$((left + 1))
    continue
  fi
  # Without the package (a sanitizer build makes none) its lines are left.
  [[ $first == python3 && -z $site ]] && continue
  if [[ $first == export ]]; then
    if [[ $rest =~ ^export[[:space:]]+([A-Z_][A-Z0-9_]*)=([^[:space:]]+)$ ]]; then
      env+=("${BASH_REMATCH[1]}=$(private "${BASH_REMATCH[2]}")")
      ran=$((ran + 1))
    else
      fail "README line '$command' is not one export NAME=value"
    fi
    continue
  fi
  if [[ $first == tools/local-cluster.sh ]]; then
    [[ $second == start ]] && read -r _ _ dir _ <<<"$(private "$rest")" && clusters+=("$dir")
  elif [[ $first == cmp ]]; then
    compared=$((compared + 1))
  elif ! isProgram "$first"; then
    fail "README command '$command' runs no program of this build"
    continue
  fi
  if ! (cd "$share" &&
        env -u ERROR -u STAMP -u WINDOW_REND -u PRMSPATH -u STBLPATH -u PACPATH -u SLURM_CONF "${env[@]}" \
          bash -c "$(private "$command")" </dev/null >"$tmp/out.log" 2>&1); then
    cat "$tmp/out.log" >&2
    fail "README command '${line#    }'"
  elif [[ $first == tavelle-farm && " $rest " != *" --wait "* ]]; then
    # Submitted and not waited for: Slurm holds the job; it goes again.
    conf=""
    for e in "${env[@]}"; do [[ $e == SLURM_CONF=* ]] && conf=${e#SLURM_CONF=}; done
    jobs=$(SLURM_CONF=$conf squeue -h -o %i 2>/dev/null)
    [[ -n $jobs ]] || fail "README command '$command' left no job in the queue"
    SLURM_CONF=$conf scancel --user="$(id -un)" >/dev/null 2>&1
  fi
  [[ $first == tavelle-farm ]] && farmed=$((farmed + 1))
  ran=$((ran + 1))
done < <(grep -E '^    [^ ]' "$source/README.md")

# The README's Python examples, each ```python block a script run as the
# commands are.
if ((!cluster)) && [[ -n $site ]]; then
  scripts=0 inScript=0 script=""
  while IFS= read -r line; do
    if ((!inScript)) && [[ $line == '```python' ]]; then
      inScript=1 script=""
    elif ((inScript)) && [[ $line == '```' ]]; then
      inScript=0 scripts=$((scripts + 1))
      if ! (cd "$share" && env -u ERROR -u STAMP -u STBLPATH "${env[@]}" python3 - <<<"$script" >"$tmp/out.log" 2>&1); then
        cat "$tmp/out.log" >&2
        fail "README Python example $scripts"
      fi
    elif ((inScript)); then
      script+="$(private "$line")"$'\n'
    fi
  done <"$source/README.md"
  ((scripts > 0)) || fail "no Python example found in the README"
  ran=$((ran + scripts))
fi

if ((cluster)); then
  ((farmed > 0)) || fail "no tavelle-farm command found in the README"
  echo "ran $ran of the README's farm commands ($farmed of tavelle-farm) on a local Slurm cluster, $failures failures"
else
  ((ran > 0)) || fail "no README command found"
  ((compared > 0)) || fail "the README compares no pictures (its cmp commands are gone)"
  echo "installed ${#programs[@]} programs with their manual pages, ran $ran README commands ($compared comparisons;" \
       "$left farm commands left to the run with --cluster), $failures failures"
fi
((failures == 0))
