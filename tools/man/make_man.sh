#!/usr/bin/env bash
# Writes a program's manual page: its name and summary, the usage text the
# program prints, and the README's section about it (prose, option tables,
# examples), with the README's sections on argument files, settings or the
# screen where they concern it.
#
# usage: make_man.sh --program PATH [--usage-arg ARG]... --name NAME --version V
#          --readme README.md --summary TEXT --section HEADING [--extra HEADING]...
#          [--see-also "NAME..."] --out NAME.1
# The usage text is what PATH prints when run with the usage arguments
# (on either stream, whatever its exit code). HEADING is the README heading
# about the program (one that is the name or ends in ": name"), or
# row:HEADING for the row of that heading's table that starts with the
# program's name; the extra headings are taken as they stand.
set -euo pipefail
program="" name="" version="" readme="" summary="" section="" seeAlso="" out=""
usageArgs=() extras=()
while [[ $# -gt 0 ]]; do
  [[ $# -ge 2 ]] || { echo "make_man.sh: $1 needs a value" >&2; exit 1; }
  case $1 in
    --program) program=$2 ;;
    --usage-arg) usageArgs+=("$2") ;;
    --name) name=$2 ;;
    --version) version=$2 ;;
    --readme) readme=$2 ;;
    --summary) summary=$2 ;;
    --section) section=$2 ;;
    --extra) extras+=("$2") ;;
    --see-also) seeAlso=$2 ;;
    --out) out=$2 ;;
    *) echo "make_man.sh: unknown option $1" >&2; exit 1 ;;
  esac
  shift 2
