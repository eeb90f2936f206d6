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
# One wine server for the whole run, in a prefix of the build's own (the test preset names
# it too): prepared once, then every test program starts against the running server and its
# services instead of booting them anew. Its folder is in the prefix (this wine keeps it in
# $TMPDIR), where tests/windows/wine64.sh finds it for the programs that run with a TMPDIR
# of their own. The trap stops it however the run ends.
export WINEPREFIX="$PWD/build-windows-x64/wineprefix"
mkdir -p "$WINEPREFIX/tmp"
server() { TMPDIR="$WINEPREFIX/tmp" "$@"; }
trap 'server /usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM  # through the EXIT trap
server /usr/lib/wine/wineserver -p || true  # one may run for this prefix already
server /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
status=0
# wine now and then ends a program early without a word (a test process, or a sort with
# status 1 and nothing on standard error), each time in another test that passed on every
# rerun: a test that fails is run once more. A fault of ours fails both times.
ctest --preset windows-x64 --repeat until-pass:2 || status=$?
echo "windows build and tests: $(( $(date +%s) - start )) s"
exit $status
