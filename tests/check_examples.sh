#!/bin/sh
# Checks that every run listed in the examples' runs file still gives the
# pattern and the report shipped beside it.
# usage: check_examples.sh TOOL EXAMPLES_FOLDER
set -u
tool=$1
cd "$2" || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
checked=0
while IFS=: read -r name args; do
  # shellcheck disable=SC2086 # the arguments are words
  "$tool" -i "$name.txt" -o "$work/$name.pattern" $args >"$work/$name.report"
  status=$?
  if [ "$status" -ne 0 ] ||
    ! cmp -s "$work/$name.pattern" "$name.pattern" ||
    ! cmp -s "$work/$name.report" "$name.report"; then
    echo "example $name: the run no longer gives what is shipped (status $status)"
    failed=1
  fi
  checked=$((checked + 1))
done <runs
[ "$checked" -gt 0 ] || { echo "no example checked"; exit 1; }
exit $failed
