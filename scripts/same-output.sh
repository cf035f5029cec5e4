#!/usr/bin/env bash
# Runs two builds of curvista-cli on the same layers with the same options and
# compares every file each run writes, byte for byte, with its exit code and
# its messages (the run time left out). For refactors that must not change a
# byte of output.
#
#   scripts/same-output.sh OLD_CLI NEW_CLI [SIZE...]
#
# The layers: examples/ and what bench/gen_layers writes for each SIZE
# (default 100k; e.g. 100k 1M). gen_layers is taken from NEW_CLI's build
# (build/bench/gen_layers) or from $GEN_LAYERS. Every layer runs at degrees
# 1-3 and 1, 2 and 15 threads, plain and with --coverage, --exact,
# --keep-zm, --keep-attributes and --via-text (one thread), each written as
# a shapefile and, for layers below 1M vertices, as GeoJSON through GDAL.
# JOBS (default 8) cases run at once. Each run writes into a folder of its
# own under a new temporary folder, removed at the end unless KEEP=1 (the
# runs that differ stay then). Prints one line per difference and a count;
# exits 1 on any.
set -euo pipefail

if [ $# -lt 2 ]; then
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
old=$(readlink -f "$1")
new=$(readlink -f "$2")
shift 2
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100k)

here=$(cd "$(dirname "$0")/.." && pwd)
gen=${GEN_LAYERS:-$(dirname "$new")/../bench/gen_layers}
work=$(mktemp -d "${TMPDIR:-/tmp}/same-output.XXXXXX")
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

mkdir "$work/layers"
cp "$here"/examples/*.* "$work/layers/"
"$gen" "$work/layers" "${sizes[@]}" >/dev/null

# run CLI DIR OUTPUT ARGS...: the run's files in DIR, its messages and exit
# code in DIR.log beside it.
run() {
  local cli=$1 dir=$2 output=$3
  shift 3
  mkdir "$dir"
  local rc=0
  (cd "$dir" && "$cli" -o "$output" "$@" >"$dir.out" 2>&1) || rc=$?
  # The run time differs from run to run; so does the folder of the run.
  sed -e 's/czas: [0-9.]* s/czas: - s/' -e "s#$dir#DIR#g" "$dir.out" >"$dir.log"
  echo "rc=$rc" >>"$dir.log"
  rm "$dir.out"
}

# One case: N EXT DEGREE THREADS LAYER OPTION ("-" for none). Prints a line
# per file that differs, and RUN.
one() {
  local n=$1 ext=$2 degree=$3 threads=$4 layer=$5 mode=$6
  [ "$mode" != - ] || mode=""
  local a="$work/old$n" b="$work/new$n"
  local what="$(basename "$layer") -d $degree --threads $threads $mode (.$ext)"
  # shellcheck disable=SC2086
  run "$old" "$a" "out.$ext" -d "$degree" --threads "$threads" $mode "$layer"
  # shellcheck disable=SC2086
  run "$new" "$b" "out.$ext" -d "$degree" --threads "$threads" $mode "$layer"
  local same=1
  cmp -s "$a.log" "$b.log" || { echo "DIFF messages or exit code: $what"; same=0; }
  local name
  for name in $( (cd "$a" && ls -A; cd "$b" && ls -A) | sort -u); do
    if [ ! -e "$a/$name" ] || [ ! -e "$b/$name" ] || ! cmp -s "$a/$name" "$b/$name"; then
      echo "DIFF $name: $what"
      same=0
    fi
  done
  echo "RUN"
  [ "$same" = 0 ] || rm -rf "$a" "$b" "$a.log" "$b.log"
  return 0
}
export -f run one
export old new work

cases() {
  local n=0 layer degree threads mode ext
  for layer in "$work"/layers/*.shp; do
    for degree in 1 2 3; do
      for threads in 1 2 15; do
        for mode in "" --coverage --exact --keep-zm --keep-attributes --via-text; do
          # The text path is the slow reference: one thread is enough.
          if [ "$mode" = --via-text ] && [ "$threads" != 1 ]; then continue; fi
          for ext in shp geojson; do
            # GDAL holds the whole layer: the small layers only.
            case "$ext:$(basename "$layer")" in geojson:*_[0-9]*M.shp) continue ;; esac
            n=$((n + 1))
            printf '%s %s %s %s %s %s\n' "$n" "$ext" "$degree" "$threads" "$layer" "${mode:--}"
          done
        done
      done
    done
  done
}

# Six words a case (no option is "-"; the folders hold no blanks).
expected=$(cases | wc -l)
# A case that cannot run is counted below, not fatal here.
results=$(cases | xargs -P "${JOBS:-8}" -n 6 bash -c 'one "$@"' one || true)
printf '%s\n' "$results" | grep '^DIFF' || true
runs=$(printf '%s\n' "$results" | grep -c '^RUN' || true)
differences=$(printf '%s\n' "$results" | grep -c '^DIFF' || true)
echo "$runs runs compared, $differences differences"
if [ "$runs" -ne "$expected" ]; then
  echo "only $runs of $expected cases ran"
  exit 1
fi
[ "$differences" -eq 0 ]
