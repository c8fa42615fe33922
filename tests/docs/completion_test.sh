#!/usr/bin/env bash
# The bash completion of glim, run as bash runs it: the words split at COMP_WORDBREAKS
# (so "/format=p" arrives as "/format", "=", "p"), the line and the cursor at its end.
#
#   completion_test.sh COMPLETION_SCRIPT
set -uo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/shots/sub" "$work/my shots"
touch "$work/shots/a.png" "$work/jobs.txt"

# complete LINE [WORDBREAKS]: what the completion offers at the end of LINE, one per line.
complete_line() {
  (
    cd "$work" || exit 1
    # shellcheck disable=SC1090
    source "$script"
    COMP_WORDBREAKS=${2-$' \t\n"\'><=;|&(:'}
    COMP_LINE=$1
    COMP_POINT=${#1}
    # Split as readline does: blanks separate words, and each word-break character other
    # than a blank is a word of its own.
    local breaks=${COMP_WORDBREAKS//[$' \t\n']/} words=() word="" i c
    for ((i = 0; i < ${#1}; i++)); do
      c=${1:i:1}
      if [[ $c == [[:space:]] ]]; then
        [ -n "$word" ] && words+=("$word")
        word=""
      elif [[ -n $breaks && $breaks == *"$c"* ]]; then
        [ -n "$word" ] && words+=("$word")
        words+=("$c")
        word=""
      else
        word+=$c
      fi
    done
    words+=("$word")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    _glim
    printf '%s\n' "${COMPREPLY[@]}"
  ) 2>&1 | sed '/^$/d' | tr '\n' ' ' | sed 's/ $//'
}

failures=0
# line | expected offers, space-separated, in the completion's order
while IFS='|' read -r line expected; do
  [ -z "$line" ] && continue
  got=$(complete_line "$line")
  [ "$got" = "$expected" ] || { echo "FAIL: '$line' offers '$got', expected '$expected'"; failures=$((failures + 1)); }
done <<'EOF_CASES'
glim /fo|/format=
glim /FORM|/format=
glim /Fu|/full
glim /w|/workarea /wa /window= /win= /width= /w=
glim /?|/?
glim /full /rl|/rle
glim /format=|BMP JPG GIF PNG TIF
glim /format=p|PNG
glim /FM=ti|TIF
glim /palette=win|WINSYSTEM WINHALFTONE WINSGRAYSCALE WINOPTIMIZED
glim /pt=o|OPTIMIZED
glim /dithering=s|STUCKI SIERRA STEVENSONARCHE
glim /d=f|FLOYDSTEINBERG
glim /bpp=1|1 15 16
glim /bpp=3|32
glim /colors=1|16 128
glim /c=6|64
glim /quality=|
glim /win=Re|
glim /file=shots/|shots/a.png shots/sub
glim /f=my|my shots
glim /log=jo|jobs.txt
glim jo|jobs.txt
glim /full jo|
EOF_CASES

# Where "=" does not break words, bash replaces the whole word: the offers carry the name.
got=$(complete_line "glim /format=g" $' \t\n')
[ "$got" = "/format=GIF" ] || { echo "FAIL: without '=' as a word break: '$got'"; failures=$((failures + 1)); }
got=$(complete_line "glim /file=shots/s" $' \t\n')
[ "$got" = "/file=shots/sub/" ] || { echo "FAIL: a folder without '=' as a word break: '$got'"; failures=$((failures + 1)); }

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "completion: every case passed"
