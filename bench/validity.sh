#!/usr/bin/env bash
# validity.sh - how many polygons smoothing leaves invalid, with the repair
# and without it (--exact), judged by GEOS through GDAL.
#
#   bench/validity.sh [-d "1 2 3"] [-o DIR] LAYER.shp...
#
# Per layer and degree one line: the input's polygons and how many are
# invalid; invalid ones in the raw output (--exact) and in the repaired one;
# of those, how many were valid in the input (must be 0); the rings the
# summary says were repaired; the polygons whose geometry the repair changed
# and the largest relative difference of their area from the raw output's
# (and how many differ by 0.5 % or more; areas from the rings as the file
# holds them, clockwise ones in and the others out); and the repaired run's
# time.
#
# Environment:
#   CURVISTA_CLI  the curvista-cli to measure (default build-release/cli/curvista-cli
#                 next to this script's folder)
#   BASE_CLI      a curvista-cli built before the repair existed: its output
#                 is compared with cmp (.shp and .shx) against --exact's
#   PYTHON        a python with GDAL's osgeo module (default /usr/bin/python3)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${CURVISTA_CLI:-$here/../build-release/cli/curvista-cli}
python=${PYTHON:-/usr/bin/python3}
degrees="1 2 3"
work=/tmp/curvista-validity
while getopts "d:o:" opt; do
  case $opt in
    d) degrees=$OPTARG ;;
    o) work=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || { echo "usage: $0 [-d DEGREES] [-o DIR] LAYER.shp..." >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"

# Per feature: validity of input, raw and repaired; area of raw and
# repaired where the repair changed the geometry.
compare_py=$work/compare.py
cat >"$compare_py" <<'PY'
import sys
from osgeo import ogr, gdal
gdal.UseExceptions()
gdal.PushErrorHandler('CPLQuietErrorHandler')
def features(path):
    ds = ogr.Open(path)
    layer = ds.GetLayer(0)
    out = []
    for f in layer:
        g = f.GetGeometryRef()
        out.append(None if g is None else g.Clone())
    return out
# The area the file's rings give, clockwise ones counted in and the others
# out: what GDAL reads of a broken raw ring (a hole as a part of its own)
# would otherwise set the measure.
def ring_area(g):
    total = 0.0
    parts = [g] if g.GetGeometryType() in (ogr.wkbPolygon, ogr.wkbPolygon25D) else \
        [g.GetGeometryRef(k) for k in range(g.GetGeometryCount())]
    for polygon in parts:
        for k in range(polygon.GetGeometryCount()):
            points = polygon.GetGeometryRef(k).GetPoints() or []
            x0, y0 = points[0][0], points[0][1]
            for (xa, ya, *_), (xb, yb, *_) in zip(points, points[1:]):
                total += (xa - x0) * (yb - y0) - (xb - x0) * (ya - y0)
    return -total / 2
source, raw, fixed = (features(p) for p in sys.argv[1:4])
invalid_in = sum(1 for g in source if g is not None and not g.IsValid())
invalid_raw = sum(1 for g in raw if g is not None and not g.IsValid())
invalid_fixed = 0
broken_valid_input = 0
changed = 0
worst = 0.0
over = 0
for s, r, x in zip(source, raw, fixed):
    if x is None:
        continue
    if not x.IsValid():
        invalid_fixed += 1
        if s is not None and s.IsValid():
            broken_valid_input += 1
    if r is not None and r.ExportToWkb() != x.ExportToWkb():
        changed += 1
        a = ring_area(r)
        d = abs(ring_area(x) - a) / a if a > 0 else float('inf')
        worst = max(worst, d)
        over += d >= 0.005
print(len(source), invalid_in, invalid_raw, invalid_fixed, broken_valid_input, changed,
      '%.4f%%' % (100 * worst), over)
PY

printf '%-28s %s %8s %7s %7s %7s %6s %6s %7s %9s %5s %7s %s\n' layer d polygons inv_in \
  inv_raw inv_rep broken rings changed max_area over time exact_cmp
for layer in "$@"; do
  name=$(basename "$layer" .shp)
  for d in $degrees; do
    raw=$work/${name}_d${d}_raw.shp
    fixed=$work/${name}_d${d}_repaired.shp
    "$cli" -q --exact -d "$d" -o "$raw" "$layer"
    start=$(date +%s.%N)
    summary=$("$cli" -d "$d" -o "$fixed" "$layer")
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    rings=$(printf '%s\n' "$summary" | sed -n 's/.*naprawione pierścienie: \([0-9]*\).*/\1/p')
    exact=-
    if [ -n "${BASE_CLI:-}" ]; then
      base=$work/${name}_d${d}_base.shp
      "$BASE_CLI" -q -d "$d" -o "$base" "$layer"
      if cmp -s "$base" "$raw" && cmp -s "${base%.shp}.shx" "${raw%.shp}.shx"; then
        exact=identical
      else
        exact=DIFFERENT
      fi
    fi
    read -r polygons inv_in inv_raw inv_fixed broken changed worst over < \
      <("$python" "$compare_py" "$layer" "$raw" "$fixed")
    printf '%-28s %s %8s %7s %7s %7s %6s %6s %7s %9s %5s %6.2fs %s\n' "$name" "$d" "$polygons" \
      "$inv_in" "$inv_raw" "$inv_fixed" "$broken" "${rings:-0}" "$changed" "$worst" "$over" \
      "$seconds" "$exact"
    rm -f "$work/${name}_d${d}"_*
  done
done
