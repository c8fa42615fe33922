#!/usr/bin/env bash
# Whole-process cost of a bare capture (`glim /full`: the screen is copied,
# nothing is saved) against the least any MIT-SHM capture can cost, the
# one-shot program bench/shm_floor.c (connect, one shared segment, one
# ShmGetImage of the root, exit), on a virtual 1920x1080 X server that shows a
# corpus screenshot.
#
# Each of RUNS rounds runs both programs back to back, glim first in odd rounds
# and second in even ones; a pair's ratio is glim's wall time over the floor's.
# Printed: each side's median time and the median of the paired ratios
# (target: at most 1.15), with the load average measured under.
#
#   bench/startup.sh                          # build/glim, RUNS=41
#   GLIM_BIN=build-x/glim RUNS=101 bench/startup.sh
#   GLIM_ARGS="/full /file=OUT.png" bench/startup.sh   # another command line
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=startup
# shellcheck source=bench/support/timing.sh
. "$root/bench/support/timing.sh"
glim=${GLIM_BIN:-$root/build/glim}
runs=${RUNS:-41}
size=${SCREEN:-1920x1080}
image=${IMAGE:-$root/bench/corpus/02-desktop-wallpaper.png}
read -r -a glim_args <<<"${GLIM_ARGS:-/full}"

if [ ! -x "$glim" ]; then
  echo "startup: no glim at $glim (build it, or set GLIM_BIN)" >&2
  exit 2
fi
if ! [ "$runs" -ge 1 ] 2>/dev/null; then
  echo "startup: RUNS must be a whole number of at least 1, not '$runs'" >&2
  exit 2
fi
for tool in Xvfb display cc pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    echo "startup: $tool is missing (packages xvfb, imagemagick, gcc, pkg-config)" >&2
    exit 2
  fi
done

bench_make_work

# shellcheck disable=SC2046  # pkg-config's words are meant to split
cc -O2 -o "$work/shm_floor" "$root/bench/shm_floor.c" $(pkg-config --cflags --libs xcb xcb-shm)

bench_start_xvfb "${size}x24"
display -window root "$image" 2>/dev/null || true  # exits 1 even when it worked



args=("${glim_args[@]//OUT/$work/out}")
# One unmeasured run of each warms the page cache.
bench_wall_ms "$glim" "${args[@]}" >/dev/null
bench_wall_ms "$work/shm_floor" >/dev/null
echo "load before: $(uptime)"
: >"$work/glim.ms"; : >"$work/floor.ms"; : >"$work/ratio"
for round in $(seq "$runs"); do
  if ((round % 2)); then
    g=$(bench_wall_ms "$glim" "${args[@]}")
    f=$(bench_wall_ms "$work/shm_floor")
  else
    f=$(bench_wall_ms "$work/shm_floor")
    g=$(bench_wall_ms "$glim" "${args[@]}")
  fi
  echo "$g" >>"$work/glim.ms"
  echo "$f" >>"$work/floor.ms"
  awk -v g="$g" -v f="$f" 'BEGIN { printf "%.4f\n", g / f }' >>"$work/ratio"
done
echo "load after:  $(uptime)"
printf '%s on %s, %s paired runs: glim %.2f ms, floor %.2f ms, glim/floor %.3f (target <= 1.15)\n' \
  "glim ${glim_args[*]}" "$size" "$runs" "$(median <"$work/glim.ms")" \
  "$(median <"$work/floor.ms")" "$(median <"$work/ratio")"
