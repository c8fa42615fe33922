#!/usr/bin/env bash
# Time and peak memory of whole captures against the screen's size, for every
# format, glim beside the other tools of bench/compare_tools.sh:
#
#   BMP  glim /bpp=24          scrot (24-bit BMP)
#   JPEG glim /q=75            scrot -q 75
#   PNG  glim                  scrot
#   TIFF glim                  import -depth 8
#   GIF  glim                  import
#
# For each size the script starts its own virtual X server (Xvfb picks a free
# display through -displayfd) and shows a picture made of one corpus
# screenshot: tiles of 1920x1080, each mirrored differently from its
# neighbours (so no tile repeats within a compressor's reach of another), cut
# to the screen's size. A 1920x1080 screen shows the screenshot itself, a
# 7680x4320 one sixteen tiles of it: the same picture, more of it.
#
# Each of RUNS rounds runs glim and the other tool back to back, glim first in
# odd rounds and second in even ones. Wall time is measured around each
# process, peak memory is its maximum resident set (`/usr/bin/time -f %M`).
# The table gives the medians, ms per megapixel, the median of the paired
# time ratios, and the peak memory in MiB and bytes per screen pixel.
#
# The cost per megapixel is then compared between 1920x1080 and 7680x4320 in
# paired runs of glim alone: both screens are up at once and each of
# FLAT_RUNS rounds captures both, so that the machine's load hits both alike.
#
#   bench/scale.sh                                   # build/glim, all sizes
#   GLIM_BIN=build-x/glim SIZES="1920x1080 7680x4320" FORMATS=PNG bench/scale.sh
#   OUT=scale.md bench/scale.sh                      # the table also into a file
#   RUNS=7 RUNS_LARGE=3 FLAT_RUNS=11 bench/scale.sh   # the defaults
#   IMAGE=04-dark-terminals.png bench/scale.sh       # another corpus screenshot
#
# Targets: glim's ms per megapixel at 7680x4320 at most 1.3x that at
# 1920x1080, for every format; glim's peak memory on the 8192x8192 screen at
# most 2.5 x the 24-bit frame + 64 MiB (8.5 bytes per pixel).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
glim=${GLIM_BIN:-$root/build/glim}
corpus=${GLIM_CORPUS_DIR:-$root/bench/corpus}
image=${IMAGE:-02-desktop-wallpaper.png}
sizes=${SIZES:-1024x768 1920x1080 2560x1440 3840x2160 5120x2880 7680x4320 8192x8192}
formats=${FORMATS:-BMP JPEG PNG TIFF GIF}
# Rounds per size: RUNS up to 4 megapixels, RUNS_LARGE above (the other tools
# take many seconds a capture there).
runs_small=${RUNS:-7}
runs_large=${RUNS_LARGE:-3}
flat_runs=${FLAT_RUNS:-11}
out=${OUT:-}

if [ ! -x "$glim" ]; then
  echo "scale: no glim at $glim (build it, or set GLIM_BIN)" >&2
  exit 2
fi
for n in "$runs_small" "$runs_large"; do
  if ! [ "$n" -ge 1 ] 2>/dev/null; then
    echo "scale: RUNS and RUNS_LARGE must be whole numbers of at least 1, not '$n'" >&2
    exit 2
  fi
done
if ! [ "$flat_runs" -ge 0 ] 2>/dev/null; then
  echo "scale: FLAT_RUNS must be a whole number, not '$flat_runs'" >&2
  exit 2
fi
if [ ! -f "$corpus/$image" ]; then
  echo "scale: no picture $corpus/$image" >&2
  exit 2
fi

# The tools are benchmark-only packages (scripts/packages/bench.txt).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
command -v scrot >/dev/null || missing+=(scrot)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/glim-scale-XXXXXX")
xvfb_pids=()
stop_xvfbs() {
  local pid
  for pid in "${xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  xvfb_pids=()
}
cleanup() {
  stop_xvfbs
  rm -rf "$work"
}
trap cleanup EXIT

# Four tiles across, each row shifted by one: the screenshot, mirrored left
# to right, top to bottom, and both.
make_mosaic() {
  local src=$corpus/$image v="$work/v"
  convert "$src" "PNG24:${v}0.png"
  convert "$src" -flop "PNG24:${v}1.png"
  convert "$src" -flip "PNG24:${v}2.png"
  convert "$src" -flip -flop "PNG24:${v}3.png"
  convert \( "${v}0.png" "${v}1.png" "${v}2.png" "${v}3.png" +append \) \
    \( "${v}1.png" "${v}2.png" "${v}3.png" "${v}0.png" +append \) \
    \( "${v}2.png" "${v}3.png" "${v}0.png" "${v}1.png" +append \) \
    \( "${v}3.png" "${v}0.png" "${v}1.png" "${v}2.png" +append \) \
    -append "PNG24:$work/mosaic.png"
}

