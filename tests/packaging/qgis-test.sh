#!/bin/sh
# qgis-test.sh BUILD SOURCE: the Processing provider, loaded by qgis_process
# from the build tree (QGIS_PLUGINPATH), lists its algorithm and smooths
# the sample lines and polygons, a GeoPackage into a shapefile and the
# chosen layer of a GeoPackage into a GeoPackage; OGR reads the vertex
# counts, fields and attribute values curvista-cli gives. QGIS's profile and every output live in one temporary
# folder, removed at the end.
set -eu
build=$1
source=$2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/curvista-qgis.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "qgis-test: $*" >&2
  exit 1
}

# QGIS keeps its profile under HOME; the plugin's folder gets no bytecode.
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_DATA_HOME="$tmp/home/.local/share"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen PYTHONDONTWRITEBYTECODE=1
export QGIS_PLUGINPATH="$build/qgis" CURVISTA_CLI="$build/cli/curvista-cli"
[ -f "$QGIS_PLUGINPATH/curvista/metadata.txt" ] || fail "no plugin in $QGIS_PLUGINPATH"

# Debian's wrapper script passes an option its binary does not know.
qgis=""
for candidate in qgis_process qgis_process.bin; do
  if command -v "$candidate" >/dev/null 2>&1 && "$candidate" --version >/dev/null 2>&1; then
    qgis=$candidate
    break
  fi
done
[ -n "$qgis" ] || fail "neither qgis_process nor qgis_process.bin runs (scripts/install-deps.sh installs qgis)"

# A plugin runs once enabled in the profile, as the plugin manager would.
profile="$XDG_DATA_HOME/QGIS/QGIS3/profiles/default/QGIS"
mkdir -p "$profile"
printf '[PythonPlugins]\ncurvista=true\n' >"$profile/QGIS3.ini"

"$qgis" list >"$tmp/list" 2>"$tmp/list.err" || {
  cat "$tmp/list.err" >&2
  fail "$qgis list failed"
}
grep -q "curvista:smooth	Wygładź linie i poligony" "$tmp/list" || {
  cat "$tmp/list.err" >&2
  fail "$qgis list has no curvista:smooth \"Wygładź linie i poligony\""
}

count() { /usr/bin/python3 "$source/tests/packaging/count_vertices.py" "$@"; }
names=$(count "$source/examples/rzeki.shp" NAZWA | tail -n +2)

# run NAME INPUT DEGREE EXPECTED: one run, its log kept, its counts checked.
run() {
  name=$1
  input=$2
  degree=$3
  expected=$4
  output="$tmp/out/$name.shp"
  "$qgis" run curvista:smooth -- "INPUT=$input" "DEGREE=$degree" KEEP_ATTRIBUTES=true \
    "OUTPUT=$output" >"$tmp/$name.log" 2>&1 || {
    cat "$tmp/$name.log" >&2
    fail "$name: $qgis run failed"
  }
  grep -q "Zakończono wygładzanie" "$tmp/$name.log" || {
    cat "$tmp/$name.log" >&2
    fail "$name: no summary in the log"
  }
  counts=$(count "$output" | head -1)
  [ "$counts" = "$expected" ] || fail "$name: $counts features and vertices, not $expected"
  echo "qgis-test: $name (degree $degree): $counts features and vertices"
}

mkdir "$tmp/out"
run rzeki "$source/examples/rzeki.shp" 2 "5 176"
[ "$(count "$tmp/out/rzeki.shp" NAZWA | tail -n +2)" = "$names" ] || fail "rzeki: attribute values not kept"
run jeziora "$source/examples/jeziora.shp" 3 "4 632"
ogr2ogr -f GPKG -nlt MULTILINESTRING -nln rzeki "$tmp/rzeki.gpkg" "$source/examples/rzeki.shp"
run rzeki_gpkg "$tmp/rzeki.gpkg" 1 "5 96"
[ "$(count "$tmp/out/rzeki_gpkg.shp" NAZWA | tail -n +2)" = "$names" ] ||
  fail "rzeki_gpkg: attribute values not kept"

