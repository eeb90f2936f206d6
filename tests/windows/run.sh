#!/bin/sh
# Cross-builds the Windows programs (64-bit and 32-bit) and runs every test the 64-bit build
# has (the command-line cases, the Ctrl-C check and the unit tests that build for Windows)
# under wine64. Usage: tests/windows/run.sh (from anywhere).
set -eu
cd "$(dirname "$0")/../.."
export WINEDEBUG=-all
# No sound drivers: the runs must not depend on the host's sound setup (ALSA without a card
# prints its complaints on standard error). sndprobe then finds no wave device.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv,wineoss.drv=d"
start=$(date +%s)
for preset in windows-x64 windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2
done
# wine starts slowly the first time in a prefix: start it once before the tests.
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
status=0
ctest --preset windows-x64 || status=$?
echo "windows build and tests: $(( $(date +%s) - start )) s"
exit $status
