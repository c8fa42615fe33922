#!/usr/bin/env bash
# Whole-process timing of glim against grim on the same headless sway output
# (1920x1080, pixman rendering), which shows each corpus screenshot
# (bench/corpus) in a test window:
#
#   PNG   glim                grim (PNG)
#   PPM   glim /bpp=24 (BMP)  grim -t ppm     (both uncompressed)
#   JPEG  glim /q=75          grim -t jpeg -q 75, when this grim has JPEG
#                             (Debian's has not: then glim alone, against grim's PPM)
#
# Runs are paired as in compare_tools.sh: each round runs both tools back to
# back, glim first in odd rounds; a pair's ratio is glim's wall time over
# grim's; the table gives the median ratio per image and format, then the
# median over the images. Before timing, glim's and grim's PNGs of the screen
# must decode to the same pixels, and both to the corpus image.
#
#   bench/wayland_vs_grim.sh                      # build-wl, RUNS=11
#   GLIM_BUILD=build RUNS=21 IMAGES=01-docs-browser.png bench/wayland_vs_grim.sh
#
# Target: PNG at most 0.6x grim's time with a smaller file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLIM_BUILD:-$root/build-wl}
glim=$build/glim
window=$build/tests/platform/wayland/glim_wayland_test_window
corpus=${GLIM_CORPUS_DIR:-$root/bench/corpus}
runs=${RUNS:-11}
images=${IMAGES:-$(cd "$corpus" && ls ./*.png | sed 's|^\./||')}

for f in "$glim" "$window"; do
  [ -x "$f" ] || { echo "wayland_vs_grim: no $f (build with tests, or set GLIM_BUILD)" >&2; exit 2; }
done
for tool in sway grim convert compare; do
  command -v "$tool" >/dev/null || { echo "wayland_vs_grim: $tool is missing (scripts/packages/bench.txt)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/glim-wl-bench-XXXXXX")
chmod 755 "$work"
mkdir "$work/run"
sway_pid="" window_pid=""
cleanup() {
  for pid in $window_pid $sway_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# sway refuses to run as root: then it runs as nobody, in a runtime folder of its own.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown nobody:nogroup "$work/run"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod 700 "$work/run"
cat >"$work/sway.conf" <<CONF
xwayland disable
default_border none
output HEADLESS-1 resolution 1920x1080 position 0 0
CONF
chmod 644 "$work/sway.conf"
env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/run" HOME="$work/run" WLR_BACKENDS=headless \
  WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  "${as_user[@]}" sway -c "$work/sway.conf" >"$work/sway.log" 2>&1 &
sway_pid=$!
for _ in $(seq 300); do
  socket=$(ls "$work/run" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -n1 || true)
  [ -n "$socket" ] && break
  sleep 0.05
done
[ -n "$socket" ] || { echo "wayland_vs_grim: sway did not start: $(cat "$work/sway.log")" >&2; exit 3; }
export WAYLAND_DISPLAY=$work/run/$socket
unset DISPLAY

have_grim_jpeg=0
grim -t jpeg "$work/probe.jpg" >/dev/null 2>&1 && have_grim_jpeg=1

pair_for() {  # ext|glim's command|other's name|other's ext|other's command
  case $1 in
    PNG) echo "png|$glim /full /file=OUT|grim|png|grim OUT" ;;
    PPM) echo "bmp|$glim /full /bpp=24 /file=OUT|grim -t ppm|ppm|grim -t ppm OUT" ;;
    JPEG)
      if [ "$have_grim_jpeg" = 1 ]; then echo "jpg|$glim /full /q=75 /file=OUT|grim -t jpeg|jpg|grim -t jpeg -q 75 OUT"
      else echo "jpg|$glim /full /q=75 /file=OUT|grim -t ppm (no JPEG)|ppm|grim -t ppm OUT"; fi ;;
  esac
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

time_run() {  # output file, command line (OUT stands for the file); prints ms
  local out=$1 cmd=$2 start end
  rm -f "$out"
  start=$EPOCHREALTIME
  ${cmd//OUT/$out} >"$work/run.log" 2>&1 || { echo "wayland_vs_grim: '$cmd' failed: $(cat "$work/run.log")" >&2; exit 5; }
  end=$EPOCHREALTIME
  [ -s "$out" ] || { echo "wayland_vs_grim: '$cmd' wrote no file" >&2; exit 5; }
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}

printf '%-22s %-5s %-22s %9s %9s %11s %10s %10s\n' image format other "glim ms" "other ms" "glim/other" "glim B" "other B"
for image in $images; do
  convert "$corpus/$image" -depth 8 "ppm:$work/picture.ppm"
  [ -n "$window_pid" ] && { kill "$window_pid"; wait "$window_pid" 2>/dev/null || true; }
  coproc WINDOW { exec "$window" bench 0 "$work/picture.ppm"; }
  window_pid=$WINDOW_PID
  while read -r -t 10 -u "${WINDOW[0]}" line; do [ "$line" = "ready 1920 1080" ] && break; done
  [ "${line:-}" = "ready 1920 1080" ] || { echo "wayland_vs_grim: the window did not show $image" >&2; exit 4; }
  "$glim" /full "/file=$work/same.png" && grim "$work/same-grim.png"
  for other in "$corpus/$image" "$work/same-grim.png"; do
    ae=$(compare -metric AE "$work/same.png" "$other" null: 2>&1 || true)
    [ "$ae" = "0" ] || { echo "wayland_vs_grim: glim's PNG differs from $other (AE $ae)" >&2; exit 4; }
  done
  for format in PNG PPM JPEG; do
    IFS='|' read -r ext glim_cmd other oext other_cmd <<<"$(pair_for "$format")"
    : >"$work/glim.ms"; : >"$work/other.ms"; : >"$work/ratio"
    for round in $(seq "$runs"); do
      if ((round % 2)); then
        g=$(time_run "$work/glim.$ext" "$glim_cmd"); o=$(time_run "$work/other.$oext" "$other_cmd")
      else
        o=$(time_run "$work/other.$oext" "$other_cmd"); g=$(time_run "$work/glim.$ext" "$glim_cmd")
      fi
      echo "$g" >>"$work/glim.ms"; echo "$o" >>"$work/other.ms"
      awk -v g="$g" -v o="$o" 'BEGIN { printf "%.4f\n", g / o }' >>"$work/ratio"
    done
    ratio=$(median <"$work/ratio")
    echo "$ratio" >>"$work/summary.$format"
    gb=$(stat -c %s "$work/glim.$ext"); ob=$(stat -c %s "$work/other.$oext")
    [ "$format" = PNG ] && awk -v g="$gb" -v o="$ob" 'BEGIN { printf "%.3f\n", g / o }' >>"$work/sizes"
    printf '%-22s %-5s %-22s %9.1f %9.1f %11.3f %10s %10s\n' "${image%.png}" "$format" "$other" \
      "$(median <"$work/glim.ms")" "$(median <"$work/other.ms")" "$ratio" "$gb" "$ob"
  done
done
echo
echo "Median over the images of the paired glim/grim ratio ($runs runs a pair):"
for format in PNG PPM JPEG; do
  printf '  %-5s %6.3f\n' "$format" "$(median <"$work/summary.$format")"
done
printf '  PNG size glim/grim: largest %s (target < 1 on every image; time target <= 0.6)\n' \
  "$(sort -g "$work/sizes" | tail -n1)"
