#!/usr/bin/env bash
# compare.sh - curvista-cli against the copy floor and the smoothing tools a GIS
# user would use otherwise, timed as whole processes (shapefile in, shapefile
# out, warm cache) in one run, so that the ratios come from the same machine
# state.
#
#   bench/compare.sh [-r RUNS] [-d "1 3"] [-t "1 2 N"] [-o DIR] LAYER.shp...
#
#   -r RUNS   runs per tool and layer (default 3; the median is reported)
#   -d LIST   degrees (default "1 3")
#   -t LIST   curvista thread counts (default "1 2 <all cores>"); the largest
#             one is the reference of the ratio column
#   -o DIR    work directory for outputs and results.tsv (default
#             /tmp/curvista-compare); it is emptied first
#
# Environment:
#   CURVISTA_CLI  the curvista-cli to measure (default build-release/cli/curvista-cli
#                 next to this script's folder, then build-perf, then build)
#   PEERS         peers to run, space separated (default "postgis qgis"; add
#                 "grass" for GRASS, which takes minutes at 5M vertices, and
#                 "mapshaper" for mapshaper -smooth, the peer that keeps
#                 shared arcs and line junctions as --coverage does)
#   GDAL_FORMATS  1 (default): afterwards bench/gdal_formats.sh times the same
#                 layers as GeoPackages (curvista to GeoPackage and to .shp,
#                 QGIS's Smooth) against the shapefile path; 0 skips it
#   COVERAGE      1 (default): polygon and line layers also run with
#                 --coverage, at the first and the largest thread count; 0
#                 skips them
#   MAPSHAPER     the mapshaper to run (default: on the PATH, else
#                 MAPSHAPER_DIR/node_modules/.bin/mapshaper, installed there
#                 with npm when missing; MAPSHAPER_DIR defaults to
#                 /tmp/curvista-mapshaper, outside the repository)
#   MS_DIST MS_ANGLE  mapshaper -smooth distance (default 10 map units, about
#                 a mean segment of the generated layers) and max-bend-angle
#                 (default per degree 3, 1, 0.3: about 2x, 4x and 6.7x the
#                 vertices; it does not double)
#   GRASS_THRESH  v.generalize threshold in map units (default: a value per kind
#                 and degree that gives about 2^d times the input vertices on
#                 the layers of gen_layers)
#   PGHOST PGPORT PGUSER PGDATABASE  PostGIS server (default the throwaway
#                 cluster of pg_cluster.sh on 127.0.0.1:54329, started when down)
#   DEGREE1_MAX   layers with more input vertices than this skip degree 1
#                 (default 1000000: degree 1 is the cheap case, 1M shows it)
#   CALLGRIND     1: afterwards bench/repair_cost.sh prints default/--exact on
#                 one thread in instructions counted by callgrind (slow: about
#                 50x a plain run); 0 (default) skips it
#   EXACT         1 (default): every layer also runs with --exact on one
#                 thread, against the default on one thread: what cutting sharp
#                 corners and mending what smoothing broke cost (a layer with
#                 many acute corners: gen_layers's acute_SIZE.shp); 0 skips it
#
# What is printed: per layer and degree, every tool's median/min/max wall time,
# median peak RSS, output records and vertices, and its time divided by
# curvista's with all threads; then per layer the targets: the fastest peer
# against curvista with 2 and with all threads, curvista against the cp floor,
# curvista's peak RSS against its output geometry (.shp bytes), and curvista's
# seconds per million input vertices over the layer sizes (linearity). Every
# curvista output is compared byte for byte (cmp) with the one of the first
# thread count, for .shp, .shx and .dbf.
set -euo pipefail

RUNS=3; DEGREES="1 3"; THREADS="1 2 $(nproc)"; WORK=/tmp/curvista-compare
while getopts "r:d:t:o:h" opt; do
    case "$opt" in
        r) RUNS=$OPTARG ;; d) DEGREES=$OPTARG ;; t) THREADS=$OPTARG ;; o) WORK=$OPTARG ;;
        *) sed -n '2,40p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,40p' "$0"; exit 2; }

HERE=$(dirname "$(readlink -f "$0")")
ROOT=$(dirname "$HERE")
if [ -z "${CURVISTA_CLI:-}" ]; then
    for b in build-release build-perf build; do
        if [ -x "$ROOT/$b/cli/curvista-cli" ]; then CURVISTA_CLI=$ROOT/$b/cli/curvista-cli; break; fi
    done
