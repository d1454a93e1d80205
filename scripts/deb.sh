#!/bin/sh
# make deb: the Debian package in BUILD_DIR (build/deb), built as Debian
# builds its own: with the compiler and linker flags of dpkg-buildflags,
# every hardening feature on (fortify, stack protector, relro, bindnow).
# Usage: deb.sh [BUILD_DIR]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build/deb}
cmake=${CMAKE:-cmake}
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
# Given on every configure: CMake reads CFLAGS and the like from the
# environment only into a new build folder.
"$cmake" -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFDK_TESTS=OFF \
  -DFDK_WERROR="${WERROR:-OFF}" \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $cppflags" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
"$cmake" --build "$build" -j "${JOBS:-$(nproc)}"
cd "$build" && cpack -G DEB