# Starts a server of the given size and makes it $DISPLAY.
start_xvfb() {
  local size=$1 n
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 "${size}x24" -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pids+=($!)
  if ! read -r -t 60 -u "$displayfd" n; then
    echo "scale: Xvfb did not start at $size (log: $(cat "$work/xvfb.log"))" >&2
    exit 3
  fi
  exec {displayfd}<&-
  export DISPLAY=":$n"
}

# The offset of a BMP file's pixel data (bfOffBits).
bmp_pixels_at() { od -An -tu4 -j10 -N4 "$1" | tr -d ' '; }

# The picture of the screen's size goes on the root window; a capture of it
# must give it back exactly. The check compares the pixel data of two 24-bit
# BMP files, as ImageMagick's own comparison runs out of its resource limits
# on the largest screens.
show_picture() {
  local size=$1
  convert -size "$size" "tile:$work/mosaic.png" "PNG24:$work/screen.png"
  display -window root "$work/screen.png" 2>/dev/null || true  # exits 1 even when it worked
  convert "$work/screen.png" -type TrueColor "BMP3:$work/expect.bmp"
  rm -f "$work/check.bmp"
  "$glim" /full /bpp=24 "/file=$work/check.bmp" >/dev/null 2>&1 || true
  if [ ! -s "$work/check.bmp" ] ||
    ! cmp -s <(tail -c +$(($(bmp_pixels_at "$work/expect.bmp") + 1)) "$work/expect.bmp") \
      <(tail -c +$(($(bmp_pixels_at "$work/check.bmp") + 1)) "$work/check.bmp"); then
    echo "scale: the $size screen does not show the picture" >&2
    exit 4
  fi
  rm -f "$work/check.bmp" "$work/expect.bmp"
}

# Per format: extension|glim's command line|the other tool's name|its command line
# ("OUT" stands for the output file).
pair_for() {
  case $1 in
    BMP) echo "bmp|$glim /full /bpp=24 /file=OUT|scrot|scrot -o OUT" ;;
    JPEG) echo "jpg|$glim /full /q=75 /file=OUT|scrot -q 75|scrot -o -q 75 OUT" ;;
    PNG) echo "png|$glim /full /file=OUT|scrot|scrot -o OUT" ;;
    TIFF) echo "tif|$glim /full /file=OUT|import -depth 8|import -window root -depth 8 OUT" ;;
    GIF) echo "gif|$glim /full /file=OUT|import|import -window root OUT" ;;
    *) echo "scale: unknown format $1" >&2; exit 2 ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs one command line; appends its wall time in ms to $2.ms and its peak
# resident set in KiB to $2.kb. A failed run of glim stops the script; one of
# the other tool (ImageMagick gives up on screens beyond its resource limits)
# returns 1 and leaves its reason in $2.failed.
run_one() {
  local out=$1 tag=$2 cmd=$3 start end ran=1
  rm -f "$out"
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086  # the command line is meant to split into words
  /usr/bin/time -f %M -o "$work/$tag.rss" ${cmd//OUT/$out} >"$work/run.log" 2>&1 || ran=0
  end=$EPOCHREALTIME
  if [ "$ran" = 0 ] || [ ! -s "$out" ]; then
    if [ "$tag" = other ]; then
      grep -v '^Command exited' "$work/run.log" | head -n1 | cut -d'`' -f1 >"$work/$tag.failed"
      return 1
    fi
    echo "scale: '$cmd' failed or wrote no file: $(cat "$work/run.log")" >&2
    exit 5
  fi
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }' >>"$work/$tag.ms"
  tail -n1 "$work/$tag.rss" >>"$work/$tag.kb"
}

emit() {
  echo "$*"
  if [ -n "$out" ]; then echo "$*" >>"$out"; fi
}

[ -z "$out" ] || : >"$out"
echo "load before: $(uptime)" >&2
make_mosaic

