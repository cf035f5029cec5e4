#!/bin/sh
# Smooths the bundled sample layers (examples/) with the command line program
# at degree 2; the results go to BUILD/examples-out/, the samples stay as they are.
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
cli="$build/cli/curvista-cli"
if [ ! -x "$cli" ]; then
  echo "curvista-cli is not built yet ($cli)" >&2
  exit 1
fi
out="$build/examples-out"
mkdir -p "$out"
for layer in examples/*.shp; do
  name=$(basename "$layer" .shp)
  echo "== $layer -> $out/${name}_.shp"
  "$cli" -d 2 --overwrite -o "$out/${name}_.shp" "$layer"
done
