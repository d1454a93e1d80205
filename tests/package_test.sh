#!/usr/bin/env bash
# The Debian package as `make deb` builds it, made here from this build
# folder's programs: what it holds and what it depends on.
# Usage: package_test.sh BUILD_DIR
set -u
build=$1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" >/dev/null; then
    [ -n "${CI:-}" ] && { echo "FAIL: $tool is needed on CI"; exit 1; }
    echo "$tool is not installed: skipped"
    exit 77
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
debs=("$tmp"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||')
has() { grep -qx -- "$1" <<<"$files"; }
under() { sed -n "s|^$1/\([^/][^/]*\)$|\1|p" <<<"$files" | sed "s|$2\$||"; }

programs=$(under usr/bin "")
for p in flikdeck fdk flikplay flikpic flikdeck-setup; do
  grep -qx "$p" <<<"$programs" || fail "usr/bin/$p is missing"
done
for p in $programs; do
  has "usr/share/man/man1/$p.1.gz" || fail "$p has no man page"
  has "usr/share/bash-completion/completions/$p" || fail "$p has no bash completion"
  case $p in *mksamples* | *probe* | *_tests | *_bench) fail "a build tool is packaged: $p" ;; esac
done
for page in $(under usr/share/man/man1 '\.1\.gz'); do
  grep -qx "$page" <<<"$programs" || fail "man page $page.1 for no program"
done
for c in $(under usr/share/bash-completion/completions ""); do
  grep -qx "$c" <<<"$programs" || fail "completion $c for no program"
done
# fdk's resident part, where fdk looks for it beside its own folder.
if [ -e "$build/fdk-resident" ]; then
  dpkg-deb -c "$deb" | grep -q '^-rwx.* \./usr/libexec/flikdeck/fdk-resident$' ||
    fail "usr/libexec/flikdeck/fdk-resident is missing or not executable"
fi
# The film module of flikplay --export, where flikplay looks for it.
if [ -e "$build/flikplay-video.so" ]; then
  grep -q '^usr/lib/\(.*/\)\?flikdeck/modules/flikplay-video.so$' <<<"$files" ||
    fail "flikdeck/modules/flikplay-video.so is missing from the library folder"
fi
for s in "$build"/samples/*; do
  has "usr/share/flikdeck/samples/$(basename "$s")" || fail "sample $(basename "$s") is missing"
done
[ -n "$(under usr/share/flikdeck/samples "")" ] || fail "no samples"

# Every shared library a program needs comes from a package that Depends names.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g')
dpkg-deb -x "$deb" "$tmp/root"
libs=()
for p in $programs; do
  exe=$tmp/root/usr/bin/$p
  readelf -S "$exe" | grep -q '\.symtab' && fail "$p is not stripped"
  libs+=($(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'))
done
for module in $(grep 'flikdeck/.*\.so$' <<<"$files"); do
  libs+=($(readelf -d "$tmp/root/$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'))
done
paths=$(ldconfig -p | awk 'NR == FNR {want[$1] = 1; next} ($1 in want) && !seen[$1]++ {print $NF}' \
  <(printf '%s\n' "${libs[@]}") -)
[ -n "$paths" ] || fail "no shared library found for the programs"
# One dpkg -S for all: it is slow to start.
while IFS= read -r owner; do
  pkg=${owner%%:*}
  grep -qx "$pkg" <<<"$names" || fail "the programs need ${owner#*: } from $pkg, which Depends lacks: $depends"
done < <(dpkg -S $paths 2>/dev/null)
grep -qx 'libncursesw6' <<<"$names" || fail "Depends lacks ncurses: $depends"
# SDL2 is loaded by its soname at the first sound or window, not linked.
readelf -d "$tmp/root/usr/bin/flikdeck" | grep -q 'libSDL2' && fail "flikdeck links SDL2"
if grep -q 'libSDL2-2.0.so.0' "$tmp/root/usr/bin/flikdeck"; then
  grep -qx 'libsdl2-2.0-0' <<<"$names" || fail "Depends lacks SDL2's runtime: $depends"
fi
# libchafa is loaded by its soname for the player's sixels, kitty graphics and ASCII.
readelf -d "$tmp/root/usr/bin/flikplay" | grep -q 'libchafa' && fail "flikplay links libchafa"
grep -q 'libchafa.so.0' "$tmp/root/usr/bin/flikplay" || fail "flikplay does not name libchafa.so.0"
grep -qx 'libchafa0' <<<"$names" || fail "Depends lacks libchafa's runtime: $depends"
# SQLite is linked in from its archive: no program maps the shared library.
for lib in "${libs[@]}"; do
  case $lib in libsqlite3.so*) fail "a program of the package links $lib" ;; esac
done
[ "$(dpkg-deb -f "$deb" Suggests)" = "dosbox" ] || fail "Suggests is not dosbox"
[ "$(dpkg-deb -f "$deb" Package)" = "flikdeck" ] || fail "the package is not named flikdeck"
exit $failed