# A GeoPackage goes to curvista-cli as it is and comes back as one, the
# output's format taken from its name: long field names, 64-bit integers and
# dates stay what they are (a shapefile on the way would cut and convert
# them), and of a GeoPackage with two layers the chosen one is smoothed.
/usr/bin/python3 - "$tmp/dwie.gpkg" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("GPKG").CreateDataSource(sys.argv[1])
for name, count in (("rzeki", 3), ("druga", 2)):
    layer = source.CreateLayer(name, None, ogr.wkbLineString)
    layer.CreateField(ogr.FieldDefn("nazwa_rzeki_pelna", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("dlugosc_w_milimetrach", ogr.OFTInteger64))
    layer.CreateField(ogr.FieldDefn("zmierzono", ogr.OFTDate))
    for i in range(count):
        feature = ogr.Feature(layer.GetLayerDefn())
        feature.SetField("nazwa_rzeki_pelna", "Łódka %s %d" % (name, i))
        feature.SetField("dlugosc_w_milimetrach", 5000000000 + i)
        feature.SetField("zmierzono", "2024-05-%02d" % (i + 1))
        feature.SetGeometry(ogr.CreateGeometryFromWkt(
            "LINESTRING(%d 0,%d 10,%d 0,%d 10)" % (i * 50, i * 50 + 10, i * 50 + 20, i * 50 + 30)))
        layer.CreateFeature(feature)
    layer = None
source = None
PY
describe() {
  /usr/bin/python3 - "$@" <<'PY'
import sys
from osgeo import ogr
source = ogr.Open(sys.argv[1])
layer = source.GetLayerByName(sys.argv[2]) if len(sys.argv) > 2 else source.GetLayer(0)
defn = layer.GetLayerDefn()
print(source.GetDriver().GetName(), layer.GetFeatureCount())
for i in range(defn.GetFieldCount()):
    field = defn.GetFieldDefn(i)
    print(field.GetName(), field.GetTypeName())
for feature in layer:
    print([feature.GetField(i) for i in range(defn.GetFieldCount())])
PY
}
for name in rzeki druga; do
  output="$tmp/out/dwie_$name.gpkg"
  "$qgis" run curvista:smooth -- "INPUT=$tmp/dwie.gpkg|layername=$name" DEGREE=2 KEEP_ATTRIBUTES=true \
    "OUTPUT=$output" >"$tmp/dwie_$name.log" 2>&1 || {
    cat "$tmp/dwie_$name.log" >&2
    fail "dwie.gpkg, layer $name: $qgis run failed"
  }
  grep -q -- "-l $name -- $tmp/dwie.gpkg" "$tmp/dwie_$name.log" || {
    cat "$tmp/dwie_$name.log" >&2
    fail "dwie.gpkg, layer $name: curvista-cli was not given the GeoPackage's layer itself"
  }
  describe "$tmp/dwie.gpkg" "$name" | sed 's/^GPKG [0-9]*$/GPKG/' >"$tmp/dwie_$name.in"
  describe "$output" | sed 's/^GPKG [0-9]*$/GPKG/' >"$tmp/dwie_$name.out"
  cmp -s "$tmp/dwie_$name.in" "$tmp/dwie_$name.out" || {
    diff "$tmp/dwie_$name.in" "$tmp/dwie_$name.out" >&2 || true
    fail "dwie.gpkg, layer $name: the output's format, fields or values differ (< input, > output)"
  }
  [ "$(describe "$output" | head -1)" = "GPKG $( [ $name = rzeki ] && echo 3 || echo 2)" ] ||
    fail "dwie.gpkg, layer $name: $(describe "$output" | head -1)"
done
echo "qgis-test: dwie.gpkg: each chosen layer smoothed into a GeoPackage with its fields as they were"

# Z kept on request, else dropped: lines of five vertices climbing from
# Z 10 to 50. Smoothed Z values are weighted means of the input's, so they
# stay in that range, and the ends keep theirs.
/usr/bin/python3 - "$tmp/wznios.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
layer = source.CreateLayer("wznios", None, ogr.wkbLineString25D)
for i in range(2):
    line = ogr.Geometry(ogr.wkbLineString25D)
    for k, (x, y) in enumerate([(0, 0), (10, 5), (20, 0), (30, 5), (40, 0)]):
        line.AddPoint(x + 100 * i, y, 10.0 * (k + 1))
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(line)
    layer.CreateFeature(feature)
layer = None
source = None
PY
# Z is kept by default, as QGIS's own tools keep it; "default" leaves the
# option out.
for keep in true false default; do
  output="$tmp/out/wznios_$keep.shp"
  option="KEEP_ZM=$keep"
  [ "$keep" = default ] && option="EXACT=false"
  "$qgis" run curvista:smooth -- "INPUT=$tmp/wznios.shp" DEGREE=2 "$option" \
    "OUTPUT=$output" >"$tmp/wznios_$keep.log" 2>&1 || {
    cat "$tmp/wznios_$keep.log" >&2
    fail "wznios, KEEP_ZM=$keep: $qgis run failed"
  }
  count "$output" --z >"$tmp/wznios_$keep.counts"
done
[ "$(head -1 "$tmp/wznios_true.counts")" = "$(head -1 "$tmp/wznios_false.counts")" ] ||
  fail "Z changed the vertex counts: $(cat "$tmp"/wznios_*.counts)"
[ "$(tail -1 "$tmp/wznios_true.counts")" = "Z 10 50" ] ||
  fail "KEEP_ZM=true: $(tail -1 "$tmp/wznios_true.counts"), not Z 10 50"
[ "$(tail -1 "$tmp/wznios_false.counts")" = "2D" ] ||
  fail "KEEP_ZM=false: $(tail -1 "$tmp/wznios_false.counts"), not 2D"
[ "$(tail -1 "$tmp/wznios_default.counts")" = "Z 10 50" ] ||
  fail "KEEP_ZM left out: $(tail -1 "$tmp/wznios_default.counts"), not Z 10 50"
echo "qgis-test: wznios (degree 2): $(head -1 "$tmp/wznios_true.counts") features and vertices, Z kept by default"

# Shared boundaries on request: two squares side by side. Smoothed apart,
# each rounds its corners and a gap opens between them (their union has
# two parts); smoothed as a coverage, the seam stays one line.
/usr/bin/python3 - "$tmp/dzialki.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
layer = source.CreateLayer("dzialki", None, ogr.wkbPolygon)
for wkt in ["POLYGON((0 0,0 10,10 10,10 0,0 0))", "POLYGON((10 0,10 10,20 10,20 0,10 0))"]:
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    layer.CreateFeature(feature)
layer = None
source = None
PY
"$qgis" run curvista:smooth -- "INPUT=$tmp/dzialki.shp" DEGREE=2 COVERAGE=true \
  "OUTPUT=$tmp/out/dzialki.shp" >"$tmp/dzialki.log" 2>&1 || {
  cat "$tmp/dzialki.log" >&2
  fail "dzialki, COVERAGE=true: $qgis run failed"
}
parts=$(/usr/bin/python3 - "$tmp/out/dzialki.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.Open(sys.argv[1])
shapes = [feature.GetGeometryRef().Clone() for feature in source.GetLayer(0)]
union = shapes[0].Union(shapes[1])
print(union.GetGeometryCount() if union.GetGeometryType() == ogr.wkbMultiPolygon else 1)
PY
)
[ "$parts" = 1 ] || fail "dzialki, COVERAGE=true: the union of the two squares has $parts parts, not 1"
echo "qgis-test: dzialki (degree 2, coverage): the two squares still share their boundary"

# A line network on request keeps its junction: a road ending inside
# another's segment still ends on it once both are smoothed.
/usr/bin/python3 - "$tmp/drogi.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
layer = source.CreateLayer("drogi", None, ogr.wkbLineString)
for wkt in ["LINESTRING(0 0,4 1,8 -1,12 1,16 0)", "LINESTRING(9.2 -0.4,11 4,9 8,10 12)"]:
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    layer.CreateFeature(feature)
layer = None
source = None
PY
for coverage in true false; do
  "$qgis" run curvista:smooth -- "INPUT=$tmp/drogi.shp" DEGREE=2 "COVERAGE=$coverage" \
    "OUTPUT=$tmp/out/drogi_$coverage.shp" >"$tmp/drogi_$coverage.log" 2>&1 || {
    cat "$tmp/drogi_$coverage.log" >&2
    fail "drogi, COVERAGE=$coverage: $qgis run failed"
  }
done
junction() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
from osgeo import ogr
# The source and the feature own the geometry: each is kept while it is read.
source = ogr.Open(sys.argv[1])
feature = source.GetLayer(0).GetNextFeature()
line = feature.GetGeometryRef()
print((9.2, -0.4) in [line.GetPoint_2D(i) for i in range(line.GetPointCount())])
PY
}
[ "$(junction "$tmp/out/drogi_true.shp")" = True ] || fail "drogi, COVERAGE=true: the junction is gone"
[ "$(junction "$tmp/out/drogi_false.shp")" = False ] ||
  fail "drogi, COVERAGE=false: the junction stayed, so the check shows nothing"
