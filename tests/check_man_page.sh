#!/bin/sh
# Checks that the manual page renders with no warning at all.
# usage: check_man_page.sh PAGE
set -u
warnings=$(groff -man -ww -z "$1" 2>&1) || { echo "groff failed on $1"; exit 1; }
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings"
  exit 1
fi
grep -q '^\.SH EXIT STATUS' "$1" || { echo "no EXIT STATUS section"; exit 1; }
