#!/bin/bash
# Runs every benchmark program in the given build folder; each prints
# "name: figure (goal)" lines beside its baseline.
set -uo pipefail
dir="$1"
status=0
for b in "$dir"/bench/*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" || status=1
done
exit $status
