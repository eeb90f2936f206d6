#!/bin/sh
# wine64 for the tests (the windows-x64 build's emulator). This wine keeps its server's folder
# in $TMPDIR (wine-NAME, NAME recorded in the prefix's file "wineserver"), and the tests give
# each program a TMPDIR of its own: every start would find no server there and boot a server
# and its services of its own. When run.sh's server is up (its folder in $WINEPREFIX/tmp), a
# link to that folder in the program's TMPDIR lets the program use it instead. wine would make
# an entry of that name there in any case; where none can be made, wine does as before.
prefix=${WINEPREFIX:-$HOME/.wine}
name=$(cat "$prefix/wineserver" 2>/dev/null) || name=
case $name in
  wine-*[!A-Za-z0-9]* | wine-) name= ;;
  wine-*) ;;
  *) name= ;;
esac
tmp=${TMPDIR:-/tmp}
if [ -n "$name" ] && [ -d "$prefix/tmp/$name" ] && [ "$tmp" != "$prefix/tmp" ]; then
  ln -s "$prefix/tmp/$name" "$tmp/$name" 2>/dev/null || :  # there already, or no folder to hold it
fi
exec /usr/lib/wine/wine64 "$@"
