#!/usr/bin/env bash
# The rendered man page: man formats it at 80 columns without a warning (of man, groff or
# tbl), whatis finds its name line, it has the sections a user looks for, and every option
# term in it is followed directly by its text (no stray blank line between them).
#
#   man_page_test.sh PAGE
set -uo pipefail
page=$1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ -s "$page" ] || { echo "FAIL: no man page at $page"; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$out")
[ -z "$warnings" ] || fail "man --warnings reports: $warnings"

whatis=$(lexgrog "$page" 2>&1)
case $whatis in
  *'"glim - take screenshots from the command line"'*) ;;
  *) fail "lexgrog does not read the name line: $whatis" ;;
esac

for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'SCRIPT FILES' 'PATHS AND QUOTING' 'THE LOG' \
  'EXIT STATUS' ENVIRONMENT FILES EXAMPLES LICENCES; do
  grep -qx "$section" "$out" || fail "no section $section"
done
grep -qx '   Extensions' "$out" || fail "no subsection Extensions"

# In the OPTIONS section, a term on a line of its own ("       /full, /fs"; a short term such
# as "/date" shares its line with the text) and the first line of its text.
awk '/^[A-Z]/ {in_options = ($0 == "OPTIONS")}
     in_options && /^       \/[^ ]/ && !/^       [^ ].*  / {term = $0; next}
     term != "" && /^$/ {print "blank line after the term:" term}
     {term = ""}' "$out" >"$out.terms"
[ -s "$out.terms" ] && fail "$(cat "$out.terms")"
rm -f "$out.terms"
[ "$(grep -c '^       /[a-z?]' "$out")" -ge 30 ] || fail "fewer than 30 option terms in the page"

[ $failures -eq 0 ] || exit 1
echo "man page $page: no warnings, all sections"
