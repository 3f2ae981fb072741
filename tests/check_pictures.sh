#!/bin/sh
# Checks that the pictures shipped with the examples, which the examples
# check keeps true to the tool, are well-formed XML and that a real renderer
# draws them at 1200 x 800; with the tool given, also the pictures of the
# runs that stretch the layout most: 20,000,000 packets, a short profile
# taken 50,000 times (from the start and from a shift), a target of 100 %
# and a packet exactly at the JBM delay.  The picture of 20,000,000 packets
# must stay under 200,000 bytes.  Skipped (status 77) without the tools,
# unless in CI.
# usage: check_pictures.sh EXAMPLES_FOLDER [TOOL [ARGUMENT...]]
# TOOL and its arguments start the tool: an emulator may come first.
set -u
for tool in xmllint rsvg-convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian: libxml2-utils, librsvg2-bin)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done
examples=$1
shift
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0

if [ $# -gt 0 ]; then
  printf '10\n150\n40\n-1\n80\n20\n' >"$work/short.txt"
  while IFS='|' read -r name profile args; do
    # shellcheck disable=SC2086 # the arguments are words
    if ! "$@" -i "$profile" -o "$work/$name.pattern" --plot "$work/$name.svg" \
      $args >/dev/null; then
      echo "case $name: the run failed"
      failed=1
    fi
  done <<CASES
huge|$examples/long.txt|-L 20000000 -l 3 -w
repeated|$work/short.txt|-L 300000 -l 5
shifted|$work/short.txt|-s 1 -L 50000 -l 5
all_late|$work/short.txt|-L 30 -l 100
at_jbm|$examples/worked.txt|-L 10 -d 100
CASES
  size=$(wc -c <"$work/huge.svg" 2>/dev/null || echo 0)
  [ "$size" -gt 0 ] && [ "$size" -lt 200000 ] ||
    { echo "huge.svg: $size bytes, not 1 to 199,999"; failed=1; }
fi

checked=0
for svg in "$examples"/*.svg "$work"/*.svg; do
  [ -f "$svg" ] || continue
  checked=$((checked + 1))
  xmllint --noout "$svg" || { echo "$svg: not well-formed"; failed=1; continue; }
  rsvg-convert -o "$work/picture.png" "$svg" || { echo "$svg: not drawn"; failed=1; continue; }
  # The width and height are the big-endian words at bytes 16 and 20.
  size=$(od -An -tu1 -j16 -N8 "$work/picture.png" | tr -s ' ' | sed 's/^ //')
  [ "$size" = "0 0 4 176 0 0 3 32" ] || { echo "$svg: drawn at $size"; failed=1; }
done
[ "$checked" -gt 0 ] || { echo "no picture checked"; exit 1; }
exit $failed
