#!/usr/bin/env bash
# gdal_formats.sh - curvista-cli on the same layer as a shapefile and as a
# GeoPackage, with QGIS's Smooth on the GeoPackage, timed as whole processes
# in one run: wall time and peak RSS, and the GeoPackage path's ratios to the
# shapefile path's. bench/compare.sh runs it after its own table.
#
#   bench/gdal_formats.sh [-r RUNS] [-d "3"] [-o DIR] LAYER.shp...
#
#   -r RUNS   runs per tool and layer (default 3; the median is reported)
#   -d LIST   degrees (default "3")
#   -o DIR    work directory (default /tmp/curvista-gdal-formats); emptied first
#
# Environment: CURVISTA_CLI as in compare.sh; QGIS=0 skips QGIS; THREADS
# (default all cores) for curvista.
set -euo pipefail

RUNS=3; DEGREES="3"; WORK=/tmp/curvista-gdal-formats
while getopts "r:d:o:h" opt; do
    case "$opt" in
        r) RUNS=$OPTARG ;; d) DEGREES=$OPTARG ;; o) WORK=$OPTARG ;;
        *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { sed -n '2,16p' "$0"; exit 2; }

HERE=$(dirname "$(readlink -f "$0")")
ROOT=$(dirname "$HERE")
if [ -z "${CURVISTA_CLI:-}" ]; then
    for b in build-release build-perf build; do
        if [ -x "$ROOT/$b/cli/curvista-cli" ]; then CURVISTA_CLI=$ROOT/$b/cli/curvista-cli; break; fi
    done
fi
[ -x "${CURVISTA_CLI:-}" ] || { echo "curvista-cli not found: set CURVISTA_CLI" >&2; exit 2; }
THREADS=${THREADS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/runtime-$(id -u)}
mkdir -p "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
rm -rf "$WORK"; mkdir -p "$WORK"

median() { sort -g | awk '{a[NR]=$1} END{if (NR%2) print a[(NR+1)/2]; else printf "%.3f\n", (a[NR/2]+a[NR/2+1])/2}'; }

# measure LABEL OUTPUT COMMAND...: RUNS runs, OUTPUT removed before each;
# prints "LABEL median_s rss_MB".
measure() {
    local label=$1 out=$2 r; shift 2
    : > "$WORK/times.txt"
    for r in $(seq 1 "$RUNS"); do
        rm -rf "${out%.*}".* "$out"
        sync
        /usr/bin/time -f "%e %M" -o "$WORK/rss.txt" "$@" > "$WORK/log.txt" 2>&1 ||
            { echo "$label FAILED:" >&2; cat "$WORK/log.txt" >&2; echo "$label FAILED -"; return; }
        tail -1 "$WORK/rss.txt" >> "$WORK/times.txt"
    done
    echo "$label $(awk '{print $1}' "$WORK/times.txt" | median) $(awk '{print $2}' "$WORK/times.txt" | median | awk '{printf "%.1f", $1/1024}')"
}

printf '%-22s %-16s %2s %9s %9s %8s %8s\n' tool layer d median_s rss_MB x_time x_rss
for layer in "$@"; do
    in=$(readlink -f "$layer")
    name=$(basename "$in" .shp)
    gpkg=$WORK/$name.gpkg
    ogr2ogr -q -nln "$name" "$gpkg" "$in"
    cat "${in%.shp}".* "$gpkg" > /dev/null   # warm cache alike
    for d in $DEGREES; do
        read -r _ st sr < <(measure shp "$WORK/out_shp.shp" "$CURVISTA_CLI" -q --threads "$THREADS" -d "$d" -o "$WORK/out_shp.shp" "$in")
        rows=("curvista-shp $st $sr")
        rows+=("$(measure curvista-gpkg "$WORK/out.gpkg" "$CURVISTA_CLI" -q --threads "$THREADS" -d "$d" -o "$WORK/out.gpkg" "$gpkg")")
        rows+=("$(measure curvista-gpkg-to-shp "$WORK/out_g.shp" "$CURVISTA_CLI" -q --threads "$THREADS" -d "$d" -o "$WORK/out_g.shp" "$gpkg")")
        if [ "${QGIS:-1}" = 1 ] && command -v qgis_process.bin > /dev/null; then
            rows+=("$(measure qgis-gpkg "$WORK/qgis.gpkg" qgis_process.bin run native:smoothgeometry --INPUT="$gpkg" --ITERATIONS="$d" --OFFSET=0.25 --MAX_ANGLE=180 --OUTPUT="$WORK/qgis.gpkg")")
        fi
        for row in "${rows[@]}"; do
            read -r label t r <<< "$row"
            awk -v l="$label" -v n="$name" -v d="$d" -v t="$t" -v r="$r" -v st="$st" -v sr="$sr" 'BEGIN {
                xt = (t + 0 > 0 && st > 0) ? sprintf("%.2f", t / st) : "-"
                xr = (r + 0 > 0 && sr > 0) ? sprintf("%.2f", r / sr) : "-"
                printf "%-22s %-16s %2s %9s %9s %8s %8s\n", l, n, d, t, r, xt, xr }'
        done
    done
done
echo
echo "x_time, x_rss: the tool's median wall time and peak RSS divided by curvista-shp's"
echo "(curvista-cli on the same layer as a shapefile, shapefile out)."