done
for v in program name version readme summary section out; do
  [[ -n ${!v} ]] || { echo "make_man.sh: --$v is needed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tavelle-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A program that draws would find its own screen here, not the user's; a
# sanitizer build's leak report at exit is no part of the usage.
program=$(readlink -f "$program")
rc=0
(cd "$work" && TAVELLE_SCREEN=$work/screen ASAN_OPTIONS=detect_leaks=0 timeout 20 "$program" "${usageArgs[@]}" </dev/null >usage.txt 2>&1) || rc=$?
((rc != 124 && rc != 126 && rc != 127)) || { echo "make_man.sh: $program did not run (exit $rc)" >&2; exit 1; }
[[ -s $work/usage.txt ]] || { echo "make_man.sh: $program printed no usage" >&2; exit 1; }
others=""
for n in $seeAlso; do [[ $n == "$name" ]] || others+="${others:+, }\\fB$n\\fR(1)"; done
tmp=$work/page.1
SEE_ALSO=$others awk -v name="$name" -v version="$version" -v summary="$summary" -v section="$section" \
    -v extras="$(printf '%s\n' "${extras[@]}")" -v usageFile="$work/usage.txt" '
# Text for roff: backslashes escaped, code spans in bold with real minus
# signs, links reduced to their text, no line that starts a request.
function esc(s) { gsub(/\\/, "\\e", s); return s }
function minus(s) { gsub(/-/, "\\-", s); return s }
function inline(s,    out, pre, code) {
  s = esc(s)
  while (match(s, /\[[^]]*\]\([^)]*\)/)) {
    pre = substr(s, RSTART, RLENGTH)
    sub(/\]\(.*/, "", pre)
    s = substr(s, 1, RSTART - 1) substr(pre, 2) substr(s, RSTART + RLENGTH)
  }
  while (match(s, /\*\*[^*]+\*\*/)) s = substr(s, 1, RSTART - 1) "\\fB" substr(s, RSTART + 2, RLENGTH - 4) "\\fR" substr(s, RSTART + RLENGTH)
  out = ""
  while (match(s, /`[^`]*`/)) {
    code = substr(s, RSTART + 1, RLENGTH - 2)
    out = out substr(s, 1, RSTART - 1) "\\fB" minus(code) "\\fR"
    s = substr(s, RSTART + RLENGTH)
  }
  return out s
}
function line(s) { if (s ~ /^[.\047]/) s = "\\&" s; print s }
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
function cells(row, arr,    n, i) {
  gsub(/\\\|/, "\001", row)
  sub(/^[ \t]*\|/, "", row); sub(/\|[ \t]*$/, "", row)
  n = split(row, arr, "|")
  for (i = 1; i <= n; ++i) { arr[i] = trim(arr[i]); gsub("\001", "|", arr[i]) }
  return n
}
# Characters, not bytes: UTF-8 continuation bytes do not count.
function width(s,    t, n) { t = s; n = gsub(/[\200-\277]/, "", t); return length(s) - n }
function flushTable(    r, c, n, w, k, cell, head, text, pad, wide) {
  if (nrows == 0) return
  wide = 0
  for (r = 1; r <= nrows; ++r) {
    n = cells(rows[r], cell)
    for (c = 1; c <= n; ++c) if (width(cell[c]) > 36) wide = 1
  }
  if (ncols > 2 && wide) {
    # Too wide to stand side by side: a tagged paragraph per row, the other
    # columns named by their headings.
    cells(rows[1], head)
    for (r = 2; r <= nrows; ++r) {
      n = cells(rows[r], cell)
      text = ""
      for (c = 2; c <= n; ++c) text = text (c > 2 ? "; " : "") head[c] ": " cell[c]
      print ".TP"; line(inline(cell[1])); line(inline(text))
    }
  } else if (ncols == 2) {
    for (r = 2; r <= nrows; ++r) {
      n = cells(rows[r], cell)
      print ".TP"; line(inline(cell[1])); line(inline(cell[2]))
    }
  } else {
    for (c = 1; c <= ncols; ++c) w[c] = 0
    for (r = 1; r <= nrows; ++r) {
      n = cells(rows[r], cell)
      for (c = 1; c <= n; ++c) { gsub(/`/, "", cell[c]); if (width(cell[c]) > w[c]) w[c] = width(cell[c]) }
    }
    print ".PP"; print ".nf"
    for (r = 1; r <= nrows; ++r) {
      n = cells(rows[r], cell)
      text = ""
      for (c = 1; c <= n; ++c) {
        gsub(/`/, "", cell[c])
        pad = ""
        if (c < n) for (k = width(cell[c]); k < w[c] + 2; ++k) pad = pad " "
        text = text cell[c] pad
      }
      line(minus(esc(text)))
    }
    print ".fi"
  }
  nrows = 0
}
function flushCode(    i) {
  if (ncode == 0) return
  print ".PP"; print ".RS 4"; print ".nf"
  for (i = 1; i <= ncode; ++i) line(minus(esc(code[i])))
  print ".fi"; print ".RE"
  ncode = 0
}
# The markdown of one part of the README, as roff.
function convert(first, last,    i, s, blank, inList) {
  blank = 1; nrows = 0; ncode = 0; inList = 0
  for (i = first; i <= last; ++i) {
    s = md[i]
    if (s ~ /^    / && (blank || ncode > 0)) { flushTable(); code[++ncode] = substr(s, 5); continue }
    if (s ~ /^[ \t]*$/) { flushTable(); if (ncode > 0) { flushCode() } blank = 1; inList = 0; continue }
    flushCode()
    if (s ~ /^[ \t]*\|/) {
      if (s ~ /^[ \t]*\|[-| :]+\|[ \t]*$/) continue
      if (nrows == 0) ncols = cells(s, tmpCells)
      rows[++nrows] = s
      blank = 0
      continue
    }
    flushTable()
    if (s ~ /^#+ /) { sub(/^#+ /, "", s); print ".SS " inline(s); blank = 1; continue }
    if (s ~ /^- /) { print ".IP \\(bu 2"; line(inline(substr(s, 3))); inList = 1; blank = 0; continue }
    if (blank && !inList) print ".PP"
    line(inline(trim(s)))
    blank = 0
  }
  flushTable(); flushCode()
}
function headingText(s) { sub(/^#+ /, "", s); return s }
function level(s) { match(s, /^#+/); return RLENGTH }
# Lines first..last of the part under the heading that matches: the lines
# up to the next heading of its level or above.
function findPart(want, exact,    i, h, lv, j) {
  for (i = 1; i <= nmd; ++i) {
    if (md[i] !~ /^#+ /) continue
    h = headingText(md[i])
    if (h == want || (!exact && substr(h, length(h) - length(want) - 1) == ": " want)) {
      lv = level(md[i])
      for (j = i + 1; j <= nmd; ++j) if (md[j] ~ /^#+ / && level(md[j]) <= lv) break
      partFirst = i + 1; partLast = j - 1
      return 1
    }
  }
  return 0
}
{ md[++nmd] = $0 }
END {
  upper = toupper(name)
  print ".TH " upper " 1 \"\" \"Tavelle " version "\" \"Tavelle manual\""
  print ".SH NAME"
  print minus(name) " \\- " esc(summary)
  print ".SH SYNOPSIS"
  print ".nf"
  while ((getline u < usageFile) > 0) line(minus(esc(u)))
  print ".fi"
  print ".SH DESCRIPTION"
  if (section ~ /^row:/) {
    if (findPart(substr(section, 5), 1)) {
      for (i = partFirst; i <= partLast; ++i) {
        if (md[i] !~ /^[ \t]*\|/) continue
        n = cells(md[i], cell)
        first = cell[1]; gsub(/`/, "", first)
        if (first == name || index(first, name " ") == 1) { print ".PP"; line(inline(cell[2])); found = 1 }
      }
    }
  } else if (findPart(section, 0)) {
    convert(partFirst, partLast); found = 1
  }
  if (!found) { print "tools/man/make_man.sh: no README section \"" section "\" for " name > "/dev/stderr"; exit 1 }
  n = split(extras, extra, "\n")
  for (k = 1; k <= n; ++k) {
    if (extra[k] == "") continue
    if (!findPart(extra[k], 1)) { print "tools/man/make_man.sh: no README section \"" extra[k] "\"" > "/dev/stderr"; exit 1 }
    print ".SH " toupper(extra[k])
    convert(partFirst, partLast)
  }
  print ".SH FILES"
  print ".TP"
  print "\\fIprefix\\fR/share/tavelle/examples"
  print "the example scenes (packet files, with the mip-map table \\fBchecker.mip\\fR) and models"
  print "(\\fBmodels/crate.obj\\fR with its material and texture, \\fBmodels/house.obj\\fR) that the examples above read;"
  print "\\fIprefix\\fR is where the programs were installed, the parent of their \\fBbin\\fR directory."
  print ".SH SEE ALSO"
  seeAlso = ENVIRON["SEE_ALSO"]
  if (seeAlso != "") print seeAlso ","
  print "and the README of Tavelle."
}
' "$readme" >"$tmp"
mv "$tmp" "$out"
