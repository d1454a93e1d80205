#!/usr/bin/env bash
# Every test of the build runs in the test environment: a state folder of
# the build's own, so that no test writes into the user's alias store or
# DOSBox log, and no window or sound device. ctest lists what it would run.
# Usage: environment_test.sh BUILD_DIR
set -u
build=$1
cd "$build" || exit 1
json=$(ctest --show-only=json-v1) || { echo "FAIL: ctest --show-only"; exit 1; }
total=$(ctest -N | sed -n 's/^Total Tests: //p')
want="XDG_STATE_HOME=$build/test-state SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy"
# One test is one object at the tests' level of the listing; its name and
# its environment's values are lines of their own.
sed -n '/^  "tests" :/,$p' <<<"$json" | awk -v want="$want" -v total="$total" '
  function check() {
    if (name == "") return
    n = split(want, w, " ")
    for (i = 1; i <= n; i++)
      if (!(w[i] in env)) { print "FAIL: " name " runs without " w[i]; bad = 1 }
  }
  /^    \{/ { check(); name = ""; delete env; tests++ }
  /^      "name" : "/ { name = $0; sub(/^      "name" : "/, "", name); sub(/",?$/, "", name) }
  /^            "[A-Z_]+=/ { v = $0; sub(/^ *"/, "", v); sub(/",?$/, "", v); env[v] = 1 }
  END {
    check()
    if (tests != total || tests < 2) { print "FAIL: read " tests " tests of " total; bad = 1 }
    exit bad
  }'
