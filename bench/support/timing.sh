# Shared by the whole-process bench scripts: a scratch folder, a private X
# server, wall-clock timing and medians. Source it after setting `bench_name`,
# the script's name in its messages.

# Makes the scratch folder $work; it goes at exit, with the server that
# bench_start_xvfb started.
bench_make_work() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/glim-$bench_name-XXXXXX")
  xvfb_pid=""
  trap bench_cleanup EXIT
}

bench_cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}

# Starts Xvfb with one screen of $1 (WIDTHxHEIGHTxDEPTH) at a display number
# the server picks itself, and exports DISPLAY. -noreset keeps the root
# background after `display` exits. Exits 3 when the server does not start.
bench_start_xvfb() {
  local n
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 "$1" -noreset -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! read -r -t 30 -u "$displayfd" n; then
    echo "$bench_name: Xvfb did not start (log: $(cat "$work/xvfb.log"))" >&2
    exit 3
  fi
  exec {displayfd}<&-
  export DISPLAY=":$n"
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs one command, prints its wall time in ms; a failed run stops the script
# with its output.
bench_wall_ms() {
  local start end
  start=$EPOCHREALTIME
  if ! "$@" >"$work/run.log" 2>&1; then
    echo "$bench_name: '$*' failed: $(cat "$work/run.log")" >&2
    exit 5
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", (e - s) * 1000 }'
}
