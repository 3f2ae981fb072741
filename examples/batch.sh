#!/bin/sh
# Runs profiles against several late-loss targets in parallel, writes each
# run's G.192 word pattern and prints one table of what the runs found.
#
# usage: batch.sh OUTPUT_FOLDER PROFILE...
# Writes only into OUTPUT_FOLDER: the patterns and runs.jsonl.  The
# environment may set PROFILE2PATTERN (the tool, default profile2pattern on
# PATH), TARGETS (default "1 2 3 5"), LENGTH (-L, default 20000) and JOBS
# (runs at once, default 4).  Needs xargs with -0 and -P, and jq.  A run that
# writes no pattern shows "none" in its row; a run that fails is named on
# standard error, left out of the table, and makes the script exit with 1.
set -eu
tool=${PROFILE2PATTERN:-profile2pattern}
targets=${TARGETS:-1 2 3 5}
length=${LENGTH:-20000}
jobs=${JOBS:-4}
[ "$#" -ge 2 ] || { echo "usage: batch.sh OUTPUT_FOLDER PROFILE..." >&2; exit 2; }
out=$1
shift
mkdir -p "$out"

# One run per profile and target, each JSON line tagged with its profile.
failed=0
for profile in "$@"; do
  for target in $targets; do
    printf '%s\0%s\0' "$profile" "$target"
  done
done | xargs -0 -n 2 -P "$jobs" sh -c '
  name=$(basename "$3" .txt)
  if json=$("$0" -i "$3" -l "$4" -L "$1" -w -o "$2/$name-l$4.g192" --json --stats --quiet); then
    printf "%s\n" "$json" | jq -c --arg profile "$name" ". + {profile: \$profile}"
  else
    echo "batch.sh: the run on $3 at -l $4 failed with status $?" >&2
    exit 1
  fi
' "$tool" "$length" "$out" >"$out/runs.jsonl" || failed=1

jq -rs '
  def rounded: if . == null then "none" else . * 1000 | round / 1000 end;
  def or_none: if . == null then "none" else . end;
  ["profile", "target_%", "jbm_delay_ms", "network_loss_%", "late_loss_%",
   "distorted_frames", "longest_burst", "p95_delay_ms"],
  (sort_by(.profile, .target_late_loss_rate)[]
   | [.profile, .target_late_loss_rate,
      (if .late_packets == null then "none" else .jbm_delay_ms end),
      (.network_loss_rate | rounded), (.late_loss_rate | rounded),
      (.distorted_frames | or_none), (.distorted_bursts.longest | or_none),
      (.delay_ms.p95 | or_none)])
  | @tsv' "$out/runs.jsonl"
exit "$failed"