emit "| screen | MP | format | glim ms | glim ms/MP | glim peak MiB (B/px) | other tool | other ms | other ms/MP | other peak MiB (B/px) | glim/other |"
emit "|---|---|---|---|---|---|---|---|---|---|---|"
for size in $sizes; do
  w=${size%x*}
  h=${size#*x}
  pixels=$((w * h))
  mp=$(awk -v p="$pixels" 'BEGIN { printf "%.2f", p / 1e6 }')
  runs=$runs_small
  [ "$pixels" -le 4000000 ] || runs=$runs_large
  start_xvfb "$size"
  show_picture "$size"
  for format in $formats; do
    IFS='|' read -r ext glim_cmd other other_cmd <<<"$(pair_for "$format")"
    rm -f "$work"/glim.* "$work"/other.* "$work/ratio"
    for round in $(seq "$runs"); do
      # Once the other tool has failed, glim runs alone.
      if [ -e "$work/other.failed" ]; then
        run_one "$work/g.$ext" glim "$glim_cmd"
      elif ((round % 2)); then
        run_one "$work/g.$ext" glim "$glim_cmd"
        run_one "$work/o.$ext" other "$other_cmd" || true
      else
        run_one "$work/o.$ext" other "$other_cmd" || true
        run_one "$work/g.$ext" glim "$glim_cmd"
      fi
      if [ ! -e "$work/other.failed" ]; then
        paste <(tail -n1 "$work/glim.ms") <(tail -n1 "$work/other.ms") |
          awk '{ printf "%.4f\n", $1 / $2 }' >>"$work/ratio"
      fi
    done
    g=$(median <"$work/glim.ms")
    gk=$(median <"$work/glim.kb")
    echo "$size $format $(awk -v g="$g" -v p="$pixels" 'BEGIN { printf "%.3f", g / (p / 1e6) }')" >>"$work/per_mp"
    echo "$size $format $gk $pixels" >>"$work/peaks"
    if [ -e "$work/other.failed" ]; then
      other_cells="$other | failed: $(cat "$work/other.failed") | | |"
    else
      other_cells=$(awk -v o="$(median <"$work/other.ms")" -v ok="$(median <"$work/other.kb")" \
        -v r="$(median <"$work/ratio")" -v other="$other" -v mp="$mp" -v p="$pixels" 'BEGIN {
          printf "%s | %.1f | %.1f | %.0f (%.2f) | %.3f", other, o, o / mp, ok / 1024, ok * 1024 / p, r }')
    fi
    emit "$(awk -v s="$size" -v mp="$mp" -v f="$format" -v g="$g" -v gk="$gk" -v p="$pixels" \
      -v oc="$other_cells" 'BEGIN {
        printf "| %s | %s | %s | %.1f | %.1f | %.0f (%.2f) | %s |",
          s, mp, f, g, g / mp, gk / 1024, gk * 1024 / p, oc }')"
  done
  stop_xvfbs
done

touch "$work/per_mp" "$work/peaks"
emit ""
emit "glim's ms per megapixel, 7680x4320 over 1920x1080, from the table (target <= 1.3):"
for format in $formats; do
  a=$(awk -v f="$format" '$1 == "1920x1080" && $2 == f { print $3 }' "$work/per_mp")
  b=$(awk -v f="$format" '$1 == "7680x4320" && $2 == f { print $3 }' "$work/per_mp")
  if [ -n "$a" ] && [ -n "$b" ]; then
    emit "$(awk -v f="$format" -v a="$a" -v b="$b" 'BEGIN { printf "- %s: %.1f / %.1f ms/MP = %.2f", f, b, a, b / a }')"
  fi
done

# The same ratio from paired runs: both screens are up at once and each of
# FLAT_RUNS rounds captures both back to back (order alternating), so that a
# load change on the machine hits both sizes alike. 0 skips this part.
if [ "$flat_runs" -gt 0 ]; then
  start_xvfb 1920x1080
  show_picture 1920x1080
  small=$DISPLAY
  start_xvfb 7680x4320
  show_picture 7680x4320
  large=$DISPLAY
  emit ""
  emit "glim's ms per megapixel, 7680x4320 over 1920x1080, $flat_runs paired runs (target <= 1.3):"
  for format in $formats; do
    IFS='|' read -r ext glim_cmd _ _ <<<"$(pair_for "$format")"
    rm -f "$work"/small.* "$work"/large.* "$work/ratio"
    for round in $(seq "$flat_runs"); do
      if ((round % 2)); then
        DISPLAY=$small run_one "$work/s.$ext" small "$glim_cmd"
        DISPLAY=$large run_one "$work/l.$ext" large "$glim_cmd"
      else
        DISPLAY=$large run_one "$work/l.$ext" large "$glim_cmd"
        DISPLAY=$small run_one "$work/s.$ext" small "$glim_cmd"
      fi
      paste <(tail -n1 "$work/large.ms") <(tail -n1 "$work/small.ms") |
        awk '{ printf "%.4f\n", ($1 / (7680 * 4320)) / ($2 / (1920 * 1080)) }' >>"$work/ratio"
    done
    emit "$(awk -v f="$format" -v s="$(median <"$work/small.ms")" -v l="$(median <"$work/large.ms")" \
      -v r="$(median <"$work/ratio")" 'BEGIN {
        printf "- %s: %.1f ms/MP at 7680x4320, %.1f at 1920x1080: %.2f", f, l / 33.1776, s / 2.0736, r }')"
  done
  stop_xvfbs
fi
if grep -q '^8192x8192 ' "$work/peaks"; then
  emit ""
  emit "glim's peak memory on 8192x8192 (limit 2.5 x 3 B/px + 64 MiB = 8.50 B/px, 570 MB):"
  for format in $formats; do
    awk -v f="$format" '$1 == "8192x8192" && $2 == f {
      printf "- %s: %.0f MiB, %.2f B/px\n", f, $3 / 1024, $3 * 1024 / $4 }' "$work/peaks" |
      while IFS= read -r line; do emit "$line"; done
  done
fi
echo "load after: $(uptime)" >&2
