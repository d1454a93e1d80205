#!/bin/sh
# make demo: a FlikDeck directory in build/demo with the sample animations and
# the stand-in player, and fdk running FDK.BAT there in this terminal.
set -eu
cd "$(dirname "$0")/.."
build=${FDK_BUILD:-build}
for p in fdk flikdeck flikdeck-setup flikplay flikpic; do
  if [ ! -x "$build/$p" ]; then
    echo "demo: $build/$p is missing; run make first" >&2
    exit 1
  fi
done
"$build/flikdeck-setup" "$build/demo" --samples
cd "$build/demo"
echo "Starting fdk in $(pwd): tag animations with Space, Enter plays them, Esc and Quit end."
sleep 1
exec ../fdk
