#!/usr/bin/env bash
# Whole-process timing of glim's writers against the fastest other tool for
# each format, capturing the full screen of a virtual 1920x1080 X server that
# shows each corpus screenshot (bench/corpus):
#
#   PNG  glim                  scrot
#   JPEG glim /q=75            scrot -q 75
#   BMP  glim /bpp=24          scrot (24-bit BMP)
#   TIFF glim                  import -depth 8
#   GIF  glim                  import
#
# The runs are paired: each of RUNS rounds runs glim and the other tool back to
# back, glim first in odd rounds and second in even ones, so that a load change
# on the machine hits both sides of a pair alike. A pair's ratio is glim's wall
# time over the other's; the table gives the median of those ratios per image
# and format (and each side's median time), then the median over the images.
# PNG also gives both file sizes.
#
#   bench/compare_tools.sh              # build/glim, RUNS=11
#   GLIM_BIN=build-x/glim RUNS=21 FORMATS="PNG JPEG" IMAGES=01-docs-browser.png bench/compare_tools.sh
#
# Targets (median over the images): PNG at most 0.5x scrot, and every PNG file
# at least 10% smaller than scrot's; BMP at most 0.5x scrot; TIFF at most 0.3x
# `import -depth 8`; JPEG q75 at most 0.8x scrot.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=compare_tools
# shellcheck source=bench/support/timing.sh
. "$root/bench/support/timing.sh"
glim=${GLIM_BIN:-$root/build/glim}
corpus=${GLIM_CORPUS_DIR:-$root/bench/corpus}
runs=${RUNS:-11}
images=${IMAGES:-$(cd "$corpus" && ls ./*.png | sed 's|^\./||')}
formats=${FORMATS:-PNG JPEG BMP TIFF GIF}

if [ ! -x "$glim" ]; then
  echo "compare_tools: no glim at $glim (build it, or set GLIM_BIN)" >&2
  exit 2
fi
if ! [ "$runs" -ge 1 ] 2>/dev/null; then
  echo "compare_tools: RUNS must be a whole number of at least 1, not '$runs'" >&2
  exit 2
fi

# The tools are benchmark-only packages (scripts/packages/bench.txt).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
command -v scrot >/dev/null || missing+=(scrot)
command -v xdpyinfo >/dev/null || missing+=(x11-utils)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

bench_make_work

bench_start_xvfb 1920x1080x24

rm -f "$work/probe.png"
"$glim" /full "/file=$work/probe.png" >/dev/null 2>&1 || true
if [ ! -s "$work/probe.png" ]; then
  echo "compare_tools: '$glim /full /file=...' saved no screenshot on $DISPLAY" >&2
  exit 3
fi

# Per format: extension|glim's command line|the other tool's name|its command line
# ("OUT" stands for the output file).
pair_for() {
  case $1 in
    PNG) echo "png|$glim /full /file=OUT|scrot|scrot -o OUT" ;;
    JPEG) echo "jpg|$glim /full /q=75 /file=OUT|scrot -q 75|scrot -o -q 75 OUT" ;;
    BMP) echo "bmp|$glim /full /bpp=24 /file=OUT|scrot|scrot -o OUT" ;;
    TIFF) echo "tif|$glim /full /file=OUT|import -depth 8|import -window root -depth 8 OUT" ;;
    GIF) echo "gif|$glim /full /file=OUT|import|import -window root OUT" ;;
    *) echo "compare_tools: unknown format $1" >&2; exit 2 ;;
  esac
}

# Runs one command line ("OUT" stands for `out`), prints its wall time in ms;
# a failed run, or one that wrote no file, stops the script.
time_run() {
  local out=$1 cmd=$2 ms
  rm -f "$out"
  # shellcheck disable=SC2086  # the command line is meant to split into words
  ms=$(bench_wall_ms ${cmd//OUT/$out})
  if [ ! -s "$out" ]; then
    echo "compare_tools: '$cmd' wrote no file" >&2
    exit 5
  fi
  echo "$ms"
}

printf '%-22s %-5s %-16s %9s %9s %11s' image format "other tool" "glim ms" "other ms" "glim/other"
[[ " $formats " == *" PNG "* ]] && printf ' %10s %10s %8s' "glim B" "other B" "size"
echo
for image in $images; do
  display -window root "$corpus/$image" 2>/dev/null || true  # exits 1 even when it worked
  import -window root "$work/check.png"
  ae=$(compare -metric AE "$corpus/$image" "$work/check.png" null: 2>&1 || true)
  if [ "$ae" != "0" ]; then
    echo "compare_tools: the screen does not show $image (AE $ae)" >&2
    exit 4
  fi
  for format in $formats; do
    IFS='|' read -r ext glim_cmd other other_cmd <<<"$(pair_for "$format")"
    : >"$work/glim.ms"; : >"$work/other.ms"; : >"$work/ratio"
    for round in $(seq "$runs"); do
      if ((round % 2)); then
        g=$(time_run "$work/glim.$ext" "$glim_cmd")
        o=$(time_run "$work/other.$ext" "$other_cmd")
      else
        o=$(time_run "$work/other.$ext" "$other_cmd")
        g=$(time_run "$work/glim.$ext" "$glim_cmd")
      fi
      echo "$g" >>"$work/glim.ms"
      echo "$o" >>"$work/other.ms"
      awk -v g="$g" -v o="$o" 'BEGIN { printf "%.4f\n", g / o }' >>"$work/ratio"
    done
    ratio=$(median <"$work/ratio")
    echo "$ratio" >>"$work/summary.$format"
    printf '%-22s %-5s %-16s %9.1f %9.1f %11.3f' "${image%.png}" "$format" "$other" \
      "$(median <"$work/glim.ms")" "$(median <"$work/other.ms")" "$ratio"
    if [ "$format" = PNG ]; then
      gb=$(stat -c %s "$work/glim.png")
      ob=$(stat -c %s "$work/other.png")
      size=$(awk -v g="$gb" -v o="$ob" 'BEGIN { printf "%.3f", g / o }')
      echo "$size" >>"$work/sizes"
      printf ' %10s %10s %8s' "$gb" "$ob" "$size"
    fi
    echo
  done
done

echo
echo "Median over the images of the paired glim/other ratio ($runs runs a pair):"
for format in $formats; do
  IFS='|' read -r _ _ other _ <<<"$(pair_for "$format")"
  case $format in
    PNG) target="target <= 0.5" ;;
    BMP) target="target <= 0.5" ;;
    TIFF) target="target <= 0.3" ;;
    JPEG) target="target <= 0.8" ;;
    *) target="no target" ;;
  esac
  printf '  %-5s vs %-16s %6.3f  (%s)\n' "$format" "$other" "$(median <"$work/summary.$format")" "$target"
done
if [ -s "$work/sizes" ]; then
  printf '  PNG size glim/scrot: largest %s (target <= 0.9 on every image)\n' "$(sort -g "$work/sizes" | tail -n1)"
fi
