#!/usr/bin/env bash
# The package lists stay one list: the README's first block installs what
# .ci/run installs on a fresh machine, in two apt-get lines: the first for
# `make demo` only packages of it, among them the -dev package of every
# library the programs link; the second the rest, for the tests.
# Usage: lists_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
failed=0
for tool in dpkg-query readelf pkg-config; do
  if ! command -v "$tool" >/dev/null; then
    [ -n "${CI:-}" ] && { echo "FAIL: $tool is needed on CI"; exit 1; }
    echo "$tool is not installed: skipped"
    exit 77
  fi
done
ci=$(sed -n '/^for pkg in/,/; do$/p' "$src/.ci/run" | sed 's/for pkg in//; s/; do//; s/\\//' | tr -s ' \n' '\n' | grep . | sort -u)
# The apt-get lines of the README's first block (the one before the first
# `make demo`), continuation lines joined.
lines=$(sed -e ':a' -e '/\\$/N; s/\\\n//; ta' "$src/README.md" | sed '/^ *make demo/q' | grep 'apt-get install')
[ "$(wc -l <<<"$lines")" -eq 2 ] || { echo "FAIL: want two apt-get lines in README.md's first block, got: $lines"; exit 1; }
grep -q '^ *make demo' "$src/README.md" || { echo "FAIL: README.md has no make demo line"; exit 1; }
demo=$(head -1 <<<"$lines" | sed 's/.*apt-get install//' | tr -s ' ' '\n' | grep . | sort -u)
all=$(sed 's/.*apt-get install//' <<<"$lines" | tr -s ' ' '\n' | grep . | sort -u)
if [ "$all" != "$ci" ]; then
  echo "FAIL: README's first block and .ci/run install different packages:"
  diff <(echo "$all") <(echo "$ci")
  failed=1
fi
extra=$(comm -23 <(echo "$demo") <(echo "$ci"))
[ -z "$extra" ] || { echo "FAIL: the make demo line names packages .ci/run lacks: $extra"; failed=1; }
# Every pkg-config module the build asks for comes from a package of the
# block; those it asks for outside the tests and benchmarks, on the make
# demo line.
modules=$(cat "$src/CMakeLists.txt" "$src"/src/*/CMakeLists.txt "$src/apps/CMakeLists.txt" | awk '
  /^[ \t]*if\(/ { depth++; if (!inner && $0 ~ /FDK_TESTS|FDK_BENCH/) inner = depth }
  /^[ \t]*endif\(/ { if (depth == inner) inner = 0; depth-- }
  /pkg_check_modules\(/ {
    sub(/.*pkg_check_modules\([^ ]+/, ""); sub(/\).*/, "")
    for (i = 1; i <= NF; i++)
      if ($i !~ /^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL|NO_CMAKE_PATH|NO_CMAKE_ENVIRONMENT_PATH)$/) {
        m = $i; sub(/[<>=].*/, "", m); print (inner ? "tests" : "build"), m
      }
  }')
# A package on a line brings the packages it depends on (libavcodec-dev
# brings libavutil-dev).
brought() { dpkg-query -W -f='${Depends}\n' $1 2>/dev/null | tr ',|' '\n\n' | sed 's/(.*)//; s/:.*//; s/[[:space:]]//g' | grep .; }
all=$(printf '%s\n' "$all" $(brought "$all") | sort -u)
demo_brought=$(printf '%s\n' "$demo" $(brought "$demo") | sort -u)
while read -r where module; do
  dev=$(dpkg -S "$(pkg-config --variable=pcfiledir "$module" 2>/dev/null)/$module.pc" 2>/dev/null | cut -d: -f1)
  if [ -z "$dev" ]; then
    echo "FAIL: no package holds the pkg-config module $module"
    failed=1
    continue
  fi
  grep -qx "$dev" <<<"$all" || { echo "FAIL: the build uses $module from $dev, not in the README's first block"; failed=1; }
  [ "$where" = tests ] || grep -qx "$dev" <<<"$demo_brought" ||
    { echo "FAIL: the build uses $module from $dev, not on the make demo line"; failed=1; }
done <<<"$modules"
# The libraries the built programs need (one program per completion file),
# found however CMake found them: the package with the library's link-time
# name (libfoo.so) must be on the make demo line. The toolchain's own come
# with build-essential.
libs=$(for c in "$src"/completion/*; do readelf -d "$build/$(basename "$c")"; done |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u |
  grep -Ev '^(libc|libm|libstdc\+\+|libgcc_s|libasan|libubsan|libpthread|libdl|librt|ld-linux.*)\.so')
for lib in $libs; do
  path=$(ldconfig -p | awk -v l="$lib" '$1 == l {print $NF; exit}')
  link=/usr/lib/$(basename "$(dirname "$path")")/${lib%.so*}.so
  dev=$(dpkg -S "$link" 2>/dev/null | cut -d: -f1)
  if [ -z "$dev" ]; then
    echo "FAIL: no package holds $link, the link-time name of $lib"
    failed=1
  elif ! grep -qx "$dev" <<<"$demo_brought"; then
    echo "FAIL: the programs link $lib, whose $dev is not on the make demo line"
    failed=1
  fi
done
exit $failed