echo "qgis-test: drogi (degree 2, coverage): the side road still ends on the main one"

# The raw smoothing on request: a notch whose far side turns back sharply
# loops once smoothed, and only the repair (the default, which curvista-cli's
# own tests check) makes it valid again; GEOS judges.
/usr/bin/python3 - "$tmp/wciecie.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
layer = source.CreateLayer("wciecie", None, ogr.wkbPolygon)
feature = ogr.Feature(layer.GetLayerDefn())
feature.SetGeometry(ogr.CreateGeometryFromWkt(
    "POLYGON((0 0,0 100,40 100,45 80,44 95,60 100,100 100,100 0,0 0))"))
layer.CreateFeature(feature)
layer = None
source = None
PY
"$qgis" run curvista:smooth -- "INPUT=$tmp/wciecie.shp" DEGREE=2 EXACT=true \
  "OUTPUT=$tmp/out/wciecie.shp" >"$tmp/wciecie.log" 2>&1 || {
  cat "$tmp/wciecie.log" >&2
  fail "wciecie, EXACT=true: $qgis run failed"
}
valid=$(/usr/bin/python3 - "$tmp/out/wciecie.shp" <<'PY'
import sys
from osgeo import gdal, ogr
# GEOS says where a ring crosses itself; the verdict is all this needs.
gdal.PushErrorHandler("CPLQuietErrorHandler")
source = ogr.Open(sys.argv[1])
print(" ".join(str(feature.GetGeometryRef().IsValid()) for feature in source.GetLayer(0)))
PY
)
[ "$valid" = False ] || fail "wciecie, EXACT=true: validity '$valid', not the raw (invalid) ring"
echo "qgis-test: wciecie (degree 2, exact): the raw smoothing's looping ring is kept"

