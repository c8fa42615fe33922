#!/usr/bin/env bash
# A test whose desktop or tool is missing skips, and fails instead, naming what is missing,
# where GLIM_REQUIRE_DESKTOPS=1 (as in CI). A PATH that lacks one program (a folder of links to
# all the others) stands in for a machine without it.
#   required_pieces_test.sh BUILD_DIR
set -uo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The program hidden | the test program (in the build) | its test | what the failure names.
cases=(
  'sway|tests/platform/wayland/glim_wayland_tests|SwayWindowsTest.FrameHoldsTheTitleBar|sway is not installed'
  'sway|tests/platform/wayland/glim_wayland_tests|WaylandProgramTest.JpegAndGifOfARectangle|sway is not installed'
  'gnome-shell|tests/platform/portal/desktops/glim_desktop_tests|DesktopPortalTest/GNOME.TheWholeScreenIsTheWindowsPattern|gnome-shell is not installed (for GNOME)'
  'kwin_wayland|tests/platform/portal/desktops/glim_desktop_tests|DesktopPortalTest/KDE.TheWholeScreenIsTheWindowsPattern|kwin_wayland is not installed (for KDE)'
  'pipewire|tests/platform/wayland/glim_wayland_tests|PortalStackTest.FullScreenIsTheWindowsPattern|pipewire is not installed'
  'Xvfb|tests/platform/x11/glim_x11_tests|LostDisplayTest.ServerKilledMidUseThenBackAgain|Xvfb is not installed'
)
for c in "${cases[@]}"; do
  IFS='|' read -r hidden program filter message <<<"$c"
  bin=$work/bin-$hidden
  if [ ! -d "$bin" ]; then
    mkdir "$bin"
    # The first of a name wins (ln refuses the later ones); /bin is /usr/bin on Debian.
    ln -s /usr/local/bin/* /usr/bin/* /bin/* "$bin/" 2>/dev/null
    rm -f "$bin/$hidden"
  fi
  out=$(PATH=$bin GLIM_REQUIRE_DESKTOPS= "$build/$program" --gtest_filter="$filter" 2>&1)
  status=$?
  if [ $status -ne 0 ] || ! grep -q '^\[  SKIPPED \]' <<<"$out" || ! grep -qF "$message" <<<"$out"; then
    fail "$filter without $hidden: status $status, not skipped for \"$message\":"$'\n'"$out"
  fi
  out=$(PATH=$bin GLIM_REQUIRE_DESKTOPS=1 "$build/$program" --gtest_filter="$filter" 2>&1)
  status=$?
  if [ $status -eq 0 ] || grep -q '^\[  SKIPPED \]' <<<"$out" ||
    ! grep -qF "$message (GLIM_REQUIRE_DESKTOPS=1: this run must have it)" <<<"$out"; then
    fail "$filter without $hidden, GLIM_REQUIRE_DESKTOPS=1: status $status, did not fail naming \"$message\":"$'\n'"$out"
  fi
done
echo "$((${#cases[@]} - failures)) passed, $failures failed"
[ $failures -eq 0 ]
