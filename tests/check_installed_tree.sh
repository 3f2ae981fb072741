#!/bin/sh
# Checks an installed tree: the tool, its manual page and its documentation
# are in place, the documents' links lead to installed files, the tool runs
# on a shipped example, and the page renders.
# usage: check_installed_tree.sh PREFIX [--windows] [EMULATOR...]
# --windows: the tool is a Windows program, profile2pattern.exe, whose text
# ends lines in CR LF, and its manual page is rendered as text beside the
# README.  EMULATOR and its arguments run the tool.
set -u
here=$(dirname "$0")
. "$here/native_text.sh"
prefix=$1
shift
tool=bin/profile2pattern
if [ "${1:-}" = --windows ]; then
  windows=yes
  tool=bin/profile2pattern.exe
  shift
fi
failed=0
for file in "$tool" share/man/man1/profile2pattern.1 \
  share/doc/profile2pattern/README.md \
  share/doc/profile2pattern/docs/profile2pattern.md \
  share/doc/profile2pattern/docs/profile2rtp.md \
  share/doc/profile2pattern/docs/design.md \
  share/doc/profile2pattern/docs/platforms.md \
  share/doc/profile2pattern/docs/performance.md \
  share/doc/profile2pattern/examples/worked.txt; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; failed=1; }
done
if [ "$windows" = yes ]; then
  text="$prefix/share/doc/profile2pattern/profile2pattern.txt"
  head -n 1 "$text" | grep -q '^PROFILE2PATTERN(1) ' ||
    { echo "no manual page as text: $text"; failed=1; }
fi
[ "$failed" -eq 0 ] || exit 1
# Every relative link of the installed documents leads to an installed file.
for document in "$prefix/share/doc/profile2pattern/README.md" \
  "$prefix"/share/doc/profile2pattern/docs/*.md; do
  for target in $(grep -o '](\([^)]*\))' "$document" | sed 's/^](//; s/)$//; s/#.*//'); do
    case $target in '' | *:*) continue ;; esac
    [ -e "$(dirname "$document")/$target" ] ||
      { echo "${document#"$prefix"/} links to $target, not installed"; failed=1; }
  done
done
[ "$failed" -eq 0 ] || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
"$@" "$prefix/$tool" -i "$prefix/share/doc/profile2pattern/examples/worked.txt" \
  -L 10 -d 100 >"$work/report" </dev/null
cat >"$work/expected" <<'REPORT'
#processed delay and error values: 10
network loss rate:   10.000%
late loss rate:      10.000%
distorted frames:    2
REPORT
native_text "$work/expected" | cmp -s - "$work/report" ||
  { echo "installed tool reports: $(cat "$work/report")"; failed=1; }
sh "$here/check_man_page.sh" "$prefix/share/man/man1/profile2pattern.1" ||
  failed=1
exit $failed