fi
[ -x "${CURVISTA_CLI:-}" ] || { echo "curvista-cli not found: set CURVISTA_CLI" >&2; exit 2; }
export CURVISTA_CLI
PEERS=${PEERS:-"postgis qgis"}
DEGREE1_MAX=${DEGREE1_MAX:-1000000}
export PGHOST=${PGHOST:-127.0.0.1} PGPORT=${PGPORT:-54329} PGUSER=${PGUSER:-postgres} PGDATABASE=${PGDATABASE:-bench}
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
COUNT="python3 $HERE/shpcount.py"
MAXT=$(echo $THREADS | tr ' ' '\n' | sort -n | tail -1)
FIRSTT=${THREADS%% *}

rm -rf "$WORK"; mkdir -p "$WORK"
RES=$WORK/results.tsv
printf 'tool\tlayer\tkind\tin_vertices\tdegree\twall_median_s\twall_min_s\twall_max_s\tpeak_rss_mb\tout_records\tout_vertices\tout_shp_bytes\n' > "$RES"

have() { command -v "$1" > /dev/null 2>&1; }
median() { sort -g | awk '{a[NR]=$1} END{if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }

# ------------------------------------------------------------------- tools --
# run_<tool> is timed; clean_<tool> runs untimed before each run. Both see
# IN, D, KIND, NAME and TDIR (the tool's output folder for this layer).
run_curvista() { "$CURVISTA_CLI" -q --overwrite --threads "$CT" -d "$D" -o "$TDIR/${NAME}_d$D.shp" "$IN" > "$TDIR/log.txt" 2>&1; }
clean_curvista() { rm -f "$TDIR/${NAME}_d$D".*; }
run_curvista_exact() { "$CURVISTA_CLI" -q --overwrite --exact --threads 1 -d "$D" -o "$TDIR/${NAME}_d$D.shp" "$IN" > "$TDIR/log.txt" 2>&1; }
clean_curvista_exact() { rm -f "$TDIR/${NAME}_d$D".*; }
# The same with --coverage: shared boundaries, or line junctions, kept.
run_curvista_cov() { "$CURVISTA_CLI" -q --overwrite --coverage --threads "$CT" -d "$D" -o "$TDIR/${NAME}_d$D.shp" "$IN" > "$TDIR/log.txt" 2>&1; }
clean_curvista_cov() { rm -f "$TDIR/${NAME}_d$D".*; }

# A file the size of curvista's output main file, copied: the I/O floor.
run_cp() { cp "$FLOOR_SRC" "$TDIR/floor.bin"; }
clean_cp() { rm -f "$TDIR/floor.bin"; }

run_qgis() {
    qgis_process.bin run native:smoothgeometry --INPUT="$IN" --ITERATIONS="$D" \
        --OFFSET=0.25 --MAX_ANGLE=180 --OUTPUT="$TDIR/${NAME}_d$D.shp" > "$TDIR/log.txt" 2>&1
}
clean_qgis() { rm -f "$TDIR/${NAME}_d$D".*; }

pg_ready() {
    psql -qAtc "select 1" > /dev/null 2>&1 && return 0
    [ "$PGHOST:$PGPORT" = 127.0.0.1:54329 ] || return 1
    PGPORT=$PGPORT bash "$HERE/pg_cluster.sh" start > /dev/null && psql -qAtc "select 1" > /dev/null 2>&1
}
run_postgis() {
    shp2pgsql -s "$PG_SRID" -D "$IN" public.bench_in 2> "$TDIR/shp2pgsql.log" | psql -q -v ON_ERROR_STOP=1 > /dev/null
    ogr2ogr -f "ESRI Shapefile" "$TDIR/${NAME}_d$D.shp" \
        PG:"host=$PGHOST port=$PGPORT user=$PGUSER dbname=$PGDATABASE" -nln "${NAME}_d$D" \
        -sql "select $PG_COLS, ST_ChaikinSmoothing(geom, $D, true) as geom from bench_in order by gid"
}
clean_postgis() {
    rm -f "$TDIR/${NAME}_d$D".*
    psql -qAtc "drop table if exists bench_in" > /dev/null 2>&1
}

# v.generalize method=chaiken has no pass count: it subdivides until points are
# closer than the threshold. These thresholds give about 2^d times the input
# vertices on the generated layers (segments of about 10 m for lines, 5..140 m
# for polygon rings).
grass_threshold() {
    case "$KIND-$D" in
        lines-1) echo 6.6 ;; lines-2) echo 3.4 ;; lines-3) echo 1.84 ;;
        polygons-1) echo 8.6 ;; polygons-2) echo 4.6 ;; *) echo 2.68 ;;
    esac
}
run_grass() {
    local t=line; [ "$KIND" = polygons ] && t=area
    # A layer without a .prj gets a plain XY location; v.in.ogr -o then takes
    # it without a projection check.
    local location=$IN override=""
    if [ ! -f "${IN%.shp}.prj" ]; then location=XY; override=-o; fi
    cat > "$TDIR/job.sh" <<EOF
set -e
v.in.ogr $override input="$IN" output=src --overwrite --quiet
v.generalize input=src output=smooth method=chaiken threshold=${GRASS_THRESH:-$(grass_threshold)} iterations=$D --overwrite --quiet
v.out.ogr -m input=smooth type=$t output="$TDIR/${NAME}_d$D.shp" format=ESRI_Shapefile --overwrite --quiet
EOF
    grass --tmp-location "$location" --exec bash "$TDIR/job.sh" > "$TDIR/log.txt" 2>&1
}
clean_grass() { rm -f "$TDIR/${NAME}_d$D".*; }

