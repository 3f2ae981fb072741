#!/bin/sh
# Checks rtp2profile and profile2rtp in an installed tree: the tools, their
# manual pages and their references are in place, rtp2profile turns the
# shipped capture into the shipped profile, profile2rtp plays that profile
# back onto the capture so that rtp2profile gives it again, and the pages
# render.
# usage: check_installed_capture_tool.sh PREFIX [--windows] [EMULATOR...]
# --windows: the tools are Windows programs, rtp2profile.exe and
# profile2rtp.exe, whose text ends lines in CR LF (a profile ends them in LF
# all the same), and their manual pages are rendered as text beside the
# README.
set -u
here=$(dirname "$0")
. "$here/native_text.sh"
prefix=$1
shift
tool=bin/rtp2profile
replay=bin/profile2rtp
if [ "${1:-}" = --windows ]; then
  windows=yes
  tool=bin/rtp2profile.exe
  replay=bin/profile2rtp.exe
  shift
fi
examples="$prefix/share/doc/profile2pattern/examples"
failed=0
for file in "$tool" "$replay" share/man/man1/rtp2profile.1 \
  share/man/man1/profile2rtp.1 \
  share/doc/profile2pattern/docs/rtp2profile.md \
  share/doc/profile2pattern/docs/profile2rtp.md \
  share/doc/profile2pattern/examples/call.pcapng; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; failed=1; }
done
if [ "$windows" = yes ]; then
  text="$prefix/share/doc/profile2pattern/rtp2profile.txt"
  head -n 1 "$text" | grep -q '^RTP2PROFILE(1) ' ||
    { echo "no manual page as text: $text"; failed=1; }
  text="$prefix/share/doc/profile2pattern/profile2rtp.txt"
  head -n 1 "$text" | grep -q '^PROFILE2RTP(1) ' ||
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
# The shipped profile played onto the shipped capture comes back whole.
(cd "$work" && "$@" "$prefix/$replay" -i "$examples/call.txt" \
  --capture "$examples/call.pcapng" -o replayed.pcapng >/dev/null </dev/null &&
  "$@" "$prefix/$tool" -i replayed.pcapng --sent "$examples/call.pcapng" \
    -o back.txt >/dev/null </dev/null) ||
  { echo "installed profile2rtp failed"; exit 1; }
cmp -s "$examples/call.txt" "$work/back.txt" ||
  { echo "installed profile2rtp plays another profile"; failed=1; }
for page in rtp2profile profile2rtp; do
  sh "$here/check_man_page.sh" "$prefix/share/man/man1/$page.1" || failed=1
done
exit $failed