# A deviation bound on request: the log says how many stretches were held and
# how far the result moved at most, within the bound; without it neither.
for bound in 5 none; do
  option=""
  [ "$bound" = none ] || option="MAX_DEVIATION=$bound"
  "$qgis" run curvista:smooth -- "INPUT=$source/examples/rzeki.shp" DEGREE=3 $option \
    "OUTPUT=$tmp/out/rzeki_bound_$bound.shp" >"$tmp/rzeki_bound_$bound.log" 2>&1 || {
    cat "$tmp/rzeki_bound_$bound.log" >&2
    fail "rzeki, MAX_DEVIATION=$bound: $qgis run failed"
  }
done
grep -q "odcinki przytrzymane: " "$tmp/rzeki_bound_5.log" || fail "MAX_DEVIATION=5: no stretch held"
largest=$(sed -n 's/.*największe odchylenie: \([0-9.e+-]*\).*/\1/p' "$tmp/rzeki_bound_5.log" | head -1)
[ -n "$largest" ] || fail "MAX_DEVIATION=5: no largest deviation in the log"
/usr/bin/python3 -c "import sys; sys.exit(0 if 0 < float('$largest') <= 5 else 1)" ||
  fail "MAX_DEVIATION=5: the largest deviation is $largest"
if grep -q "odchylenie" "$tmp/rzeki_bound_none.log"; then
  fail "MAX_DEVIATION left out: the run was bounded"