# mapshaper -smooth: a Gaussian smoother over shared arcs, no pass count.
mapshaper_ready() {
    if [ -z "${MAPSHAPER:-}" ]; then
        MAPSHAPER=$(command -v mapshaper || true)
        local dir=${MAPSHAPER_DIR:-/tmp/curvista-mapshaper}
        if [ -z "$MAPSHAPER" ]; then
            MAPSHAPER=$dir/node_modules/.bin/mapshaper
            if [ ! -x "$MAPSHAPER" ] && have npm; then
                mkdir -p "$dir"
                (cd "$dir" && npm install --no-audit --no-fund mapshaper@0.8.14 > npm.log 2>&1) || true
            fi
        fi
    fi
    export MAPSHAPER
    [ -x "$MAPSHAPER" ]
}
run_mapshaper() {
    local angle=${MS_ANGLE:-}
    [ -n "$angle" ] || case "$D" in 1) angle=3 ;; 2) angle=1 ;; *) angle=0.3 ;; esac
    "$MAPSHAPER" -i "$IN" -smooth "${MS_DIST:-10}" max-bend-angle="$angle" \
        -o "$TDIR/${NAME}_d$D.shp" > "$TDIR/log.txt" 2>&1
}
clean_mapshaper() { rm -f "$TDIR/${NAME}_d$D".*; }

export -f run_curvista run_curvista_exact run_curvista_cov run_cp run_qgis run_postgis run_grass grass_threshold run_mapshaper

# time_tool TOOL LABEL: RUNS timed runs, one results.tsv line.
time_tool() {
    local tool=$1 label=$2 r t0 t1 out
    export TDIR=$WORK/$label/$NAME
    mkdir -p "$TDIR"
    : > "$TDIR/times.txt"
    for r in $(seq 1 "$RUNS"); do
        "clean_$tool"
        sync
        t0=$(date +%s.%N)
        if ! /usr/bin/time -f "%M" -o "$TDIR/rss.txt" bash -c "run_$tool"; then
            echo "$label on $NAME d=$D FAILED (see $TDIR)" >&2
            printf '%s\t%s\t%s\t%s\t%s\tFAILED\t\t\t\t\t\t\n' "$label" "$NAME" "$KIND" "$IN_VERTS" "$D" >> "$RES"
            return 1
        fi
        t1=$(date +%s.%N)
        echo "$(echo "$t1 - $t0" | bc -l) $(tail -1 "$TDIR/rss.txt")" >> "$TDIR/times.txt"
    done
    local med min max rss recs=- verts=- bytes
    med=$(awk '{print $1}' "$TDIR/times.txt" | median)
    min=$(awk '{print $1}' "$TDIR/times.txt" | sort -g | head -1)
    max=$(awk '{print $1}' "$TDIR/times.txt" | sort -g | tail -1)
    rss=$(awk '{print $2}' "$TDIR/times.txt" | median | awk '{printf "%.1f", $1/1024}')
    if [ "$tool" = cp ]; then
        out=$TDIR/floor.bin; bytes=$(stat -c %s "$out")
    else
        out=$TDIR/${NAME}_d$D.shp
        read -r recs _ verts bytes < <($COUNT "$out")
    fi
    printf '%s\t%s\t%s\t%s\t%s\t%.3f\t%.3f\t%.3f\t%s\t%s\t%s\t%s\n' "$label" "$NAME" "$KIND" "$IN_VERTS" "$D" \
        "$med" "$min" "$max" "$rss" "$recs" "$verts" "$bytes" >> "$RES"
}

