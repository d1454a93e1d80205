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
# The setup's last line is the command that starts the deck again, quoted
# and with fdk's full path when fdk is not installed: it works as printed.
out=$("$build/flikdeck-setup" --samples "$build/demo")
printf '%s\n' "$out"
again=$(printf '%s\n' "$out" | tail -n 1)
cd "$build/demo"
echo "Starting fdk in $(pwd): tag animations with Space, Enter plays them, Esc and Quit end."
sleep 1
status=0
../fdk || status=$?
echo "To run the demo again from any folder: $again"
exit $status