fi
echo "qgis-test: rzeki (degree 3, MAX_DEVIATION=5): held, largest deviation $largest"

# A refusal of curvista-cli reaches the log and fails the run: the output
# may not be one of the input's files (a copy's, lest a fault cost the sample).
mkdir "$tmp/own"
cp "$source"/examples/rzeki.* "$tmp/own/"
if "$qgis" run curvista:smooth -- "INPUT=$tmp/own/rzeki.shp" DEGREE=2 \
  "OUTPUT=$tmp/own/rzeki.shp" >"$tmp/refused.log" 2>&1; then
  fail "a run onto its own input succeeded"
fi
grep -q "curvista-cli: Nie mozna zapisać warstwy pod tą samą nazwą" "$tmp/refused.log" || {
  cat "$tmp/refused.log" >&2
  fail "the refusal is not in the log"
}
cmp -s "$tmp/own/rzeki.shp" "$source/examples/rzeki.shp" || fail "the refused run changed its input"
# An output QGIS names as a layer inside a GeoPackage is refused before
# anything runs, saying to name a file instead.
if "$qgis" run curvista:smooth -- "INPUT=$tmp/own/rzeki.shp" DEGREE=2 \
  "OUTPUT=ogr:dbname='$tmp/out/w.gpkg' table=\"w\" (geom)" >"$tmp/ogr-output.log" 2>&1; then
  fail "an ogr: output was taken"
fi
grep -q "wskaż plik, np. wynik.gpkg" "$tmp/ogr-output.log" || {
  cat "$tmp/ogr-output.log" >&2
  fail "the ogr: output's refusal is not in the log"
}
[ ! -e "$tmp/out/w.gpkg" ] || fail "the refused ogr: output was written"

# The optional report layer: a hole near a corner of its shell is mended
# (the smoothed shell cuts the corner), the square beside it is not; the
# report names the one record, with its input geometry.
/usr/bin/python3 - "$tmp/naroznik.shp" <<'PY'
import sys
from osgeo import ogr
source = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(sys.argv[1])
layer = source.CreateLayer("naroznik", None, ogr.wkbPolygon)
for wkt in ["POLYGON((200 0,200 50,250 50,250 0,200 0))",
            "POLYGON((0 0,0 100,100 100,100 0,0 0),(12 12,49 12,49 50,12 50,12 12))"]:
    feature = ogr.Feature(layer.GetLayerDefn())
    feature.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
    layer.CreateFeature(feature)
layer = None
source = None
PY
"$qgis" run curvista:smooth -- "INPUT=$tmp/naroznik.shp" DEGREE=2 "OUTPUT=$tmp/out/naroznik.shp" \
  "REPORT=$tmp/out/raport.gpkg" >"$tmp/report.log" 2>&1 || {
  cat "$tmp/report.log" >&2
  fail "naroznik with a report: $qgis run failed"
}
grep -q "raport: $tmp/out/raport.gpkg, wiersze: 1" "$tmp/report.log" || {
  cat "$tmp/report.log" >&2
  fail "naroznik: the summary does not name the report"
}
rows=$(/usr/bin/python3 - "$tmp/out/raport.gpkg" "$tmp/naroznik.shp" <<'PY'
import sys
from osgeo import ogr
# The datasets and features stay referenced while their parts are read.
reports, sources = ogr.Open(sys.argv[1]), ogr.Open(sys.argv[2])
source = sources.GetLayer(0)
for feature in reports.GetLayer(0):
    record = source.GetFeature(feature["obiekt"] - 1)
    # The report's geometry is always a multi-polygon.
    wanted = ogr.ForceToMultiPolygon(record.GetGeometryRef().Clone()).ExportToWkt()
    same = feature.GetGeometryRef().ExportToWkt() == wanted
    print(feature["obiekt"], feature["naprawa"], same)
PY
)
[ "$rows" = "2 przebudowane pierścienie True" ] || fail "naroznik: report rows '$rows'"
# Without it, no report is asked for.
grep -q -- "--report" "$tmp/rzeki.log" && fail "a run without a report asked curvista-cli for one"
echo "qgis-test: $qgis lists curvista:smooth; 15 runs and 2 refusals as expected"