# ------------------------------------------------------------------ layers --
echo "curvista-cli: $CURVISTA_CLI ($(nproc) cores), runs: $RUNS, threads: $THREADS, peers: $PEERS"
IDENTICAL=$WORK/identical.txt; : > "$IDENTICAL"
for layer in "$@"; do
    export IN; IN=$(readlink -f "$layer")
    export NAME; NAME=$(basename "$IN" .shp)
    read -r _ _ IN_VERTS _ < <($COUNT "$IN")
    case "$(od -An -tu4 -j32 -N4 "$IN" | tr -d ' ')" in
        3|13|23) KIND=lines ;; 5|15|25) KIND=polygons ;;
        *) echo "$IN: neither lines nor polygons" >&2; continue ;;
    esac
    export KIND
    cat "${IN%.shp}".* > /dev/null   # warm cache for every tool alike
    for D in $DEGREES; do
        export D
        if [ "$D" = 1 ] && [ "$IN_VERTS" -gt "$DEGREE1_MAX" ]; then continue; fi
        echo "== $NAME ($KIND, $IN_VERTS vertices) d=$D"
        for CT in $THREADS; do
            export CT
            time_tool curvista "curvista-t$CT" || true
        done
        ref=$WORK/curvista-t$FIRSTT/$NAME/${NAME}_d$D
        for CT in $THREADS; do
            [ "$CT" = "$FIRSTT" ] && continue
            for ext in shp shx dbf; do
                if cmp -s "$ref.$ext" "$WORK/curvista-t$CT/$NAME/${NAME}_d$D.$ext"; then
                    echo "$NAME d=$D .$ext threads $FIRSTT vs $CT: identical" >> "$IDENTICAL"
                else
                    echo "$NAME d=$D .$ext threads $FIRSTT vs $CT: DIFFERENT" >> "$IDENTICAL"
                fi
            done
        done
        if [ "${EXACT:-1}" = 1 ]; then
            if ! echo " $THREADS " | grep -q " 1 "; then
                CT=1 time_tool curvista "curvista-t1" || true
            fi
            time_tool curvista_exact "curvista-exact-t1" || true
            rm -f "$WORK/curvista-exact-t1/$NAME/${NAME}_d$D".*
            [ "$FIRSTT" = 1 ] || rm -f "$WORK/curvista-t1/$NAME/${NAME}_d$D".*
        fi
        # Also with --coverage, at the first and the largest thread count,
        # which must give the same bytes as well.
        if [ "${COVERAGE:-1}" = 1 ]; then
            for CT in $FIRSTT $MAXT; do
                export CT
                time_tool curvista_cov "curvista-cov-t$CT" || true
            done
            cref=$WORK/curvista-cov-t$FIRSTT/$NAME/${NAME}_d$D
            if [ "$MAXT" != "$FIRSTT" ]; then
                for ext in shp shx dbf; do
                    if cmp -s "$cref.$ext" "$WORK/curvista-cov-t$MAXT/$NAME/${NAME}_d$D.$ext"; then
                        echo "$NAME d=$D .$ext --coverage threads $FIRSTT vs $MAXT: identical" >> "$IDENTICAL"
                    else
                        echo "$NAME d=$D .$ext --coverage threads $FIRSTT vs $MAXT: DIFFERENT" >> "$IDENTICAL"
                    fi
                done
            fi
            rm -f "$cref".* "$WORK/curvista-cov-t$MAXT/$NAME/${NAME}_d$D".*
        fi
        export FLOOR_SRC=$WORK/floor-src.bin
        if [ -f "$ref.shp" ]; then
            head -c "$(stat -c %s "$ref.shp")" /dev/urandom > "$FLOOR_SRC"
        else
            head -c $(( $(stat -c %s "$IN") << D )) /dev/urandom > "$FLOOR_SRC"
        fi
        # Outputs go once counted and compared: a run over the 5M layers
        # would otherwise leave gigabytes behind.
        for CT in $THREADS; do
            [ "$CT" = "$FIRSTT" ] || rm -f "$WORK/curvista-t$CT/$NAME/${NAME}_d$D".*
        done
        time_tool cp cp || true
        rm -f "$FLOOR_SRC" "$WORK/cp/$NAME/floor.bin"
        for peer in $PEERS; do
            case "$peer" in
                qgis) have qgis_process.bin || { echo "qgis: qgis_process.bin not installed, skipped" >&2; continue; } ;;
                grass) have grass || { echo "grass: not installed, skipped" >&2; continue; } ;;
                mapshaper) mapshaper_ready || { echo "mapshaper: not found and not installed, skipped" >&2; continue; } ;;
                postgis)
                    { have shp2pgsql && have ogr2ogr && pg_ready; } || { echo "postgis: not available, skipped" >&2; continue; }
                    PG_SRID=$(gdalsrsinfo -o epsg "$IN" 2> /dev/null | grep -o 'EPSG:[0-9]*' | head -1 | cut -d: -f2 || true)
                    export PG_SRID=${PG_SRID:-0}
                    # The columns come from a first import; the timed runs import again.
                    psql -qAtc "drop table if exists bench_in" > /dev/null 2>&1
                    shp2pgsql -s "$PG_SRID" -D "$IN" public.bench_in 2> /dev/null | psql -q -v ON_ERROR_STOP=1 > /dev/null
                    PG_COLS=$(psql -qAtc "select string_agg(quote_ident(column_name), ',' order by ordinal_position) from information_schema.columns where table_name = 'bench_in' and column_name not in ('gid', 'geom')")
                    export PG_COLS ;;
                *) echo "unknown peer $peer, skipped" >&2; continue ;;
            esac
            time_tool "$peer" "$peer" || true
            rm -f "$WORK/$peer/$NAME/${NAME}_d$D".*
        done
        rm -f "$ref".*
    done
