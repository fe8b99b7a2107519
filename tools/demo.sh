#!/bin/bash
# make demo: the sample database in BUILD/demo (written once), then the program there,
# in this terminal, with the report directory "reports".
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
demo="$build/demo"
# vexsample writes data/vex.inf last: once it is there, the database is complete.
if [ ! -f "$demo/data/vex.inf" ]; then
  "$build/bin/vexsample" --size small "$demo"
fi
cd "$demo"
exec "$build/bin/vexref" X reports
