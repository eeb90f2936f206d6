#!/bin/sh
# check_release.sh: what a new user and a packager do, from a fresh clone of this checkout's
# HEAD: the README's quick start, its install step and its removal, a staged (DESTDIR)
# install, the Debian package through lintian, then the ZIPs of the Windows builds of this
# checkout (build-windows-x64 and -x86, which tests/windows/run.sh makes; only their
# `programs` target is built here), with their contents listed.
# The install step and dpkg -i run for real only as root on a machine without /opt/zeq and
# /etc/nls (a fresh CI machine), and are undone as the README says; elsewhere the install
# step runs under DESTDIR and dpkg is left out.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { printf '\n== %s\n' "$*"; }
fail() { echo "check_release: $*" >&2; exit 1; }

# readme_runs COMMAND: runs a command that the README shows as a code line, after the one
# run before it.
readme_line=0
readme_runs() {
  line=$(grep -nxF "    $1" "$repo/README.md" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "the README does not show: $1"
  [ "$line" -gt "$readme_line" ] || fail "the README shows this before the step before it: $1"
  readme_line=$line
  step "$1"
  sh -c "$1"
}

# french ROOT PROGRAM: the program's unknown-option message under LANG=fr, with the catalog
# looked up where it is by default (under ROOT when that is not empty).
french() {
  env ${1:+ROOTDIR=$1} LANG=fr "$2" -q 2>&1 | head -1
}
expect_french() {
  said=$(french "$1" "$2")
  [ "$said" = 'sort: Option inconnue "-q"' ] || fail "no French with LANG=fr: $said"
}

git clone -q "$repo" "$work/zeqsort"
cd "$work/zeqsort"

readme_runs "cmake --preset default && cmake --build --preset sort && ./build/sort/sort examples/fruits.txt"

root=""
if [ "$(id -u)" != 0 ] || [ -e /opt/zeq ] || [ -e /etc/nls ]; then
  root=$work/installed
  export DESTDIR=$root
  step "not root, or /opt/zeq or /etc/nls exists: the install step goes to DESTDIR=$root"
fi
readme_runs "cmake --build --preset programs && cmake --install build"
cat build/install_manifest.txt
expect_french "$root" "$root/opt/zeq/bin/sort"
readme_runs "xargs -d '\\n' rm -f -- < build/install_manifest.txt"
readme_runs "xargs -d '\\n' -n1 dirname < build/install_manifest.txt | sort -u | xargs rmdir -p --ignore-fail-on-non-empty"
for left in "$root/opt/zeq" "$root/etc/nls"; do
  [ ! -e "$left" ] || { find "$left"; fail "left after the removal: $left"; }
done
unset DESTDIR

step "DESTDIR=$work/stage cmake --install build"
DESTDIR=$work/stage cmake --install build >/dev/null
(cd "$work/stage" && find . ! -type d | sort)
expect_french "$work/stage" "$work/stage/opt/zeq/bin/sort"

step "cd build && cpack -G DEB"
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/zeqsort_*.deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
step "lintian $(basename "$deb")"
lintian "$deb" >"$work/lintian.txt" 2>&1 || true
cat "$work/lintian.txt"
! grep -E '^[EW]: ' "$work/lintian.txt" | grep -qv ' dir-or-file-in-opt ' ||
  fail "lintian reports more than the files under /opt"
grep -q ' dir-or-file-in-opt ' "$work/lintian.txt" || fail "lintian did not run"

if [ -z "$root" ]; then
  step "dpkg -i, dpkg -r zeqsort, dpkg -P zeqsort"
  dpkg -i "$deb" >/dev/null
  expect_french "" /opt/zeq/bin/sort
  dpkg -r zeqsort >/dev/null
  [ ! -e /opt/zeq ] || fail "/opt/zeq left after dpkg -r"
  [ -f /etc/nls/locale/fr_FR/zeq.cat ] || fail "dpkg -r removed the conffile"
  dpkg -P zeqsort >/dev/null
  [ ! -e /etc/nls/locale/fr_FR/zeq.cat ] || fail "dpkg -P left the conffile"
fi

# The Windows ZIPs, from the Windows builds of the checkout.
cd "$repo"
for preset in windows-x64 windows-x86; do
  step "cpack in build-$preset"
  cmake --preset $preset >/dev/null
  cmake --build --preset $preset --target programs >/dev/null
  (cd build-$preset && cpack -B "$work/$preset" >/dev/null)
  zip=$(ls "$work/$preset"/zeqsort-*.zip)
  echo "$(basename "$zip"):"
  cmake -E tar tf "$zip" | sort | tee "$work/$preset.list"
  top=$(basename "$zip" .zip)
  for file in bin/sort.exe bin/sndprobe.exe bin/gencat.exe README.md CHANGELOG.md LICENSE \
              man/sort.txt man/sndprobe.txt man/gencat.txt \
              etc/nls/locale/fr_FR/zeq.cat etc/nls/locale/fr/zeq.cat; do
    grep -qx "$top/$file" "$work/$preset.list" || fail "$top/$file is not in the ZIP"
  done
done
# The unzipped 64-bit sort finds its French catalog through ROOTDIR, as the README says.
if [ -x /usr/lib/wine/wine64 ]; then
  step "the unzipped sort.exe with ROOTDIR and LANG=fr, under wine64"
  (cd "$work/windows-x64" && cmake -E tar xf zeqsort-*-win64.zip)
  unzipped=$(ls -d "$work"/windows-x64/zeqsort-*-win64)
  said=$(cd "$unzipped" && WINEDEBUG=-all ROOTDIR="$unzipped" LANG=fr \
         /usr/lib/wine/wine64 bin/sort.exe -q 2>&1 | tr -d '\r' | grep '^sort: ' | head -1)
  echo "$said"
  [ "$said" = 'sort: Option inconnue "-q"' ] || fail "no French from the unzipped sort.exe"
fi
step "release checks passed"
