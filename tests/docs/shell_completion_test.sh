#!/usr/bin/env bash
# The zsh and fish completions of glim, loaded by the shells themselves: zsh's completion
# system from the folder (fpath, compinit) on a pseudo-terminal (zsh_complete.zsh), fish's
# `complete -C`. Each line below is completed in a folder of known files, and the offers are
# compared, as sets, with the expected ones.
#
#   shell_completion_test.sh COMPLETION_DIR   (holds _glim and glim.fish)
set -uo pipefail
dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files/shots/sub" "$work/files/my shots"
touch "$work/files/shots/a.png" "$work/files/jobs.txt"
failures=0

# line | offers of both shells, or zsh's | fish's where they differ (fish marks folders "/")
cases=$(
  cat <<'EOF_CASES'
glim /fo|/format=
glim /FORM|/format=
glim /Fu|/full
glim /w|/w= /wa /width= /win= /window= /workarea
glim /full /rl|/rle
glim /format=|/format=BMP /format=GIF /format=JPG /format=PNG /format=TIF
glim /format=p|/format=PNG
glim /FM=ti|/FM=TIF
glim /palette=win|/palette=WINHALFTONE /palette=WINOPTIMIZED /palette=WINSGRAYSCALE /palette=WINSYSTEM
glim /pt=o|/pt=OPTIMIZED
glim /dithering=s|/dithering=SIERRA /dithering=STEVENSONARCHE /dithering=STUCKI
glim /d=f|/d=FLOYDSTEINBERG
glim /bpp=1|/bpp=1 /bpp=15 /bpp=16
glim /colors=1|/colors=128 /colors=16
glim /quality=|
glim /win=Re|
glim /file=shots/|/file=shots/a.png /file=shots/sub|/file=shots/a.png /file=shots/sub/
glim /log=jo|/log=jobs.txt
glim jo|jobs.txt
glim /full jo|
EOF_CASES
)

# offers SHELL: the sorted offers for each line of $cases, one output line per case.
offers() {
  case $1 in
    zsh) cut -d'|' -f1 <<<"$cases" | (cd "$work/files" && zsh "$here/zsh_complete.zsh" "$dir" "$work/files") ;;
    fish)
      while IFS= read -r line; do
        (cd "$work/files" && fish -N -c "source '$dir/glim.fish'; complete -C '$line'") |
          cut -f1 | sort | paste -sd' '
      done < <(cut -d'|' -f1 <<<"$cases")
      ;;
  esac
}

for shell in zsh fish; do
  command -v "$shell" >/dev/null || { echo "FAIL: $shell is not installed"; failures=$((failures + 1)); continue; }
  mapfile -t got < <(offers "$shell")
  i=0
  while IFS='|' read -r line both fish_only; do
    expected=$both
    [ "$shell" = fish ] && [ -n "$fish_only" ] && expected=$fish_only
    expected=$(tr ' ' '\n' <<<"$expected" | sort | paste -sd' ')
    [ "${got[i]-}" = "$expected" ] ||
      { echo "FAIL: $shell: '$line' offers '${got[i]-}', expected '$expected'"; failures=$((failures + 1)); }
    i=$((i + 1))
  done <<<"$cases"
done

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "zsh and fish completions: every case passed"
