#!/usr/bin/env zsh
# What zsh's completion system offers at the end of each line read from standard input: the
# lines are typed into an interactive zsh (on a pseudo-terminal, zpty) whose fpath holds
# COMPLETION_DIR, and the offers are caught where the completion functions hand them to
# compadd. One output line per input line: the offers, sorted, space-separated.
#
#   zsh_complete.zsh COMPLETION_DIR WORK_DIR < lines
emulate -L zsh
zmodload zsh/zpty || exit 2
dir=$1 work=$2
offers=$work/zsh.offers
done_mark=$work/zsh.done

zpty -b complete zsh -f -i || exit 2
zpty -w complete "PS1=''; PS2=''; unsetopt beep; cd ${(q)work}"
# The completion system's own folders only: compinit reads every file of fpath, and the
# whole of it takes seconds on a busy machine.
zpty -w complete "fpath=(${(q)dir} \${(M)fpath:#*/Completion(|/Base|/Unix|/Zsh)})"
zpty -w complete "autoload -U compinit; compinit -u -D"
# compadd, as seen by the completion functions: the matches it would add (-O) are written out
# behind the prefixes taken off the word or given with them (IPREFIX, -p, -P); calls that only
# collect (-O, -A, -D) pass on.
zpty -w complete 'compadd() {
  if [[ ${(j: :)@} == *-[OAD]* ]]; then builtin compadd "$@"; return; fi
  local -a __hits __p __P
  builtin compadd -O __hits "$@"
  zparseopts -E p:=__p P:=__P
  (( $#__hits )) && print -rl -- "${IPREFIX}${__p[2]}${__P[2]}"${^__hits} >>'${(q)offers}'
  builtin compadd "$@"
}'
zpty -w complete 'offer-widget() { zle list-choices; : >'${(q)done_mark}'; }'
zpty -w complete 'zle -N offer-widget; bindkey "^T" offer-widget'
zpty -w complete ': ready'

while IFS= read -r line; do
  rm -f $offers $done_mark
  # The line, the widget (Ctrl-T), then Ctrl-U to clear it for the next one.
  zpty -w -n complete "$line"$'\x14'
  for i in {1..100}; do [[ -e $done_mark ]] && break; sleep 0.05; done
  [[ -e $done_mark ]] || { print -r -- "TIMEOUT"; continue; }
  zpty -w -n complete $'\x15'
  if [[ -s $offers ]]; then
    print -r -- ${(j: :)${(ou)${(f)"$(<$offers)"}}}
  else
    print
  fi
done
zpty -d complete
