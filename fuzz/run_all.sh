#!/usr/bin/env bash
# Runs every fuzz harness at once for a long time, each in libFuzzer's fork
# mode on WORKERS processes, and sums up what each found. Usage:
#   fuzz/run_all.sh [BUILD_DIR] [SECONDS] [WORKERS] [HARNESS...]
# BUILD_DIR defaults to build/fuzz (what `make fuzz` builds), SECONDS to
# 1800, WORKERS to 1. Corpora grow in BUILD_DIR/corpus/NAME (seeded from
# fuzz/seeds/NAME), and are kept for the next run; whatever breaks lands in
# BUILD_DIR/found/NAME/ (crash-*, timeout-*, oom-*) and the run goes on.
# The summary gives each harness's executions, its average exec/s per
# worker, and what it found; the exit status is 1 when anything was found.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/fuzz}" && pwd)
secs=${2:-1800}
workers=${3:-1}
shift $(( $# > 3 ? 3 : $# ))
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for f in "$here"/*_fuzz.cpp; do harnesses+=("$(basename "$f" .cpp)"); done
fi

pids=()
for h in "${harnesses[@]}"; do
  name=${h%_fuzz}
  corpus=$build/corpus/$name
  found=$build/found/$name
  mkdir -p "$corpus" "$found"
  [ -d "$here/seeds/$name" ] && cp -rn "$here/seeds/$name/." "$corpus/"
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  # The harnesses change the working folder (the DOS machine keeps the
  # current directory there), so every path is absolute.
  "$build/$h" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$secs" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$found/" "${dict[@]}" "$corpus" >"$build/found/$name.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || true; done

printf '%-22s %12s %12s %8s %8s %8s\n' harness executions exec/s/worker crashes timeouts ooms
for h in "${harnesses[@]}"; do
  name=${h%_fuzz}
  log=$build/found/$name.log
  # Fork mode's status lines: "#RUNS: cov: ... exec/s N oom/timeout/crash: O/T/C time: ..."
  line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  runs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<<"$line")
  elapsed=$(sed -nE 's/.* time: ([0-9]+)s.*/\1/p' <<<"$line")
  rate=?
  if [ -n "$runs" ] && [ -n "$elapsed" ] && [ "$elapsed" -gt 0 ]; then
    rate=$(( runs / elapsed / workers ))
  fi
  crashes=$(find "$build/found/$name" -name 'crash-*' | wc -l)
  timeouts=$(find "$build/found/$name" -name 'timeout-*' | wc -l)
  ooms=$(find "$build/found/$name" -name 'oom-*' | wc -l)
  printf '%-22s %12s %12s %8s %8s %8s\n' "$h" "${runs:-?}" "$rate" "$crashes" "$timeouts" "$ooms"
  [ $(( crashes + timeouts + ooms )) -eq 0 ] || status=1
  [ -n "$runs" ] || status=1
done
exit $status
