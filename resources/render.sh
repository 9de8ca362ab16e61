#!/bin/sh
# Renders every SVG source to the PNG of the same name (needs rsvg-convert, librsvg2-bin).
set -eu
cd "$(dirname "$0")"
mkdir -p png
for svg in svg/*.svg; do
    name=$(basename "$svg" .svg)
    rsvg-convert -o "png/$name.png" "$svg"
done
