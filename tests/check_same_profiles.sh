#!/bin/sh
# Checks that a build of rtp2profile for another platform gives what the
# reference build gives for every capture in a folder, under a few sets of
# options: the same exit status, the same profile byte for byte, and the
# same text on standard output and standard error.
# usage: check_same_profiles.sh [--windows] REFERENCE FOLDER TOOL [ARGUMENT...]
# TOOL and its arguments start the other build: an emulator may come first.
# --windows: its text ends lines in CR LF, where the reference's end in LF.
set -u
. "$(dirname "$0")/native_text.sh"
if [ "$1" = --windows ]; then
  windows=yes
  shift
fi
reference=$1
folder=$2
shift 2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
checked=0
# One word set a line; "-" for none.
options='-
--json
--list
--list --json
--deskew
--min-delay 20
--port 4004 --clock-rate 16000'
# Runs a build, the words that start it after the name of its side, on the
# capture with the options, and leaves what it gave in files of that name.
# Both write their profile under one name, which the summary's converter
# line names, and it is then kept under the side's.
run_build() {
  side=$1
  shift
  rm -f "$work/profile.txt" "$work/$side.txt"
  # shellcheck disable=SC2086 # the options are words
  "$@" -i "$capture" $words ${output:+-o "$work/profile.txt"} \
    >"$work/$side.out" 2>"$work/$side.err" </dev/null
  echo $? >"$work/$side.status"
  if [ -f "$work/profile.txt" ]; then
    mv "$work/profile.txt" "$work/$side.txt"
  else
    echo "(no profile)" >"$work/$side.txt"
  fi
}
# Names in differ what the two sides' runs gave differently.
compare_runs() {
  differ=
  cmp -s "$work/reference.status" "$work/other.status" ||
    differ="$differ exit status"
  cmp -s "$work/reference.txt" "$work/other.txt" || differ="$differ profile"
  native_text "$work/reference.out" | cmp -s - "$work/other.out" ||
    differ="$differ output"
  native_text "$work/reference.err" | cmp -s - "$work/other.err" ||
    differ="$differ error"
}
for capture in "$folder"/*.pcap "$folder"/*.pcapng; do
  [ -f "$capture" ] || continue
  while IFS= read -r words; do
    [ "$words" = - ] && words=
    case $words in --list*) output= ;; *) output=yes ;; esac
    run_build reference "$reference"
    run_build other "$@"
    compare_runs
    if [ -n "$differ" ]; then
      # A run whose emulator lost its server under load fails with no word
      # of its own; a real difference differs the second time too.
      run_build other "$@"
      compare_runs
    fi
    if [ -n "$differ" ]; then
      echo "$(basename "$capture") ${words:-(no options)}: another$differ" \
        "(status $(cat "$work/reference.status") and" \
        "$(cat "$work/other.status"), standard error: $(cat "$work/other.err"))"
      failed=1
    fi
    checked=$((checked + 1))
  done <<OPTIONS
$options
OPTIONS
done
[ "$checked" -gt 0 ] || { echo "no capture in $folder"; exit 1; }
echo "$checked runs compared"
exit $failed
