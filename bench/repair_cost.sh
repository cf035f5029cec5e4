#!/usr/bin/env bash
# repair_cost.sh - what the default mode (no needles, mended rings and lines)
# costs over --exact, on one thread, in instructions counted by callgrind:
# deterministic to about 0.01 %, so one run per case tells a change of a
# percent, which CPU time on a shared machine cannot.
#
#   bench/repair_cost.sh [-d "1 2 3"] CLI LAYER.shp...
#
# Prints per layer and degree the instructions of the default run, of the
# --exact run and their ratio. The writer thread is counted too. Outputs go
# to a new temporary folder, removed at the end.
set -euo pipefail
DEGREES="1 2 3"
while getopts "d:h" opt; do
  case "$opt" in
    d) DEGREES=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 2 ] || { sed -n '2,12p' "$0"; exit 2; }
cli=$(readlink -f "$1")
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/repair-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT

# instructions LAYER DEGREE [OPTION]: the run's total instruction count.
instructions() {
  local layer=$1 degree=$2
  shift 2
  local out="$work/run$RANDOM"
  mkdir "$out"
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$cli" -q --threads 1 -d "$degree" "$@" \
    -o "$out/out.shp" "$layer" >/dev/null 2>"$out/log" || { cat "$out/log" >&2; exit 1; }
  sed -n 's/^summary: //p' "$out/cg"
  rm -rf "$out"
}

printf "%-24s %2s %14s %14s %7s\n" layer d default exact ratio
for layer in "$@"; do
  for d in $DEGREES; do
    a=$(instructions "$layer" "$d")
    b=$(instructions "$layer" "$d" --exact)
    printf "%-24s %2s %14s %14s %7.3f\n" "$(basename "$layer" .shp)" "$d" "$a" "$b" \
      "$(echo "$a / $b" | bc -l)"
  done
done
