#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time, starting from the
# seeds the build wrote. A crash, leak, timeout or out-of-memory fails the run
# and the reproducer is printed (hex) into the log, so CI keeps it.
#   fuzz/smoke.sh [build-dir]     FUZZ_SECONDS=60 by default
set -eu
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
dir=$build/fuzz
status=0
# Keep the sanitizer's own free-memory quarantine small, so that the 512 MB
# limit measures what the readers allocate.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1}"
# Leaks inside GEOS's own overlay code are GEOS's, not ours (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan-suppressions.txt}"
found=0
for target in "$dir"/fuzz_*; do
  name=$(basename "$target")
  [ -f "$target" ] && [ -x "$target" ] || continue
  [ "$name" = fuzz_seed_writer ] && continue
  found=$((found + 1))
  seeds=$dir/seeds/$name
  work=$dir/corpus/$name
  artifacts=$dir/artifacts/$name
  log=$dir/logs/$name.log
  mkdir -p "$work" "$artifacts" "$dir/logs"
  rm -f "$artifacts"/*
  echo "fuzz-smoke: $name for ${seconds}s"
  if "$target" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=10 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1; then
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" | sed "s/^/  /"
  else
    status=1
    echo "fuzz-smoke: $name FAILED; end of its log:" >&2
    tail -n 80 "$log" >&2
    for f in "$artifacts"/*; do
      [ -f "$f" ] || continue
      echo "fuzz-smoke: reproducer $f ($(wc -c <"$f") bytes):" >&2
      od -A d -t x1 -v "$f" | head -n 200 >&2
    done
  fi
done
if [ "$found" -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets in $dir" >&2
  exit 1
fi
exit $status
