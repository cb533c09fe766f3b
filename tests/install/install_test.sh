#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks that every program is
# there, then runs the README's example commands as a user would: the
# installed programs by their bare names from PATH, the build-tree ones by
# their paths. Outputs the README sends to /tmp go to a private directory.
#
# usage: install_test.sh buildDir sourceDir program...
set -uo pipefail
build=$1 source=$2
shift 2
programs=("$@")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" 2>&1; then
  cat "$tmp/install.log" >&2
  fail "cmake --install"
fi
for p in "${programs[@]}"; do
  [[ -x $tmp/prefix/bin/$p ]] || fail "$p is not installed in bin/"
done

# The commands: lines of the README's indented code blocks whose first word
# is a program (or a path to one in the build tree). Usage forms (with
# [options]) and the make targets are not commands to run here.
mkdir -p "$tmp/work/tmp"
ln -s "$source/examples" "$tmp/work/examples"
isProgram() {
  local name=${1##*/} p
  for p in "${programs[@]}"; do [[ $name == "$p" ]] && return 0; done
  return 1
}
ran=0
while IFS= read -r line; do
  command=${line#    }
  command=${command%%#*}
  [[ $command == *"["* ]] && continue
  # Settings given in front of the command (NAME=value) are part of it.
  rest=$command
  while [[ $rest =~ ^[[:space:]]*[A-Z_][A-Z0-9_]*=[^[:space:]]*[[:space:]]+(.*)$ ]]; do rest=${BASH_REMATCH[1]}; done
  read -r first _ <<<"$rest"
  [[ -z ${first:-} || $first == make ]] && continue
  if ! isProgram "$first"; then
    fail "README command '$command' runs no program of this build"
    continue
  fi
  command=${command//\/tmp\//$tmp/work/tmp/}
  command=${command//=\/tmp /=$tmp/work/tmp }
  command=${command//build\/release\//$build/}
  if ! (cd "$tmp/work" &&
        env -u ERROR -u STAMP -u WINDOW_REND -u PRMSPATH -u STBLPATH -u PACPATH \
          PATH="$tmp/prefix/bin:/usr/bin:/bin" TAVELLE_SCREEN="$tmp/screen" \
          bash -c "$command" >"$tmp/out.log" 2>&1); then
    cat "$tmp/out.log" >&2
    fail "README command '${line#    }'"
  fi
  ran=$((ran + 1))
done < <(grep -E '^    [^ ]' "$source/README.md")
((ran > 0)) || fail "no README command found"

echo "installed ${#programs[@]} programs, ran $ran README commands, $failures failures"
((failures == 0))
