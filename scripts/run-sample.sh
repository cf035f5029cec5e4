#!/bin/sh
# Smooths the bundled sample layers with the command line program.
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
if [ -x "$build/cli/curvista-cli" ]; then
  mkdir -p out
  for layer in examples/*.shp; do
    name=$(basename "$layer" .shp)
    "$build/cli/curvista-cli" -d 2 --overwrite -o "out/${name}_.shp" "$layer"
  done
else
  echo "curvista-cli is not built yet" >&2
  exit 1
fi
