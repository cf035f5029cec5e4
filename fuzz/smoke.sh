#!/bin/sh
# Runs every fuzz target of a fuzz build for a bounded time, starting from the
# seeds the build wrote. A crash, leak, timeout or out-of-memory fails the run
# and the reproducer is printed (hex) into the log, so CI keeps it.
#   fuzz/smoke.sh [build-dir]     FUZZ_SECONDS=60 by default
# The targets run side by side, FUZZ_JOBS at once (by default one per core):
# each is one process on one core, so every target still gets its whole
# FUZZ_SECONDS of a core, and the run takes about FUZZ_SECONDS times the
# number of targets over FUZZ_JOBS.
set -eu
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
dir=$build/fuzz
here=$(cd "$(dirname "$0")" && pwd)
# Keep the sanitizer's own free-memory quarantine small, so that the 512 MB
# limit measures what the readers allocate.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64:detect_leaks=1}"
# Leaks inside GEOS's own overlay code are GEOS's, not ours (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan-suppressions.txt}"

# One target: its outcome goes to logs/NAME.report (what the run prints) and
# logs/NAME.failed (present when it failed), so that targets running side by
# side neither mix their lines nor hide a failure.
if [ "${2:-}" = --one ]; then
  target=$3
  name=$(basename "$target")
  seeds=$dir/seeds/$name
  work=$dir/corpus/$name
  artifacts=$dir/artifacts/$name
  log=$dir/logs/$name.log
  report=$dir/logs/$name.report
  if "$target" -max_total_time="$seconds" -rss_limit_mb=512 -timeout=10 -malloc_limit_mb=512 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1; then
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" | sed "s/^/  /" >"$report"
  else
    {
      echo "fuzz-smoke: $name FAILED; end of its log:"
      tail -n 80 "$log"
      for f in "$artifacts"/*; do
        [ -f "$f" ] || continue
        echo "fuzz-smoke: reproducer $f ($(wc -c <"$f") bytes):"
        od -A d -t x1 -v "$f" | head -n 200
      done
    } >"$report"
    : >"$dir/logs/$name.failed"
  fi
  exit 0
fi

targets=""
for target in "$dir"/fuzz_*; do
  name=$(basename "$target")
  [ -f "$target" ] && [ -x "$target" ] || continue
  [ "$name" = fuzz_seed_writer ] && continue
  mkdir -p "$dir/corpus/$name" "$dir/artifacts/$name" "$dir/logs"
  rm -f "$dir/artifacts/$name"/* "$dir/logs/$name.report" "$dir/logs/$name.failed"
  targets="$targets $target"
done
if [ -z "$targets" ]; then
  echo "fuzz-smoke: no fuzz targets in $dir" >&2
  exit 1
fi
count=$(echo $targets | wc -w)
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
[ "$jobs" -le "$count" ] || jobs=$count
echo "fuzz-smoke: $count targets for ${seconds}s each, $jobs at once"
# shellcheck disable=SC2086
printf '%s\n' $targets | xargs -P "$jobs" -I '{}' sh "$here/smoke.sh" "$build" --one '{}' || true

status=0
for target in $targets; do
  name=$(basename "$target")
  if [ -f "$dir/logs/$name.failed" ] || [ ! -f "$dir/logs/$name.report" ]; then
    status=1
    echo "fuzz-smoke: $name" >&2
    cat "$dir/logs/$name.report" >&2 2>/dev/null || echo "fuzz-smoke: $name left no report" >&2
  else
    echo "fuzz-smoke: $name"
    cat "$dir/logs/$name.report"
  fi
done
exit $status
