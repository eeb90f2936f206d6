#!/bin/sh
# check_release.sh: what a new user and a packager do, from a fresh clone of this checkout's
# HEAD: the README's quick start, its install step and its removal, a staged (DESTDIR)
# install, the Debian package through lintian, then the ZIPs of the Windows builds of this
# checkout (build-windows-x64 and -x86, which tests/windows/run.sh makes; only their
# `programs` target is built here), with their contents listed and their manual pages
# checked. The README's apt lines are not run: the packages they name must be installed.
# The install step and dpkg -i run for real only as root on a machine without /opt/zeq and
# /etc/nls (a fresh CI machine), and are undone as the README says; elsewhere the install
# step runs under DESTDIR and dpkg is left out.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
step() { printf '\n== %s\n' "$*"; }
fail() { echo "check_release: $*" >&2; exit 1; }

# readme_shows COMMAND: the README shows COMMAND as a code line, after the one run before it.
readme_line=0
readme_shows() {
  line=$(grep -nxF "    $1" "$repo/README.md" | head -1 | cut -d: -f1)
  [ -n "$line" ] || fail "the README does not show: $1"
  [ "$line" -gt "$readme_line" ] || fail "the README shows this before the step before it: $1"
  readme_line=$line
  step "$1"
}
# readme_runs COMMAND: runs a command that the README shows, after the one run before it.
readme_runs() {
  readme_shows "$1"
  sh -c "$1"
}
# readme_installed COMMAND: the README shows COMMAND, an apt line, and the packages it
# installs are installed.
readme_installed() {
  readme_shows "$1"
  for package in ${1##*apt-get install -y }; do
    dpkg -s "$package" >/dev/null 2>&1 || fail "$package is not installed"
  done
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

readme_installed "apt-get update && apt-get install -y g++ cmake ninja-build libgtest-dev sox groff-base dpkg-dev file"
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
# The removal as a user runs it who put /opt/zeq/bin first on PATH, in a shell that has run
# (and so remembers) that sort. The manifest does not name DESTDIR: under it, so do the lines.
remove_files="xargs -d '\\n' rm -f -- < build/install_manifest.txt"
remove_folders="find /opt/zeq /etc/nls -depth -type d -empty -delete"
readme_shows "$remove_files"
readme_shows "$remove_folders"
if [ -n "$root" ]; then
  sed -i "s|^|$root|" build/install_manifest.txt
  remove_folders=$(printf '%s\n' "$remove_folders" | sed "s| /| $root/|g")
fi
PATH="$root/opt/zeq/bin:$PATH" bash -c '
  hash sort && [ "$(hash -t sort)" = "$1/opt/zeq/bin/sort" ] || exit 1
  eval "$2" && eval "$3"' sh "$root" "$remove_files" "$remove_folders" || fail "the removal failed"
for left in "$root/opt/zeq" "$root/etc/nls"; do
  [ ! -e "$left" ] || { find "$left"; fail "left after the removal: $left"; }
done
[ -d "$root/opt" ] && [ -d "$root/etc" ] || fail "the removal took /opt or /etc"
unset DESTDIR

step "DESTDIR=$work/stage cmake --install build"
DESTDIR=$work/stage cmake --install build >/dev/null
(cd "$work/stage" && find . ! -type d | sort)
expect_french "$work/stage" "$work/stage/opt/zeq/bin/sort"

readme_runs "(cd build && cpack -G DEB)"
deb=$(ls build/zeqsort_*.deb)
dpkg-deb -I "$deb"
dpkg-deb -c "$deb"
if [ -z "$root" ]; then
  readme_runs "dpkg -i build/zeqsort_*.deb"
  expect_french "" /opt/zeq/bin/sort
  step "dpkg -r zeqsort, dpkg -P zeqsort"
  dpkg -r zeqsort >/dev/null
  [ ! -e /opt/zeq ] || fail "/opt/zeq left after dpkg -r"
  [ -f /etc/nls/locale/fr_FR/zeq.cat ] || fail "dpkg -r removed the conffile"
  dpkg -P zeqsort >"$work/purge.txt" 2>&1
  cat "$work/purge.txt"
  ! grep -i warning "$work/purge.txt" || fail "dpkg -P warns"
  [ -d /opt ] || fail "dpkg -P removed /opt"
  [ ! -e /etc/nls/locale/fr_FR/zeq.cat ] || fail "dpkg -P left the conffile"
else
  readme_shows "dpkg -i build/zeqsort_*.deb"
  echo "(not run)"
fi

# lintian with the package's override: status 0, no error or warning; without it, only the
# files under /opt and /opt itself left out of the package.
readme_installed "apt-get install -y lintian"
readme_shows "lintian build/zeqsort_*.deb"
lintian build/zeqsort_*.deb >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian failed"; }
cat "$work/lintian.txt"
! grep -E '^[EW]: ' "$work/lintian.txt" || fail "lintian reports errors or warnings"
step "lintian --no-override build/zeqsort_*.deb"
lintian --no-override build/zeqsort_*.deb >"$work/lintian.txt" 2>&1 || true
! grep -E '^[EW]: ' "$work/lintian.txt" |
  grep -v -e ' dir-or-file-in-opt ' -e ' missing-intermediate-directory \[opt/\]$' ||
  fail "lintian reports more than the files under /opt"
grep -q ' dir-or-file-in-opt ' "$work/lintian.txt" || fail "lintian did not run"

# The Windows ZIPs, from the Windows builds of the checkout.
readme_installed "apt-get install -y g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix"
readme_shows "cmake --preset windows-x64 && cmake --build --preset windows-x64 --target programs"
readme_shows "(cd build-windows-x64 && cpack)"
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
  (cd "$work/$preset" && cmake -E tar xf "$(basename "$zip")")
  for page in sort sndprobe gencat; do
    sh man/check_text.sh man/$page.1 "$work/$preset/$top/man/$page.txt" ||
      fail "$top/man/$page.txt loses characters"
  done
done
# The unzipped 64-bit sort finds its French catalog through ROOTDIR, as the README says.
if [ -x /usr/lib/wine/wine64 ]; then
  step "the unzipped sort.exe with ROOTDIR and LANG=fr, under wine64"
  unzipped=$(ls -d "$work"/windows-x64/zeqsort-*-win64)
  said=$(cd "$unzipped" && WINEDEBUG=-all ROOTDIR="$unzipped" LANG=fr \
         /usr/lib/wine/wine64 bin/sort.exe -q 2>&1 | tr -d '\r' | grep '^sort: ' | head -1)
  echo "$said"
  [ "$said" = 'sort: Option inconnue "-q"' ] || fail "no French from the unzipped sort.exe"
fi
step "release checks passed"
