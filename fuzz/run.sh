#!/bin/bash
# Runs the fuzz targets of a fuzz build (cmake -DVEX_FUZZ=ON, see cmake/fuzz.cmake).
#
#   fuzz/run.sh BUILD SECONDS [TARGET...]
#
# Builds nothing. Each target (every BUILD/fuzz/fuzz_* by default) runs for SECONDS
# on its checked-in seeds (fuzz/corpus/TARGET) plus the inputs it found in earlier
# runs (BUILD/fuzz-work/TARGET/corpus), with a time limit per input (a hang is a
# finding) and a memory limit; the targets run side by side, FUZZ_JOBS at a time
# (default: the number of processors). Prints one line per target with its
# executions and coverage; on a finding it prints the end of the log and the
# saved input, and the script fails.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh BUILD SECONDS [TARGET...]" >&2
  exit 2
fi
build=$(cd "$1" 2>/dev/null && pwd) || { echo "fuzz/run.sh: no build folder $1" >&2; exit 2; }
seconds=$2
shift 2
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz/run.sh: SECONDS must be a whole number, not \"$seconds\"" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/fuzz_*; do
    [ -x "$bin" ] && targets+=("$(basename "$bin")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz/run.sh: no fuzz targets in $build/fuzz (configure with -DVEX_FUZZ=ON and build first)" >&2
  exit 2
fi

# Longest input per target: a database needs room for several records.
max_len() {
  case "$1" in
    fuzz_database) echo 65536 ;;
    fuzz_wrap_text|fuzz_dialog_definition) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

run_one() {
  local target=$1
  local bin="$build/fuzz/$target"
  local work="$build/fuzz-work/$target"
  if [ ! -x "$bin" ]; then
    echo "no such target: $bin" > "$work/log"
    return 1
  fi
  # Scratch files of the database target go to memory when it can (FUZZ_SCRATCH
  # names another place), in a folder of this run that goes when the run ends,
  # whatever way the target ended.
  local base="$work"
  if [ -n "${FUZZ_SCRATCH:-}" ]; then
    base=$FUZZ_SCRATCH
  elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
    base=/dev/shm
  fi
  mkdir -p "$work/corpus" "$base"
  local scratch
  scratch=$(mktemp -d "$base/vexfuzz-$target.XXXXXX") || return 1
  local args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=512
              -max_len="$(max_len "$target")" -print_final_stats=1 -artifact_prefix="$work/")
  [ -f "$here/dict/$target.dict" ] && args+=(-dict="$here/dict/$target.dict")
  local seeds=()
  [ -d "$here/corpus/$target" ] && seeds+=("$here/corpus/$target")
  # Run in the work folder, so nothing lands in the source tree.
  (cd "$work" && TMPDIR="$scratch" \
    ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    "$bin" "${args[@]}" "$work/corpus" "${seeds[@]}") > "$work/log" 2>&1
  local status=$?
  rm -rf "$scratch"
  return $status
}

# Runs one target and leaves its exit status beside its log.
run_and_record() {
  rm -f "$build/fuzz-work/$1/status"
  run_one "$1"
  echo $? > "$build/fuzz-work/$1/status"
}

jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 4)}
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  mkdir -p "$build/fuzz-work/$target"
  run_and_record "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  status=$(cat "$build/fuzz-work/$target/status" 2>/dev/null || echo 1)
  log="$build/fuzz-work/$target/log"
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" 2>/dev/null | tail -1 | awk '{print $2}')
  last=$(grep -E '^#[0-9]+' "$log" 2>/dev/null | tail -1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | awk '{print $2}')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | awk '{print $2}')
  corp=$(echo "$last" | grep -o 'corp: [0-9]*' | awk '{print $2}')
  if [ $status -eq 0 ]; then
    printf '%-24s ok      %10s runs  cov %-6s ft %-7s corpus %s\n' "$target" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}"
  else
    failed=1
    printf '%-24s FAILED  (status %d) after %s runs; log: %s\n' "$target" "$status" "${runs:-?}" "$log"
    tail -n 60 "$log" | sed 's/^/    /'
    grep -o 'Test unit written to .*' "$log" | sed 's/^Test unit written to /    saved input: /'
  fi
done
exit $failed
