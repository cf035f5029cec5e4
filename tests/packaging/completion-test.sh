#!/bin/bash
# completion-test.sh SOURCE: curvista-cli's bash completion offers folders
# and layers, never a shapefile's sidecars, and after -l the layers of the
# source on the line, each name one word however it is spelled, and never
# run as code.
set -eu
source=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/curvista-completion.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "completion-test: $*" >&2
  exit 1
}

cd "$tmp"
cp "$source"/examples/jeziora.* .
mkdir jeziora_stare
printf 'x' >jeziora.png
ogr2ogr -q -f GPKG nc.gpkg "$source/examples/rzeki.shp" -nln "rzeki główne" 2>/dev/null
ogr2ogr -q -update nc.gpkg "$source/examples/rzeki.shp" -nln druga 2>/dev/null
# A layer name that a careless completion would run.
ogr2ogr -q -update nc.gpkg "$source/examples/rzeki.shp" -nln 'w$(touch zrobione)' 2>/dev/null

. "$source/packaging/curvista-cli.bash-completion"
# The completion's answer for a command line whose last word is being typed,
# one bracketed word after another.
offered() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _curvista_cli
  local word
  for word in "${COMPREPLY[@]}"; do printf '[%s]' "$word"; done
  echo
}
expect() {
  local want=$1
  shift
  local got
  got=$(offered "$@")
  [ "$got" = "$want" ] || fail "'${*:2}': offered $got, wanted $want"
}

expect "[jeziora.shp][jeziora_stare]" curvista-cli je
expect "[jeziora.shp][jeziora_stare]" curvista-cli -d 2 -o wynik.shp je
expect "[nc.gpkg]" curvista-cli n
expect "[jeziora.png][jeziora_stare]" curvista-cli --preview je
# The layers of a GeoPackage, before or after the source on the line.
expect '[rzeki główne][druga][w$(touch zrobione)]' curvista-cli nc.gpkg -l ""
expect "[rzeki główne]" curvista-cli nc.gpkg -o wynik.gpkg -l rz
expect '[w$(touch zrobione)]' curvista-cli -d 3 nc.gpkg -l 'w'
expect "" curvista-cli -l ""
[ ! -e zrobione ] || fail "a layer's name was run as a command"
echo "completion-test: ok"
