#!/bin/sh
# Checks rtp2profile in an installed tree: the tool, its manual page and its
# reference are in place, the tool turns the shipped capture into the shipped
# profile, and the page renders.
# usage: check_installed_capture_tool.sh PREFIX [--windows] [EMULATOR...]
# --windows: the tool is a Windows program, rtp2profile.exe, whose text ends
# lines in CR LF (its profile ends them in LF all the same), and its manual
# page is rendered as text beside the README.
set -u
here=$(dirname "$0")
. "$here/native_text.sh"
prefix=$1
shift
tool=bin/rtp2profile
if [ "${1:-}" = --windows ]; then
  windows=yes
  tool=bin/rtp2profile.exe
  shift
fi
examples="$prefix/share/doc/profile2pattern/examples"
failed=0
for file in "$tool" share/man/man1/rtp2profile.1 \
  share/doc/profile2pattern/docs/rtp2profile.md \
  share/doc/profile2pattern/examples/call.pcapng; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; failed=1; }
done
if [ "$windows" = yes ]; then
  text="$prefix/share/doc/profile2pattern/rtp2profile.txt"
  head -n 1 "$text" | grep -q '^RTP2PROFILE(1) ' ||
    { echo "no manual page as text: $text"; failed=1; }
fi
[ "$failed" -eq 0 ] || exit 1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
# In the work folder, so that the summary's converter line names call.txt
# as the shipped one does.
(cd "$work" && "$@" "$prefix/$tool" -i "$examples/call.pcapng" \
  -o call.txt >summary </dev/null) ||
  { echo "installed rtp2profile failed"; exit 1; }
cmp -s "$examples/call.txt" "$work/call.txt" ||
  { echo "installed rtp2profile gives another profile"; failed=1; }
native_text "$examples/call.summary" | cmp -s - "$work/summary" ||
  { echo "installed rtp2profile prints: $(cat "$work/summary")"; failed=1; }
sh "$here/check_man_page.sh" "$prefix/share/man/man1/rtp2profile.1" ||
  failed=1
exit $failed
