#!/usr/bin/env bash
# shellcheck disable=SC2016 # the backquotes in the patterns are Markdown's, not the shell's
# The option names of the manual's option lists, of the README's option tables, of the usage
# that `glim --help` prints and of the bash completion must be one and the same set; the
# GIF palette and dithering names of the manual and of the completion too. Then it checks
# that the comparison catches a name missing from any one of the four, and a name too many.
#
#   option_docs_test.sh SOURCE_DIR GLIM_PROGRAM
set -uo pipefail
src=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Option names as written ("/full", "/?"), lower-cased, one per line, sorted.
option_names() { grep -o '/[A-Za-z?]*' | grep -v '^/$' | tr '[:upper:]' '[:lower:]' | sort -u; }

# The manual: the terms of the definition lists of its OPTIONS section (a term is the line
# before a ":   " definition); the code spans in them that begin with "/".
manual_options() {
  awk '/^# /{in_options = ($0 == "# OPTIONS")} in_options' "$1" |
    awk 'prev != "" && /^:/{print prev} {prev = $0}' | grep -o '`/[^`]*' | option_names
}

# The README: the first two cells of the table rows that begin with an option.
readme_options() {
  grep '^| `/' "$1" | awk -F'|' '{print $2 $3}' | option_names
}

# The usage: the lines that begin with an option, up to the blanks before the description.
usage_options() {
  grep -E '^ {1,4}/' "$1" | sed -E 's/^ +//; s/  .*//' | option_names
}

# The completion: what it offers for a bare "/".
completion_options() {
  bash -c 'source "$1"; COMP_LINE="glim /"; COMP_POINT=6; COMP_WORDS=(glim /); COMP_CWORD=1
           _glim; printf "%s\n" "${COMPREPLY[@]}"' _ "$1" | option_names
}

# The value names of one of the manual's value lists (its intro line begins with TITLE):
# the second code span of each term.
manual_values() {
  awk -v title="$2" 'index($0, title) == 1 {on = 1; next} on && /^[A-Z#]/ {on = 0} on' "$1" |
    awk 'prev != "" && /^:/{print prev} {prev = $0}' | awk -F'`' '{print $4}' | sort
}

completion_values() {
  bash -c 'source "$1"; COMP_LINE="glim $2"; COMP_POINT=${#COMP_LINE}
           COMP_WORDS=(glim "${2%=}" = ""); COMP_CWORD=3
           _glim; printf "%s\n" "${COMPREPLY[@]}"' _ "$1" "$2" | sort
}

# agree MANUAL README USAGE COMPLETION: 0 when all four name the same options.
agree() {
  manual_options "$1" >"$work/manual.set"
  if [ ! -s "$work/manual.set" ]; then
    echo "no options found in the manual $1"
    return 1
  fi
  local status=0 name file
  for name in README usage completion; do
    case $name in
      README) file=$2; readme_options "$file" ;;
      usage) file=$3; usage_options "$file" ;;
      completion) file=$4; completion_options "$file" ;;
    esac >"$work/$name.set"
    if ! cmp -s "$work/manual.set" "$work/$name.set"; then
      echo "the options of the $name differ from the manual's ('<' only in the manual, '>' only in the $name):"
      diff "$work/manual.set" "$work/$name.set" | grep '^[<>]'
      status=1
    fi
  done
  return $status
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

manual=$src/docs/manual/glim.md
readme=$src/README.md
completion=$src/scripts/completion/glim
"$program" --help >"$work/usage.txt" || fail "glim --help exited with status $?"

agree "$manual" "$readme" "$work/usage.txt" "$completion" ||
  fail "the manual, the README, the usage and the completion name different options"
count=$(wc -l <"$work/manual.set")
[ "$count" -ge 60 ] || fail "only $count option names found in the manual"

for list in "GIF palettes:/palette=" "Dithering methods:/dithering="; do
  title=${list%%:*}
  option=${list#*:}
  manual_values "$manual" "$title" >"$work/manual.values"
  completion_values "$completion" "$option" >"$work/completion.values"
  [ -s "$work/manual.values" ] || fail "no values found under '$title' in the manual"
  cmp -s "$work/manual.values" "$work/completion.values" ||
    fail "$option: the completion offers $(paste -sd' ' "$work/completion.values"), the manual lists $(paste -sd' ' "$work/manual.values")"
done

# The comparison itself: each source in turn loses /rle, or the README gains /bogus.
cp "$manual" "$work/manual.md"
cp "$readme" "$work/README.md"
cp "$work/usage.txt" "$work/usage.in"
cp "$completion" "$work/completion"
sed '/^`\/rle`$/d' "$manual" >"$work/manual-less.md"
sed '/^| `\/rle`/d' "$readme" >"$work/README-less.md"
sed '/^ *\/rle /d' "$work/usage.txt" >"$work/usage-less.txt"
sed 's# /rle$##; s# /rle # #' "$completion" >"$work/completion-less"
{ cat "$readme"; echo '| `/bogus` | — | — | — | not an option |'; } >"$work/README-more.md"
for case in manual-less.md:README.md:usage.in:completion \
  manual.md:README-less.md:usage.in:completion \
  manual.md:README.md:usage-less.txt:completion \
  manual.md:README.md:usage.in:completion-less \
  manual.md:README-more.md:usage.in:completion; do
  IFS=: read -r m r u c <<<"$case"
  cmp -s "$work/$m" "$manual" && cmp -s "$work/$r" "$readme" && cmp -s "$work/$u" "$work/usage.txt" &&
    cmp -s "$work/$c" "$completion" && fail "the case $case changed nothing"
  if agree "$work/$m" "$work/$r" "$work/$u" "$work/$c" >/dev/null; then
    fail "the comparison missed the difference of $case"
  fi
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the manual, the README, the usage and the completion agree on $count option names"
