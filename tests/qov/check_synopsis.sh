#!/bin/sh
# The SYNOPSIS of qov(1) names the same options for each command as that command's usage line
# in 'qov help COMMAND'.
set -eu
qov=$1
page=$2/docs/qov.1
options() { grep -o -- '-[-a-zA-Z]*' | sort -u | tr '\n' ' '; }
synopsis=$(LC_ALL=C MANWIDTH=400 man -l "$page" 2>/dev/null | col -b | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
status=0
for command in list test repair extract add export mount; do
  helped=$(LC_ALL=C "$qov" help "$command" | awk 'NR == 1 || (/^ / && go) { go = 1; print; next } { exit }' | options)
  paged=$(printf '%s\n' "$synopsis" | grep -E "^ +qov $command " | options)
  if [ "$helped" != "$paged" ]; then
    echo "$command: qov help gives: $helped" >&2
    echo "$command: qov(1) gives:   $paged" >&2
    status=1
  fi
done
[ "$status" = 0 ] && echo "the synopses agree"
exit "$status"
