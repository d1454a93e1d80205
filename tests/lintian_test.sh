#!/usr/bin/env bash
# The Debian package as `make deb` builds it (scripts/deb.sh: Debian's
# compiler and linker flags), checked by lintian: no error or warning that
# is not overridden, every override with its reason above it and used, none
# of the hardening and stripping tags, and the maintainer the one the
# copyright names.
# Usage: lintian_test.sh SOURCE_DIR BUILD_DIR
set -u
src=$1 build=$2
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
for tool in lintian dpkg-buildflags dpkg-deb cpack ninja; do
  if ! command -v "$tool" >/dev/null; then
    [ -n "${CI:-}" ] && { echo "FAIL: $tool is needed on CI"; exit 1; }
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

# A build folder of its own inside this one, kept between runs so that a
# second run builds only what changed.
out=$build/deb-lintian
mkdir -p "$out"
rm -f "$out"/*.deb
# fdk linked anew each time, so that the linker's word on it is in the log.
rm -f "$out/fdk"
werror=OFF
[ -n "${CI:-}" ] && werror=ON
if ! JOBS=${JOBS:-4} WERROR=$werror nice -n 10 "$src/scripts/deb.sh" "$out" >"$out/deb.log" 2>&1; then
  tail -50 "$out/deb.log"
  exit 1
fi
# A static program that asks glibc for user lookups or dlopen needs that very
# glibc at run time; the linker says so.
grep 'statically linked applications requires at runtime' "$out/deb.log" |
  while IFS= read -r line; do echo "FAIL: $line"; done | grep . && failed=1
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}

tags=$(lintian --info --display-info --pedantic --show-overrides --tag-display-limit 0 "$deb" 2>/dev/null |
  grep -E '^[EWIPXO]: ')
echo "$tags"
while IFS= read -r line; do
  case $line in
    E:* | W:*) fail "lintian: $line" ;;
    *hardening-* | *binary-has-unneeded-section* | *unused-override* | *mismatched-override*)
      case $line in O:*) ;; *) fail "lintian: $line" ;; esac ;;
  esac
done <<<"$tags"

# Every override has its reason: a comment right above it.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
overrides=$root/usr/share/lintian/overrides/flikdeck
if [ -f "$overrides" ]; then
  awk '/^[[:space:]]*#/ {reason = 1; next}
       /^[[:space:]]*$/ {reason = 0; next}
       !reason {print "FAIL: override without a reason above it: " $0; bad = 1}
       END {exit bad}' "$overrides" || failed=1
fi

maintainer=$(dpkg-deb -f "$deb" Maintainer)
contact=$(sed -n 's/^Upstream-Contact: //p' "$root/usr/share/doc/flikdeck/copyright")
[ -n "$maintainer" ] && [ "$maintainer" = "$contact" ] ||
  fail "the maintainer [$maintainer] is not the copyright's Upstream-Contact [$contact]"
exit $failed
