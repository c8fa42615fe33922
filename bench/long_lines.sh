#!/usr/bin/env bash
# Peak memory of one script line of SIZE megabytes (default 50), by what it
# holds, on a small virtual X server: a line's cost should stay a small
# multiple of its length.
#
#   name      /full /file="<SIZE MB of a>.png"   (the save fails: name too long)
#   name+log  the same with /log=l.txt           (the failure is logged too)
#   options   /full /file=x.png /o0=v /o1=v ...  (short options, SIZE MB of them)
#   slashes   /full /file=x.png //////...        (one option per byte)
#
# Printed: the peak resident set (/usr/bin/time's %M) and the wall time of
# each, with the load average measured under.
#
#   bench/long_lines.sh                       # build/glim, 50 MB
#   GLIM_BIN=build-x/glim SIZE=20 bench/long_lines.sh
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_name=long_lines
# shellcheck source=bench/support/timing.sh
. "$root/bench/support/timing.sh"
glim=${GLIM_BIN:-$root/build/glim}
size=${SIZE:-50}

if [ ! -x "$glim" ]; then
  echo "long_lines: no glim at $glim (build it, or set GLIM_BIN)" >&2
  exit 2
fi
for tool in Xvfb python3 /usr/bin/time; do
  if ! command -v "$tool" >/dev/null; then
    echo "long_lines: $tool is missing (packages xvfb, python3, time)" >&2
    exit 2
  fi
done

bench_make_work

bench_start_xvfb 64x48x24

python3 - "$work" "$size" <<'PY'
import sys
work, n = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
name = 'a' * n
open(work + '/name.txt', 'w').write('/full /file="' + name + '.png"\n')
open(work + '/name+log.txt', 'w').write('/full /log=l.txt /file="' + name + '.png"\n')
opts = ' '.join('/o%d=v' % i for i in range(n // 10))
open(work + '/options.txt', 'w').write('/full /file=x.png ' + opts + '\n')
open(work + '/slashes.txt', 'w').write('/full /file=x.png ' + '/' * n + '\n')
PY

echo "glim: $glim, lines of $size MB, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '| %-9s | %10s | %12s | %8s |\n' line "file MB" "peak RSS MB" "time s"
for kind in name name+log options slashes; do
  script="$work/$kind.txt"
  (cd "$work" && /usr/bin/time -f '%M %e' -o "$work/time.txt" "$glim" "$script" >/dev/null 2>&1) || true
  # time puts "Command exited with non-zero status N" first when glim fails
  # (the name lines are meant to fail): the figures are on the last line.
  read -r kb seconds < <(tail -n 1 "$work/time.txt")
  bytes=$(stat -c %s "$script")
  awk -v k="$kind" -v b="$bytes" -v m="$kb" -v t="$seconds" \
    'BEGIN { printf "| %-9s | %10.1f | %12.1f | %8s |\n", k, b / 1e6, m / 1024, t }'
  rm -f "$work/l.txt" "$work/x.png"
done
