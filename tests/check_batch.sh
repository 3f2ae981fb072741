#!/bin/sh
# Checks that the batch recipe, run on the shipped examples, still prints the
# table shipped beside them.  Skipped (status 77) without jq, unless in CI.
# usage: check_batch.sh EXAMPLES_FOLDER TOOL [ARGUMENT...]
# TOOL and its arguments start the tool: an emulator may come first.
set -u
if ! command -v jq >/dev/null 2>&1; then
  echo "jq is not installed"
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
cd "$1" || exit 1
shift
# The recipe takes the tool as one program: a script that starts it.
{
  printf '#!/bin/sh\nexec'
  for word in "$@"; do
    printf " '%s'" "$(printf '%s' "$word" | sed "s/'/'\\\\''/g")"
  done
  printf ' "$@"\n'
} >"$work/tool"
chmod +x "$work/tool"
PROFILE2PATTERN=$work/tool sh batch.sh "$work" clean.txt jittery.txt bursty.txt \
  long.txt >"$work/table" || { echo "batch.sh failed"; exit 1; }
if ! cmp -s "$work/table" batch.tsv; then
  echo "the batch recipe no longer prints what batch.tsv holds:"
  diff batch.tsv "$work/table"
  exit 1
fi
for name in clean jittery bursty long; do
  for target in 1 2 3 5; do
    [ -s "$work/$name-l$target.g192" ] || { echo "no pattern $name-l$target"; exit 1; }
  done
done
# A target no delay meets writes no pattern, and the table says so; a run
# that fails is named, left out, and fails the script.
TARGETS=100 PROFILE2PATTERN=$work/tool sh batch.sh "$work/traps" clean.txt \
  none.txt >"$work/traps.table" 2>"$work/traps.error"
status=$?
[ "$status" -eq 1 ] || { echo "batch.sh exits with $status after a failed run"; exit 1; }
printf 'profile\ttarget_%%\tjbm_delay_ms\tnetwork_loss_%%\tlate_loss_%%\tdistorted_frames\tlongest_burst\tp95_delay_ms\nclean\t100\tnone\t0.2\tnone\tnone\tnone\t36\n' >"$work/traps.expected"
if ! cmp -s "$work/traps.table" "$work/traps.expected"; then
  echo "a run without a pattern is not shown as such:"
  diff "$work/traps.expected" "$work/traps.table"
  exit 1
fi
grep -qx 'batch.sh: the run on none.txt at -l 100 failed with status 254' \
  "$work/traps.error" || { echo "the failed run is not named:"; cat "$work/traps.error"; exit 1; }
