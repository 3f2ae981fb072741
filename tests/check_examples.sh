#!/bin/sh
# Checks that every run listed in the examples' runs file still gives the
# pattern and the report shipped beside it, with its picture drawn too, and
# the picture where one is shipped.  A run is NAME: ARGUMENTS on NAME.txt,
# or NAME=PROFILE: ARGUMENTS on PROFILE.txt, its files still named NAME.
# usage: check_examples.sh [--windows] EXAMPLES_FOLDER TOOL [ARGUMENT...]
# TOOL and its arguments start the tool: an emulator may come first.
# --windows: the tool is a Windows program, whose text ends lines in CR LF.
set -u
. "$(dirname "$0")/native_text.sh"
if [ "$1" = --windows ]; then
  windows=yes
  shift
fi
cd "$1" || exit 1
shift
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
checked=0
while IFS=: read -r name args; do
  profile=${name#*=}
  name=${name%%=*}
  # shellcheck disable=SC2086 # the arguments are words
  "$@" -i "$profile.txt" -o "$work/$name.pattern" --plot "$work/$name.svg" \
    $args >"$work/$name.report" </dev/null
  status=$?
  if [ "$status" -ne 0 ] ||
    ! native_text "$name.pattern" | cmp -s - "$work/$name.pattern" ||
    ! native_text "$name.report" | cmp -s - "$work/$name.report" ||
    { [ -f "$name.svg" ] && ! cmp -s "$name.svg" "$work/$name.svg"; }; then
    echo "example $name: the run no longer gives what is shipped (status $status)"
    failed=1
  fi
  checked=$((checked + 1))
done <runs
[ "$checked" -gt 0 ] || { echo "no example checked"; exit 1; }
exit $failed
