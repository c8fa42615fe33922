#!/usr/bin/env bash
# shellcheck disable=SC2016 # the backquotes in the patterns are Markdown's, not the shell's
# The option names of the manual's option lists, of the README's option tables, of the usage
# that `glim --help` prints and of the bash, zsh and fish completions must be one and the same
# set; the GIF palette and dithering names of the manual and of the completions too. Then it
# checks that the comparison catches a name missing from any one of the six, and a name too
# many. zsh and fish run their own completion (zsh_complete.zsh, `complete -C`).
#
#   option_docs_test.sh SOURCE_DIR GLIM_PROGRAM
set -uo pipefail
src=$1
program=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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

# The zsh completion (the folder holding _glim) and the fish one (glim.fish): what they offer
# after "glim /", or after "glim OPTION=" for its values.
zsh_offers() { mkdir -p "$work/zsh-work" && zsh "$here/zsh_complete.zsh" "$1" "$work/zsh-work" <<<"glim $2" | tr ' ' '\n'; }
fish_offers() { fish -N -c "source '$1'; complete -C 'glim $2'" | cut -f1; }
# zsh starts slowly (compinit): its options are read once per completion folder.
zsh_options() {
  local cache
  cache=$work/zsh-options-$(cksum <<<"$1" | cut -d' ' -f1)
  [ -f "$cache" ] || zsh_offers "$1" / | option_names >"$cache"
  cat "$cache"
}
fish_options() { fish_offers "$1" / | option_names; }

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

# agree MANUAL README USAGE COMPLETION ZSH_DIR FISH_FILE: 0 when all six name the same options.
agree() {
  manual_options "$1" >"$work/manual.set"
  if [ ! -s "$work/manual.set" ]; then
    echo "no options found in the manual $1"
    return 1
  fi
  local status=0 name file
  for name in README usage completion zsh fish; do
    case $name in
      README) file=$2; readme_options "$file" ;;
      usage) file=$3; usage_options "$file" ;;
      completion) file=$4; completion_options "$file" ;;
      zsh) file=$5; zsh_options "$file" ;;
      fish) file=$6; fish_options "$file" ;;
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
zsh_dir=$src/scripts/completion
fish_file=$src/scripts/completion/glim.fish
for shell in zsh fish; do command -v $shell >/dev/null || fail "$shell is not installed"; done
"$program" --help >"$work/usage.txt" || fail "glim --help exited with status $?"

agree "$manual" "$readme" "$work/usage.txt" "$completion" "$zsh_dir" "$fish_file" ||
  fail "the manual, the README, the usage and the completions name different options"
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
  for shell in zsh fish; do
    case $shell in
      zsh) zsh_offers "$zsh_dir" "$option" ;;
      fish) fish_offers "$fish_file" "$option" ;;
    esac | sed "s|^$option||" | sort >"$work/$shell.values"
    cmp -s "$work/manual.values" "$work/$shell.values" ||
      fail "$option: the $shell completion offers $(paste -sd' ' "$work/$shell.values"), the manual lists $(paste -sd' ' "$work/manual.values")"
  done
done

# The comparison itself: each source in turn loses /rle, or the README gains /bogus.
cp "$manual" "$work/manual.md"
cp "$readme" "$work/README.md"
cp "$work/usage.txt" "$work/usage.in"
cp "$completion" "$work/completion"
mkdir -p "$work/zsh" "$work/zsh-less"
cp "$zsh_dir/_glim" "$work/zsh/"
cp "$fish_file" "$work/fish"
sed 's# /rle$##' "$zsh_dir/_glim" >"$work/zsh-less/_glim"
sed 's# /rle \\$# \\#' "$fish_file" >"$work/fish-less"
sed '/^`\/rle`$/d' "$manual" >"$work/manual-less.md"
sed '/^| `\/rle`/d' "$readme" >"$work/README-less.md"
sed '/^ *\/rle /d' "$work/usage.txt" >"$work/usage-less.txt"
sed 's# /rle$##; s# /rle # #' "$completion" >"$work/completion-less"
{ cat "$readme"; echo '| `/bogus` | — | — | — | not an option |'; } >"$work/README-more.md"
for case in manual-less.md:README.md:usage.in:completion:zsh:fish \
  manual.md:README-less.md:usage.in:completion:zsh:fish \
  manual.md:README.md:usage-less.txt:completion:zsh:fish \
  manual.md:README.md:usage.in:completion-less:zsh:fish \
  manual.md:README.md:usage.in:completion:zsh-less:fish \
  manual.md:README.md:usage.in:completion:zsh:fish-less \
  manual.md:README-more.md:usage.in:completion:zsh:fish; do
  IFS=: read -r m r u c z f <<<"$case"
  cmp -s "$work/$m" "$manual" && cmp -s "$work/$r" "$readme" && cmp -s "$work/$u" "$work/usage.txt" &&
    cmp -s "$work/$c" "$completion" && cmp -s "$work/$z/_glim" "$zsh_dir/_glim" &&
    cmp -s "$work/$f" "$fish_file" && fail "the case $case changed nothing"
  if agree "$work/$m" "$work/$r" "$work/$u" "$work/$c" "$work/$z" "$work/$f" >/dev/null; then
    fail "the comparison missed the difference of $case"
  fi
done

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the manual, the README, the usage and the completions agree on $count option names"