done

# ------------------------------------------------------------------ report --
echo
awk -F'\t' -v ref="curvista-t$MAXT" '
NR == 1 { next }
{ key = $2 SUBSEP $5; rows[++n] = $0; if ($1 == ref && $6 != "FAILED") base[key] = $6 }
END {
    printf "%-14s %-12s %2s %9s %8s %8s %9s %9s %11s %10s\n", "tool", "layer", "d", "median_s", "min_s", "max_s", "rss_MB", "records", "vertices", "x_curvista"
    for (i = 1; i <= n; i++) {
        split(rows[i], f, "\t"); key = f[2] SUBSEP f[5]
        r = (f[6] != "FAILED" && base[key] > 0) ? sprintf("%.2f", f[6] / base[key]) : "-"
        printf "%-14s %-12s %2s %9s %8s %8s %9s %9s %11s %10s\n", f[1], f[2], f[5], f[6], f[7], f[8], f[9], f[10], f[11], r
    }
}' "$RES"
echo
echo "x_curvista: the tool's median wall time divided by curvista-t$MAXT's on the same layer and degree."
echo
awk -F'\t' -v maxt="$MAXT" '
NR == 1 { next }
$6 == "FAILED" { next }
{
    key = $2 SUBSEP $5; keys[key] = 1; layer[key] = $2; deg[key] = $5; kind[key] = $3; verts[key] = $4
    if ($1 ~ /^curvista-cov-t/) { next }
    if ($1 ~ /^curvista-t/) {
        t = substr($1, 11); ct[key, t] = $6
        if (t == maxt) { rss[key] = $9; outb[key] = $12 }
    } else if ($1 == "cp") { cp[key] = $6 }
    else if (!(key in best) || $6 < best[key]) { best[key] = $6; bestname[key] = $1 }
}
END {
    printf "%-12s %2s %-9s %9s %9s %9s %12s %12s %9s %11s %10s\n", "layer", "d", "fastest", "peer_s", "cv_t2_s", "cv_tN_s", "peer/cv_t2", "peer/cv_tN", "cv_tN/cp", "rss/outgeom", "s_per_Mv"
    for (key in keys) {
        p = (key in best) ? best[key] : ""
        t2 = ct[key, 2]; tn = ct[key, maxt]
        printf "%-12s %2s %-9s %9s %9s %9s %12s %12s %9s %11s %10s\n", layer[key], deg[key], (p == "" ? "-" : bestname[key]), (p == "" ? "-" : p), (t2 == "" ? "-" : t2), (tn == "" ? "-" : tn),
            (p != "" && t2 > 0 ? sprintf("%.1f", p / t2) : "-"), (p != "" && tn > 0 ? sprintf("%.1f", p / tn) : "-"),
            (cp[key] > 0 && tn > 0 ? sprintf("%.2f", tn / cp[key]) : "-"),
            (outb[key] > 0 ? sprintf("%.2f", rss[key] * 1048576 / outb[key]) : "-"),
            (tn > 0 ? sprintf("%.3f", tn / (verts[key] / 1e6)) : "-")
    }
}' "$RES" | { read -r head; echo "$head"; sort -k2,2n -k1,1; }
echo
echo "peer/cv_t2, peer/cv_tN: how many times faster curvista is than the fastest peer (targets 5 and 10)."
echo "cv_tN/cp: curvista with all threads against the copy floor (target <= 4 at 5M)."
echo "rss/outgeom: curvista's peak RSS against its output .shp bytes (target <= 1.5)."
echo "s_per_Mv: curvista's seconds per million input vertices (linear when flat over the sizes)."
echo
awk -F'\t' -v maxt="$MAXT" '
NR == 1 { next }
$6 == "FAILED" { next }
{ key = $2 SUBSEP $5; layer[key] = $2; deg[key] = $5 }
$1 == "curvista-t" maxt { plain[key] = $6 }
$1 == "curvista-cov-t" maxt { cov[key] = $6; keys[key] = 1 }
$1 == "grass" { grass[key] = $6 }
$1 == "mapshaper" { ms[key] = $6 }
END {
    if (length(keys) == 0) exit
    printf "%-12s %2s %9s %9s %12s %9s %12s %9s %12s\n", "layer", "d", "cv_tN_s", "cov_tN_s", "cov/normal", "grass_s", "grass/cov", "ms_s", "ms/cov"
    for (key in keys) {
        printf "%-12s %2s %9s %9s %12s %9s %12s %9s %12s\n", layer[key], deg[key], (key in plain ? plain[key] : "-"), cov[key],
            (plain[key] > 0 ? sprintf("%.2f", cov[key] / plain[key]) : "-"), (key in grass ? grass[key] : "-"),
            (key in grass && cov[key] > 0 ? sprintf("%.1f", grass[key] / cov[key]) : "-"), (key in ms ? ms[key] : "-"),
            (key in ms && cov[key] > 0 ? sprintf("%.1f", ms[key] / cov[key]) : "-")
    }
}' "$RES" | { read -r head || exit 0; echo "$head"; sort -k2,2n -k1,1; }
echo
echo "cov/normal: --coverage against the plain job, all threads (target <= 2);"
echo "grass/cov: how many times faster --coverage is than GRASS v.generalize (target >= 20);"
echo "ms/cov: how many times faster --coverage is than mapshaper -smooth (target >= 10 on lines)."
awk -F'\t' '
NR == 1 { next }
$6 == "FAILED" { next }
{ key = $2 SUBSEP $5; layer[key] = $2; deg[key] = $5 }
$1 == "curvista-t1" { plain[key] = $6 }
$1 == "curvista-exact-t1" { exact[key] = $6; keys[key] = 1 }
END {
    if (length(keys) == 0) exit
    printf "%-12s %2s %12s %12s %14s\n", "layer", "d", "default_t1_s", "exact_t1_s", "default/exact"
    for (key in keys) {
        printf "%-12s %2s %12s %12s %14s\n", layer[key], deg[key], (key in plain ? plain[key] : "-"), exact[key],
            (key in plain && exact[key] > 0 ? sprintf("%.2f", plain[key] / exact[key]) : "-")
    }
}' "$RES" | { read -r head || exit 0; echo; echo "$head"; sort -k2,2n -k1,1; }
echo
echo "default/exact: the default (no needles, broken geometry mended) against --exact, one thread (target <= 1.25)."
# The same ratio in instructions (callgrind), which one run measures to
# about 0.01 %: seconds on a shared machine cannot tell a few percent.
if [ "${CALLGRIND:-0}" = 1 ]; then
    echo
    echo "default/exact in instructions (bench/repair_cost.sh):"
    "$HERE/repair_cost.sh" -d "$DEGREES" "$CURVISTA_CLI" "$@"
fi
echo
echo "Byte identity of curvista's outputs across thread counts:"
if [ -s "$IDENTICAL" ]; then cat "$IDENTICAL"; else echo "(only one thread count run)"; fi
grep -q DIFFERENT "$IDENTICAL" && { echo "OUTPUTS DIFFER across thread counts" >&2; exit 1; }
if [ "${GDAL_FORMATS:-1}" = 1 ]; then
    echo
    echo "The same layers as GeoPackages (bench/gdal_formats.sh):"
    QGIS=$(echo " $PEERS " | grep -q " qgis " && echo 1 || echo 0) \
        "$HERE/gdal_formats.sh" -r "$RUNS" -d "$DEGREES" -o "$WORK/gdal-formats" "$@"
fi
exit 0
