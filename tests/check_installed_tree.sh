#!/bin/sh
# Checks an installed tree: the tool, its manual page and its documentation
# are in place, the tool runs on a shipped example, and the page renders.
# usage: check_installed_tree.sh PREFIX
set -u
prefix=$1
here=$(dirname "$0")
failed=0
for file in bin/profile2pattern share/man/man1/profile2pattern.1 \
  share/doc/profile2pattern/README.md \
  share/doc/profile2pattern/examples/worked.txt; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1
report=$("$prefix/bin/profile2pattern" \
  -i "$prefix/share/doc/profile2pattern/examples/worked.txt" -L 10 -d 100)
expected='#processed delay and error values: 10
network loss rate:   10.000%
late loss rate:      10.000%
distorted frames:    2'
[ "$report" = "$expected" ] || { echo "installed tool reports: $report"; failed=1; }
sh "$here/check_man_page.sh" "$prefix/share/man/man1/profile2pattern.1" ||
  failed=1
exit $failed
