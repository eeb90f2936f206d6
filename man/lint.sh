#!/bin/sh
# lint.sh PAGE: groff's every warning about PAGE fails it (for its default device and for
# UTF-8 text, which the Windows ZIP holds), and so does a line wider than 80 columns as man
# shows it with MANWIDTH=80 (line length 78); without groff it is skipped.
command -v groff >/dev/null 2>&1 || exit 77
warnings=$({ groff -man -ww -z "$1"; groff -man -Tutf8 -ww -z "$1"; } 2>&1)
[ -z "$warnings" ] || { printf '%s\n' "$warnings"; exit 1; }
wide=$(groff -man -Tutf8 -rLL=78n -P-cbou "$1" 2>/dev/null |
       LC_ALL=C.UTF-8 grep -nE '^.{81}')
[ -z "$wide" ] || { echo "wider than 80 columns:"; printf '%s\n' "$wide"; exit 1; }
