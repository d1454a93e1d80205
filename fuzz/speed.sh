#!/usr/bin/env bash
# Runs each fuzz harness alone on one worker for a while and prints the
# executions a second libFuzzer itself counted. Usage:
#   fuzz/speed.sh [BUILD_DIR] [SECONDS] [HARNESS...]
# BUILD_DIR defaults to build/fuzz (what `make fuzz` builds), SECONDS to 20.
# Each run starts from the harness's seeds in fuzz/seeds/ (when there are
# any) in a corpus folder of its own that it leaves behind, so that a run that
# is too slow can be looked at.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/fuzz}" && pwd)
secs=${2:-20}
shift $(( $# > 2 ? 2 : $# ))
if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=()
  for f in "$here"/*_fuzz.cpp; do harnesses+=("$(basename "$f" .cpp)"); done
fi
work=$build/speed
mkdir -p "$work"
printf '%-22s %10s %12s\n' harness exec/s executions
status=0
for h in "${harnesses[@]}"; do
  name=${h%_fuzz}
  corpus=$work/corpus-$name
  rm -rf "$corpus" && mkdir -p "$corpus"
  [ -d "$here/seeds/$name" ] && cp -r "$here/seeds/$name/." "$corpus/"
  dict=()
  [ -f "$here/$name.dict" ] && dict=(-dict="$here/$name.dict")
  log=$work/$name.log
  if ! "$build/$h" -max_total_time="$secs" -timeout=20 -print_final_stats=1 \
       -artifact_prefix="$work/" "${dict[@]}" "$corpus" >"$log" 2>&1; then
    echo "$h failed; see $log" >&2
    status=1
  fi
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-22s %10s %12s\n' "$h" "${rate:-?}" "${runs:-?}"
done
exit $status
