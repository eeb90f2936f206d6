#!/bin/sh
# check_text.sh PAGE TEXT: TEXT, the page as the Windows ZIP holds it, is UTF-8 with CR LF
# line ends, and holds every special character that PAGE names (\(xx or \[name]) as groff
# writes it in UTF-8, so no letter is lost.
set -u
page=$1 text=$2 status=0
! LC_ALL=C.UTF-8 grep -qaxv '.*' "$text" || { echo "$text: not UTF-8"; status=1; }
bare=$(tr -d '\r' <"$text" | wc -l) crlf=$(grep -c "$(printf '\r')\$" "$text")
[ "$bare" = "$crlf" ] || { echo "$text: $((bare - crlf)) of $bare lines end without CR LF"; status=1; }
for name in $(grep -o -e '\\([^ ][^ ]' -e '\\\[[^]]*\]' "$page" | sort -u); do
  char=$(printf '%s\n' "$name" | groff -Tutf8 -ww 2>&1 | sed '/^$/d')
  case $char in
    ''|*warning*) echo "$page: groff cannot write $name in UTF-8: $char"; status=1 ;;
    *) LC_ALL=C grep -qF -- "$char" "$text" || { echo "$text: $name ($char) is missing"; status=1; } ;;
  esac
done
exit $status
