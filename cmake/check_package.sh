#!/bin/sh
# check_package.sh CPACK BUILD_DIR PREFIX: builds the Debian package from BUILD_DIR into a
# folder of its own and checks that it holds the programs, the compressed manual pages, the
# documents and the catalogs where the default lookup finds them (the one catalog file a
# conffile), under /usr only Debian's copyright and changelog and the lintian override, and
# not /opt itself. Then dpkg installs and purges it in a root of its own whose /opt holds
# another program: the purge must leave /opt and say nothing.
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
debian_files="/usr/share/doc/zeqsort/copyright /usr/share/doc/zeqsort/changelog.gz
              /usr/share/lintian/overrides/zeqsort"
expected=$debian_files
for path in bin/sort bin/sndprobe bin/gencat \
            share/man/man1/sort.1.gz share/man/man1/sndprobe.1.gz share/man/man1/gencat.1.gz \
            share/doc/zeqsort/README.md share/doc/zeqsort/CHANGELOG.md share/doc/zeqsort/LICENSE; do
  expected="$expected /$prefix/$path"
done
for locale in fr_FR fr_FR.UTF-8 fr_FR.utf8 fr; do
  expected="$expected /etc/nls/locale/$locale/zeq.cat"
done
for path in $expected; do
  printf '%s\n' "$listing" | grep -qx "\.$path" || { echo "missing: $path"; status=1; }
done
others=$(printf '%s\n' "$listing" | grep '^\./usr/.*[^/]$' |
         grep -vxF "$(printf '%s\n' $debian_files | sed 's|^|.|')")
[ -z "$others" ] || { echo "installs under /usr:"; printf '%s\n' "$others"; status=1; }
! printf '%s\n' "$listing" | grep -qx '\./opt/' || { echo "claims /opt itself"; status=1; }
conffiles=$(dpkg-deb -I "$deb" conffiles)
[ "$conffiles" = /etc/nls/locale/fr_FR/zeq.cat ] || { echo "conffiles: $conffiles"; status=1; }
[ $status -eq 0 ] || { dpkg-deb -c "$deb"; exit $status; }

command -v dpkg >/dev/null 2>&1 || exit 0
root=$out/root
mkdir -p "$root/opt/other" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/info"
: >"$root/var/lib/dpkg/status"
dpkg="dpkg --root=$root --force-not-root --log=/dev/null"
# The programs' libraries are the host's, not in that root's database.
$dpkg --force-depends -i "$deb" >"$out/install.log" 2>&1 || { cat "$out/install.log"; exit 1; }
[ -x "$root/$prefix/bin/sort" ] || { echo "dpkg -i did not install $prefix/bin/sort"; exit 1; }
$dpkg -P zeqsort >"$out/purge.log" 2>&1 || { cat "$out/purge.log"; exit 1; }
if grep -i warning "$out/purge.log"; then status=1; fi
[ -d "$root/opt/other" ] || { echo "dpkg -P removed /opt/other"; status=1; }
[ ! -e "$root/$prefix" ] || { echo "dpkg -P left $prefix"; status=1; }
[ ! -e "$root/etc/nls" ] || { echo "dpkg -P left /etc/nls"; status=1; }
exit $status
