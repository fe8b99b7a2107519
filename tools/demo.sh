#!/bin/bash
# make demo: a sample database in build/demo, then the program in this terminal.
set -euo pipefail
build="$1"
demo="$build/demo"
if [ ! -f "$demo/data/vex.inf" ]; then
  "$build/bin/vexsample" --size small "$demo"
fi
cd "$demo"
exec "../bin/vexref" X reports
