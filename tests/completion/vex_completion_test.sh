#!/bin/bash
# The bash completion of the three programs, driven as bash drives it: COMP_WORDS split
# as the shell splits them ("=" a word of its own), COMP_CWORD the word under the cursor.
#   vex_completion_test.sh SCRIPT BIN   (BIN: the folder of the built programs)
set -uo pipefail
script=$1
bin=$(cd "$2" && pwd)
# shellcheck source=/dev/null
source "$script"
failures=0

# Completes the words given (the last one is the word under the cursor, "" for a new
# one) and compares the sorted replies with the expected words.
expect() {
  local expected=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "$1" 2>/dev/null | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  [[ -n $function ]] || { echo "FAIL: no completion for $1"; ((++failures)); return; }
  "$function"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | xargs)
  if [[ $got != "$expected" ]]; then
    echo "FAIL: [$*] gave [$got], expected [$expected]"
    ((++failures))
  fi
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" && mkdir game games && touch gamelog.txt

# The categories as vexreport's help lists them ("wrestlers, moves, ... or stables"),
# so that the completion is held to the program's one table of them.
categories=$("$bin/vexreport" --help | sed -n 's/^  CATEGORY  *//p' | sed 's/,//g; s/ or / /')
[[ -n $categories ]] || { echo "FAIL: no CATEGORY line in vexreport --help"; ((++failures)); }
sorted() { printf '%s\n' "$@" | LC_ALL=C sort | xargs; }

# Values, categories and names.
# shellcheck disable=SC2086  # the categories are words
expect "$(sorted check $categories)" vexreport -C game ""
expect "text" vexreport --format t
expect "html json text" vexreport --format = ""
expect "json" vexreport --format = j
expect "json" vexreport --form j              # a unique prefix stands for the option
expect "all" vexreport --format html ""
expect "game games" vexreport --format html all g
# shellcheck disable=SC2086
expect "$(sorted all check $categories)" vexreport --format json ""
expect "game gamelog.txt games" vexreport --quick wrestlers g
expect "game games" vexreport --directory = g
expect "game games" vexreport -C g
expect "" vexreport wrestlers out.txt ""     # nothing after OUTPUT is a name
expect "game gamelog.txt games" vexreport -- --quick g  # after "--" an argument
expect "large small" vexsample --size ""
expect "" vexsample --seed ""
expect "game games" vexsample --seed 3 --size small g
expect "--seed --size --stables" vexsample --s
expect "game games" vexsample --st 5 g          # "5" is the value of --stables, not DIR
expect "" vexsample game ""
expect "--help --version" vexref --
expect "" vexref X
expect "game games" vexref X g
expect "game games" vexref X My g            # the report folder may have blanks

# Without "=" among the word breaks, "--format=j" is one word and the replies keep its head.
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
expect "--format=json" vexreport --format=j
expect "dives" vexreport --format=json d

# Every long option a program's --help names is completed, or one it is a prefix of.
for program in vexreport vexsample vexref; do
  named=$("$bin/$program" --help | grep -o -- '--[a-z][a-z0-9-]*' | grep -vx -- '--option' | sort -u)
  COMP_WORDS=("$program" --)
  COMP_CWORD=1
  COMPREPLY=()
  "_$program"
  for option in $named; do
    # (the help's examples of shortened options, such as --qu, stand for a completed one)
    [[ " ${COMPREPLY[*]} " == *" $option"* ]] || { echo "FAIL: $program: $option not completed"; ((++failures)); }
  done
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "completion: all cases passed"
