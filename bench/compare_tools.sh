#!/usr/bin/env bash
# Whole-process timing of glim's writers against scrot, maim and ImageMagick's
# import, capturing the full screen of a virtual X server that shows each corpus
# screenshot. Per image and format, every tool runs RUNS times, the tools taking
# turns; the table gives the median wall time of a run and the file size.
#
#   bench/compare_tools.sh              # build/glim, RUNS=11
#   GLIM_BIN=build-x/glim RUNS=21 FORMATS="PNG JPEG" IMAGES=01-docs-browser.png bench/compare_tools.sh
#
# Targets (medians): BMP at most 0.5x scrot's BMP; TIFF at most 0.3x
# `import -depth 8` TIFF; JPEG q75 at most 0.8x scrot's; PNG faster than maim's
# PNG with a smaller file. PNG against scrot's PNG is recorded too.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
glim=${GLIM_BIN:-$root/build/glim}
corpus=${GLIM_CORPUS_DIR:-$root/../shared/bench/corpus}
runs=${RUNS:-11}
images=${IMAGES:-$(cd "$corpus" && ls ./*.png | sed 's|^\./||')}
formats=${FORMATS:-BMP TIFF JPEG PNG GIF}

if [ ! -x "$glim" ]; then
  echo "compare_tools: no glim at $glim (build it, or set GLIM_BIN)" >&2
  exit 2
fi

# The tools are benchmark-only packages (scripts/packages.txt, benchmarks).
missing=()
command -v Xvfb >/dev/null || missing+=(xvfb)
command -v import >/dev/null || missing+=(imagemagick)
command -v scrot >/dev/null || missing+=(scrot)
command -v maim >/dev/null || missing+=(maim)
command -v xdpyinfo >/dev/null || missing+=(x11-utils)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/glim-compare-XXXXXX")
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display number of our own; -noreset keeps the root background after
# `display` exits.
for n in $(seq 140 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
Xvfb ":$n" -screen 0 1920x1080x24 -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=":$n"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

rm -f "$work/probe.png"
"$glim" /full "/file=$work/probe.png" >/dev/null 2>&1 || true
if [ ! -s "$work/probe.png" ]; then
  echo "compare_tools: '$glim /full /file=...' saved no screenshot on $DISPLAY" >&2
  exit 3
fi

# name|extension|command line ("OUT" stands for the output file)
tools_for() {
  case $1 in
    BMP) printf '%s\n' "glim|bmp|$glim /full /file=OUT" "scrot|bmp|scrot -o OUT" \
           "maim|bmp|maim -f bmp OUT" "import|bmp|import -window root OUT" ;;
    TIFF) printf '%s\n' "glim|tif|$glim /full /file=OUT" "scrot|tif|scrot -o OUT" \
            "import -depth 8|tif|import -window root -depth 8 OUT" ;;
    JPEG) printf '%s\n' "glim q75|jpg|$glim /full /q=75 /file=OUT" \
            "scrot -q 75|jpg|scrot -o -q 75 OUT" "import -quality 75|jpg|import -window root -quality 75 OUT" ;;
    PNG) printf '%s\n' "glim|png|$glim /full /file=OUT" "scrot|png|scrot -o OUT" "maim|png|maim OUT" \
           "import|png|import -window root OUT" ;;
    GIF) printf '%s\n' "glim|gif|$glim /full /file=OUT" "import|gif|import -window root OUT" ;;
  esac
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-26s %-5s %-20s %10s %12s %9s\n' image format tool "median ms" bytes "x glim"
summary=()
for image in $images; do
  display -window root "$corpus/$image" 2>/dev/null || true  # exits 1 even when it worked
  import -window root "$work/check.png"
  ae=$(compare -metric AE "$corpus/$image" "$work/check.png" null: 2>&1 || true)
  if [ "$ae" != "0" ]; then
    echo "compare_tools: the screen does not show $image (AE $ae)" >&2
    exit 4
  fi
  for format in $formats; do
    mapfile -t tools < <(tools_for "$format")
    for i in "${!tools[@]}"; do : >"$work/times.$i"; done
    for _ in $(seq "$runs"); do
      for i in "${!tools[@]}"; do
        IFS='|' read -r _ ext cmd <<<"${tools[$i]}"
        out="$work/out.$i.$ext"
        rm -f "$out"
        start=$EPOCHREALTIME
        ${cmd//OUT/$out} >/dev/null 2>&1 || true
        end=$EPOCHREALTIME
        echo "$start $end" | awk '{ printf "%.3f\n", ($2 - $1) * 1000 }' >>"$work/times.$i"
      done
    done
    glim_ms=""
    declare -A ms=() size=()
    for i in "${!tools[@]}"; do
      IFS='|' read -r name ext _ <<<"${tools[$i]}"
      ms[$name]=$(median <"$work/times.$i")
      size[$name]=$(stat -c %s "$work/out.$i.$ext" 2>/dev/null || echo 0)
      [ -n "$glim_ms" ] || glim_ms=${ms[$name]}
      ratio=$(awk -v a="${ms[$name]}" -v g="$glim_ms" 'BEGIN { printf "%.2f", a / g }')
      printf '%-26s %-5s %-20s %10.1f %12s %9s\n' "${image%.png}" "$format" "$name" "${ms[$name]}" "${size[$name]}" "$ratio"
    done
    ratio_of() { awk -v g="$1" -v o="$2" 'BEGIN { printf "%.2f", g / o }'; }
    case $format in
      BMP) summary+=("${image%.png} BMP: glim/scrot = $(ratio_of "$glim_ms" "${ms[scrot]}") (target <= 0.5)") ;;
      TIFF) summary+=("${image%.png} TIFF: glim/import -depth 8 = $(ratio_of "$glim_ms" "${ms[import -depth 8]}") (target <= 0.3)") ;;
      JPEG) summary+=("${image%.png} JPEG: glim/scrot = $(ratio_of "$glim_ms" "${ms[scrot -q 75]}") (target <= 0.8)") ;;
      PNG) summary+=("${image%.png} PNG: glim/maim time $(ratio_of "$glim_ms" "${ms[maim]}") (target < 1), size ${size[glim]} vs ${size[maim]}; glim/scrot time $(ratio_of "$glim_ms" "${ms[scrot]}"), size vs ${size[scrot]}") ;;
    esac
    unset ms size
  done
done
echo
printf '%s\n' "${summary[@]}"
