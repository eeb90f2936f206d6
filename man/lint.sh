#!/bin/sh
# lint.sh PAGE: groff's every warning about PAGE fails it; without groff the test is skipped.
command -v groff >/dev/null 2>&1 || exit 77
warnings=$(groff -man -ww -z "$1" 2>&1)
[ -z "$warnings" ] && exit 0
printf '%s\n' "$warnings"
exit 1
