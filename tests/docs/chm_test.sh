#!/usr/bin/env bash
# glim.chm, read back with libchm-bin's tools: it holds the HTML manual byte for byte, its
# style sheet, and a table of contents with an entry for each heading of the manual.
#
#   chm_test.sh GLIM_CHM GLIM_HTML
set -uo pipefail
chm=$1
html=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing=$(enum_chmLib "$chm") || { echo "FAIL: enum_chmLib cannot read $chm"; exit 1; }
for file in /glim.html /glim.css /glim.hhc; do
  grep -qE "[[:space:]]$file\$" <<<"$listing" || fail "$chm lacks $file"
done
extract_chmLib "$chm" "$work" >/dev/null || fail "extract_chmLib failed on $chm"
cmp -s "$work/glim.html" "$html" || fail "glim.html in $chm differs from $html"
headings=$(grep -c '<h[12] id=' "$html")
entries=$(grep -c 'param name="Local" value="glim.html#' "$work/glim.hhc")
[ "$headings" -gt 10 ] || fail "only $headings headings in $html"
[ "$entries" -eq "$headings" ] || fail "$entries contents entries for $headings headings"
grep -q 'value="glim.html#extensions"' "$work/glim.hhc" || fail "no contents entry for Extensions"

[ $failures -eq 0 ] || exit 1
echo "$chm: the manual and $entries contents entries"
