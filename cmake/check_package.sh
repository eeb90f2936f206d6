#!/bin/sh
# check_package.sh CPACK BUILD_DIR PREFIX: builds the Debian package from BUILD_DIR into a
# folder of its own and checks that it holds the programs, the manual pages, the documents
# and the catalogs where the default lookup finds them, and nothing under /usr.
set -u
cpack=$1 build=$2 prefix=${3#/}
command -v dpkg-deb >/dev/null 2>&1 || exit 77
out=$build/package-check
rm -rf "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out.log" 2>&1 ||
  { cat "$out.log"; exit 1; }
deb=$(ls "$out"/*.deb) || exit 1
listing=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
status=0
for path in bin/sort bin/sndprobe bin/gencat \
            share/man/man1/sort.1 share/man/man1/sndprobe.1 share/man/man1/gencat.1 \
            share/doc/zeqsort/README.md share/doc/zeqsort/CHANGELOG.md; do
  printf '%s\n' "$listing" | grep -qx "\./$prefix/$path" ||
    { echo "missing: /$prefix/$path"; status=1; }
done
for locale in fr_FR fr_FR.UTF-8 fr_FR.utf8; do
  printf '%s\n' "$listing" | grep -qx "\./etc/nls/locale/$locale/zeq.cat" ||
    { echo "missing: /etc/nls/locale/$locale/zeq.cat"; status=1; }
done
if printf '%s\n' "$listing" | grep -q '^\./usr/'; then
  echo "installs under /usr:"; printf '%s\n' "$listing" | grep '^\./usr/'; status=1
fi
[ $status -eq 0 ] || dpkg-deb -c "$deb"
exit $status
