# Bash completion for vexref, vexreport and vexsample, installed once under each name so
# that bash-completion loads it for whichever is typed first. A unique prefix of a long
# option stands for it, as in the programs; after "--" every word is an argument.

# The option of the list that a word names, whole or by a unique prefix of a long one.
_vex_option() {
  local word=$1 option found=()
  shift
  for option; do [[ $option == "$word" ]] && { echo "$option"; return; }; done
  [[ $word == --?* ]] || return 0
  for option; do [[ $option == "$word"* ]] && found+=("$option"); done
  if (( ${#found[@]} == 1 )); then echo "${found[0]}"; fi
}

# Sets the replies to the words of $1 that start with the current word, or to its folder
# ("dirs") or file ("files") names.
_vex_reply() {
  case "$1" in
    dirs) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
    files) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
    *) mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur") ;;
  esac
}

# The completion of one program. $1 lists its options that take a value, $2 the others;
# _vex_value_$3 and _vex_argument_$3 give the replies for the value of an option and for
# the N-th argument (N from 1), with the words before the current one in "words".
_vex_complete() {
  local valued=($1) plain=($2) program=$3
  # The shell splits "--format=js" at the "=" (COMP_WORDBREAKS); the words are joined back.
  local words=() i join=0
  for ((i = 1; i <= COMP_CWORD; i++)); do
    if (( join )); then
      words[-1]+=${COMP_WORDS[i]}
      join=0
    elif [[ ${COMP_WORDS[i]} == "=" && ${#words[@]} -gt 0 && ${words[-1]} == --* && ${words[-1]} != *=* ]]; then
      words[-1]+="="
      join=1
    else
      words+=("${COMP_WORDS[i]}")
    fi
  done
  local cur=${words[-1]}
  unset 'words[-1]'

  local count=0 ended=0 option
  for ((i = 0; i < ${#words[@]}; i++)); do
    if (( ended )) || [[ ${words[i]} != -?* ]]; then
      (( ++count ))
    elif [[ ${words[i]} == -- ]]; then
      ended=1
    elif [[ ${words[i]} != *=* ]] && [[ -n $(_vex_option "${words[i]}" "${valued[@]}") ]]; then
      (( ++i ))  # the option's value
    fi
  done
  if (( ! ended && ${#words[@]} > 0 )) && [[ ${words[-1]} != *=* ]]; then
    option=$(_vex_option "${words[-1]}" "${valued[@]}")
    if [[ -n $option ]]; then
      "_vex_value_$program" "$option"
      return
    fi
  fi
  if (( ! ended )) && [[ $cur == --*=* ]]; then
    option=$(_vex_option "${cur%%=*}" "${valued[@]}")
    [[ $COMP_WORDBREAKS == *=* ]] || local prefix="${cur%%=*}="
    cur=${cur#*=}
    [[ -n $option ]] && "_vex_value_$program" "$option"
    [[ -n ${prefix-} ]] && COMPREPLY=("${COMPREPLY[@]/#/$prefix}")
    return
  fi
  if (( ! ended )) && [[ $cur == -* ]]; then
    _vex_reply "${valued[*]} ${plain[*]}"
    return
  fi
  "_vex_argument_$program" $((count + 1))
}

_vex_value_vexreport() {
  case "$1" in
    -C | --directory) _vex_reply dirs ;;
    --format) _vex_reply "text json html" ;;
  esac
}
_vex_argument_vexreport() {
  local format=text i option
  for ((i = 0; i < ${#words[@]}; i++)); do
    option=$(_vex_option "${words[i]%%=*}" --format)
    [[ -z $option ]] && continue
    if [[ ${words[i]} == *=* ]]; then format=${words[i]#*=}; else format=${words[i + 1]-}; fi
  done
  local categories="wrestlers moves managers dives teams stables"
  case "$1:$format" in
    1:html) _vex_reply all ;;
    1:json) _vex_reply "$categories all check" ;;
    1:*) _vex_reply "$categories check" ;;
    2:html) _vex_reply dirs ;;
    2:*) _vex_reply files ;;
  esac
}
_vexreport() {
  _vex_complete "-C --directory --format" "--quick --utf8 --lf --cp437 --help -h --version" vexreport
}

_vex_value_vexsample() {
  [[ $1 == --size ]] && _vex_reply "small large"
}
_vex_argument_vexsample() {
  (( $1 == 1 )) && _vex_reply dirs
}
_vexsample() {
  _vex_complete "--seed --size --wrestlers --moves --managers --dives --teams --stables" \
    "--edge-cases --force --help -h --version" vexsample
}

# vexref takes --help or --version alone; otherwise the first word is not looked at and
# the rest names the report folder.
_vex_value_vexref() { :; }
_vex_argument_vexref() {
  (( $1 > 1 )) && _vex_reply dirs
}
_vexref() {
  if (( COMP_CWORD == 1 )) && [[ ${COMP_WORDS[1]} == -* ]]; then
    local cur=${COMP_WORDS[1]}
    _vex_reply "--help -h --version"
    return
  fi
  _vex_complete "" "" vexref
}

complete -F _vexreport vexreport
complete -F _vexsample vexsample
complete -F _vexref vexref
