#!/usr/bin/env bash
# The package lists stay one list: the README's apt-get lines name what
# .ci/run installs on a fresh machine, and the line for `make demo` only
# packages of it.
# Usage: lists_test.sh SOURCE_DIR
set -u
src=$1
failed=0
ci=$(sed -n '/^for pkg in/,/; do$/p' "$src/.ci/run" | sed 's/for pkg in//; s/; do//; s/\\//' | tr -s ' \n' '\n' | grep . | sort -u)
# The README's apt-get lines, continuation lines joined.
lines=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$src/README.md" | grep 'apt-get install build-essential')
[ "$(wc -l <<<"$lines")" -eq 2 ] || { echo "FAIL: want two apt-get lines in README.md, got: $lines"; exit 1; }
demo=$(head -1 <<<"$lines" | sed 's/.*apt-get install//' | tr -s ' ' '\n' | grep . | sort -u)
all=$(tail -1 <<<"$lines" | sed 's/.*apt-get install//' | tr -s ' ' '\n' | grep . | sort -u)
if [ "$all" != "$ci" ]; then
  echo "FAIL: README's full apt-get line and .ci/run differ:"
  diff <(echo "$all") <(echo "$ci")
  failed=1
fi
extra=$(comm -23 <(echo "$demo") <(echo "$ci"))
[ -z "$extra" ] || { echo "FAIL: the make demo line names packages .ci/run lacks: $extra"; failed=1; }
# What the build itself finds with pkg-config must be on the make demo line.
for module in $(grep -o 'pkg_check_modules([A-Z0-9_]* [A-Z_ ]*[a-z][a-z0-9_.+-]*' "$src/CMakeLists.txt" | awk '{print $NF}'); do
  dev=$(dpkg -S "$(pkg-config --variable=pcfiledir "$module" 2>/dev/null)/$module.pc" 2>/dev/null | cut -d: -f1)
  [ -n "$dev" ] || continue
  grep -qx "$dev" <<<"$demo" || { echo "FAIL: the build uses $module from $dev, not on the make demo line"; failed=1; }
done
exit $failed
