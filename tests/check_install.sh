#!/bin/sh
# Installs the build into a new prefix and checks what lands there: the
# tool runs, and the manual page and the documentation are in place.
# usage: check_install.sh BUILD_FOLDER
set -u
prefix=$(mktemp -d) || exit 1
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null || exit 1
failed=0
for file in bin/profile2pattern share/man/man1/profile2pattern.1 \
  share/doc/profile2pattern/README.md \
  share/doc/profile2pattern/examples/worked.txt; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; failed=1; }
done
report=$("$prefix/bin/profile2pattern" \
  -i "$prefix/share/doc/profile2pattern/examples/worked.txt" -L 10 -d 100)
expected='#processed delay and error values: 10
network loss rate:   10.000%
late loss rate:      10.000%
distorted frames:    2'
[ "$report" = "$expected" ] || { echo "installed tool reports: $report"; failed=1; }
exit $failed
