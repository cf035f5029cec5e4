#!/bin/sh
# Storage throughput next to GDAL and a plain copy, in one run: makes a
# 1,000,000-vertex polygon shapefile with GDAL (1,000 rings of 1,000
# vertices), then times our read of every shape and our write through
# ImportLayer (bench_storage), `ogr2ogr` copying the same layer and `cp` of
# its three files, and prints MB/s and the ratios. The two tools' times are
# whole processes (start-up included), as a user running them would see.
# Usage: bench/storage_compare.sh [build-dir]
set -eu
build=${1:-build}
bench="$build/bench/bench_storage"
[ -x "$bench" ] || { echo "storage_compare: $bench not built" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/poly.shp" <<'PY'
import math, sys
from osgeo import ogr
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource(sys.argv[1])
layer = ds.CreateLayer('poly', geom_type=ogr.wkbPolygon)
layer.CreateField(ogr.FieldDefn('ID', ogr.OFTInteger))
name = ogr.FieldDefn('NAME', ogr.OFTString)
name.SetWidth(16)
layer.CreateField(name)
for s in range(1000):
    ring = ogr.Geometry(ogr.wkbLinearRing)
    for i in range(1000):
        a = 2 * math.pi * (i % 999) / 999
        ring.AddPoint_2D(s * 10 + math.cos(a), math.sin(a))
    poly = ogr.Geometry(ogr.wkbPolygon)
    poly.AddGeometry(ring)
    f = ogr.Feature(layer.GetLayerDefn())
    f.SetField('ID', s)
    f.SetField('NAME', 'polygon %d' % s)
    f.SetGeometry(poly)
    layer.CreateFeature(f)
ds = None
PY

bytes=$(cat "$work/poly.shp" "$work/poly.shx" "$work/poly.dbf" | wc -c)

# Best of five wall-clock runs of a command, in seconds.
best() {
  /usr/bin/python3 - "$@" <<'PY'
import subprocess, sys, time
best = None
for _ in range(5):
    t = time.perf_counter()
    subprocess.run(sys.argv[1], shell=True, check=True)
    d = time.perf_counter() - t
    best = d if best is None or d < best else best
print('%.6f' % best)
PY
}
t_ogr=$(best "rm -f $work/ogr.*; ogr2ogr -f 'ESRI Shapefile' $work/ogr.shp $work/poly.shp")
mkdir "$work/cpdir"
t_cp=$(best "cp $work/poly.shp $work/poly.shx $work/poly.dbf $work/cpdir")

CURVISTA_BENCH_SHP="$work/poly.shp" "$bench" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/bench.json"

/usr/bin/python3 - "$work/bench.json" "$bytes" "$t_ogr" "$t_cp" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
size = int(sys.argv[2]); t_ogr = float(sys.argv[3]); t_cp = float(sys.argv[4])
def median(name):
    for b in data['benchmarks']:
        if b['name'] == name + '_median':
            return b['real_time'] / 1000.0  # ms -> s
    raise SystemExit('missing ' + name)
t_read = median('BM_ReadEveryShape')
t_write = median('BM_WriteThroughImportLayer')
mb = size / 1e6
print('layer: 1,000 polygons, 1,000,000 vertices, %.1f MB (.shp + .shx + .dbf)' % mb)
for label, t in (('read every shape', t_read), ('write (ImportLayer)', t_write),
                 ('ogr2ogr copy', t_ogr), ('cp of the three files', t_cp)):
    print('%-24s %8.1f ms %9.1f MB/s' % (label, t * 1000, mb / t))
print('ratios (higher = we are faster):')
print('  read  vs ogr2ogr copy %6.2f   vs cp %6.2f' % (t_ogr / t_read, t_cp / t_read))
print('  write vs ogr2ogr copy %6.2f   vs cp %6.2f' % (t_ogr / t_write, t_cp / t_write))
print('  read+write vs ogr2ogr copy %6.2f' % (t_ogr / (t_read + t_write)))
PY
