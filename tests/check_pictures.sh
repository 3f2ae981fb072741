#!/bin/sh
# Checks that the pictures shipped with the examples, which the examples
# check keeps true to the tool, are well-formed XML and that a real renderer
# draws them at 1200 x 800.  Skipped (status 77) without the tools, unless
# in CI.
# usage: check_pictures.sh EXAMPLES_FOLDER
set -u
for tool in xmllint rsvg-convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed (Debian: libxml2-utils, librsvg2-bin)"
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
checked=0
for svg in "$1"/*.svg; do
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
