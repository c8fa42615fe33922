#!/usr/bin/env bash
# scripts/check-layering passes on the sources and catches a wrong include planted in a
# scratch copy of them: one case per rule, each planted alone, each reported with its file
# and line.
#   layering_test.sh SOURCE_DIR
set -uo pipefail
src=$1
check=$src/scripts/check-layering
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

copy=$work/src
mkdir -p "$copy"
cp -r "$src/core" "$src/gif" "$src/capture" "$src/output" "$src/app" "$src/platform" "$copy/"

if ! out=$("$check" "$copy" 2>&1); then
  fail "the unchanged copy does not pass:"$'\n'"$out"
fi

# Folder (file: the first .cpp there, or FILE) | the planted line | what the report names.
cases=(
  'output|#include <xcb/xcb.h>|output/ includes the system header <xcb/xcb.h>'
  'core|#include <windows.h>|core/ includes the system header <windows.h>'
  'gif|  #  include <unistd.h>|gif/ includes the system header <unistd.h>'
  'app|#include <sys/stat.h>|app/ includes the system header <sys/stat.h>'
  'capture|#include <wayland-client.h>|capture/ includes the system header <wayland-client.h>'
  'platform/platform.h|#include <X11/Xlib.h>|platform/ includes the system header <X11/Xlib.h>'
  'core|#include "app/program.h"|core/ includes "app/program.h", which is not below it'
  'gif|#include "capture/capture_area.h"|gif/ includes "capture/capture_area.h", which is not below it'
  'capture|#include "output/save_image.h"|capture/ includes "output/save_image.h", which is not below it'
  'output|#include "app/log.h"|output/ includes "app/log.h", which is not below it'
  'capture|#include "platform/platform.h"|capture/ includes "platform/platform.h", which is not below it'
  'app|#include "platform/platform.h"|app/ includes "platform/platform.h", which is not below it'
  'app|#include "platform/x11/x11_desktop.h"|app/ includes "platform/x11/x11_desktop.h", which is not below it'
  'platform/x11|#include <windows.h>|platform/x11/ includes <windows.h>, a header of another platform'
  'platform/win32|#include <unistd.h>|platform/win32/ includes <unistd.h>, a header of another platform'
  'platform/wayland|#include <xcb/xcb.h>|platform/wayland/ includes <xcb/xcb.h>, a header of another platform'
  'platform/posix|#include <wayland-client.h>|platform/posix/ includes <wayland-client.h>, a header of another platform'
  'platform/portal|#include <X11/Xlib.h>|platform/portal/ includes <X11/Xlib.h>, a header of another platform'
  'platform/posix|#include "platform/x11/x11_connection.h"|platform/posix/ includes "platform/x11/x11_connection.h", which is not below it'
  'platform/x11|#include "platform/wayland/wayland_desktop.h"|platform/x11/ includes "platform/wayland/wayland_desktop.h", which is not below it'
  'platform/win32|#include "platform/posix/posix_desktop.h"|platform/win32/ includes "platform/posix/posix_desktop.h", which is not below it'
  'platform/x11|#include "output/png_writer.h"|platform/x11/ includes "output/png_writer.h", which is not below it'
  'platform/wayland|#include "app/program.h"|platform/wayland/ includes "app/program.h", which is not below it'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r where planted expected <<<"$entry"
  if [ -f "$copy/$where" ]; then
    target=$copy/$where
  else
    target=$(find "$copy/$where" -maxdepth 1 -name '*.cpp' | sort | head -1)
  fi
  [ -n "$target" ] || { fail "no file to plant into in $where"; continue; }
  cp "$target" "$work/saved"
  printf '%s\n' "$planted" >>"$target"
  line=$(wc -l <"$target")
  name=${target#"$copy"/}
  out=$("$check" "$copy" 2>/dev/null)
  status=$?
  if [ $status -ne 1 ]; then
    fail "'$planted' in $name: exit status $status, not 1:"$'\n'"$out"
  elif [[ $out != "$name:$line: $expected"* ]]; then
    fail "'$planted' in $name: the report does not say \"$name:$line: $expected\":"$'\n'"$out"
  elif [ "$(wc -l <<<"$out")" -ne 1 ]; then
    fail "'$planted' in $name: more than the one planted include reported:"$'\n'"$out"
  fi
  cp "$work/saved" "$target"
done

# The program's entry alone includes platform/platform.h: allowed in app/main.cpp.
if [ -f "$copy/app/main.cpp" ] && ! grep -q '"platform/platform.h"' "$copy/app/main.cpp"; then
  fail "app/main.cpp no longer includes platform/platform.h; the case above lost its contrast"
fi

# A backend folder the rules do not know is reported, not passed over.
mkdir "$copy/platform/cocoa"
printf '#include <Cocoa/Cocoa.h>\n' >"$copy/platform/cocoa/cocoa_desktop.cpp"
if out=$("$check" "$copy" 2>&1) || ! grep -q '^platform/cocoa: ' <<<"$out"; then
  fail "an unknown backend folder passed:"$'\n'"$out"
fi
rm -r "$copy/platform/cocoa"

if [ $failures -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "layering: the check passes on the sources and reports all ${#cases[@]} planted includes"
