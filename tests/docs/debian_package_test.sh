#!/usr/bin/env bash
# debian/control builds with the packages scripts/run installs: its Build-Depends are the
# build list (scripts/packages/build.txt) and debhelper-compat, build-essential aside (Debian
# never names it). The version of debian/changelog is the project's. Then it checks that the
# comparison catches a package missing from either side.
#
#   debian_package_test.sh SOURCE_DIR PROJECT_VERSION
set -uo pipefail
src=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The Build-Depends of a control file, one name per line, sorted: the field's lines up to the
# next field, the names without versions or architectures.
build_depends() {
  awk '/^Build-Depends:/{on = 1; sub(/^Build-Depends:/, ""); print; next}
       on && /^[^ \t]/{on = 0} on' "$1" | tr ',' '\n' | sed -E 's/[[(].*//; s/[[:space:]]//g' |
    grep -v '^$' | sort
}

# The names of a package list without build-essential, sorted.
build_list() { sed -e 's/#.*//' -e 's/[[:space:]]//g' "$1" | grep -v '^$' | grep -vx build-essential | sort; }

# agree CONTROL LIST: 0 when they name the same packages.
agree() {
  build_depends "$1" >"$work/control.all"
  grep -qx debhelper-compat "$work/control.all" || { echo "$1 does not build-depend on debhelper-compat"; return 1; }
  grep -vx debhelper-compat "$work/control.all" >"$work/control.set"
  build_list "$2" >"$work/list.set"
  cmp -s "$work/control.set" "$work/list.set" && return 0
  echo "Build-Depends of $1 and $2 differ ('<' only in debian/control, '>' only in the list):"
  diff "$work/control.set" "$work/list.set" | grep '^[<>]'
  return 1
}

control=$src/debian/control
list=$src/scripts/packages/build.txt
agree "$control" "$list" || fail "debian/control and the build list name different packages"
count=$(wc -l <"$work/list.set")
[ "$count" -ge 10 ] || fail "only $count build packages found"

changelog_version=$(sed -nE '1s/^glim \(([^)]*)\).*/\1/p' "$src/debian/changelog")
[ "$changelog_version" = "$version" ] ||
  fail "debian/changelog is at version '$changelog_version', the project at $version"

# The comparison itself: the control file loses libpng-dev, or the list gains a package.
sed '/^ *libpng-dev,$/d' "$control" >"$work/control-less"
{ cat "$list"; echo libbogus-dev; } >"$work/list-more"
cmp -s "$work/control-less" "$control" && fail "the control file without libpng-dev changed nothing"
agree "$work/control-less" "$list" >/dev/null && fail "the comparison missed libpng-dev missing from debian/control"
agree "$control" "$work/list-more" >/dev/null && fail "the comparison missed a package only in the list"

[ $failures -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "debian/control builds with the $count packages of the build list; version $version"
