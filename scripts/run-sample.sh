#!/bin/sh
# With a display, opens the window on a bundled sample layer. Otherwise (or
# with CURVISTA_HEADLESS=1) smooths the bundled sample layers (examples/) with
# the command line program at degree 2; the results and a picture of each
# (input grey, result blue) go to BUILD/examples-out/, the samples stay as they are.
set -eu
build=${1:-build}
cd "$(dirname "$0")/.."
window="$build/app/window/curvista"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${CURVISTA_HEADLESS:-}" ] && [ -x "$window" ]; then
  echo "== opening the window on examples/jeziora.shp (close it to finish)"
  exec "$window" examples/jeziora.shp
fi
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
  if "$cli" --help | grep -q -- --preview; then
    "$cli" -d 2 --overwrite -o "$out/${name}_.shp" --preview "$out/${name}_.png" "$layer"
  else
    "$cli" -d 2 --overwrite -o "$out/${name}_.shp" "$layer"
  fi
done
