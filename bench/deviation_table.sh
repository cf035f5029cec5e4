#!/bin/sh
# deviation_table.sh BUILD OUT LAYER.shp... : the table of --max-deviation
# runs. For every layer, degree (DEGREES, default "1 3") and bound (BOUNDS,
# default "0.1 0.5 2 10", layer units): GEOS's largest densified Hausdorff
# distance of any part (bench/deviation_check), the features over the bound
# (must be 0), the share of output vertices the bound changed, the summary's
# largest deviation and held stretches, and the wall time against the plain
# run (median of RUNS, default 3, on THREADS threads, default 1). CHECK=0
# leaves GEOS out (for timing large layers); EXTRA adds options to every
# run (e.g. --coverage). Prints a Markdown table; every output goes to OUT.
set -eu
build=$1
out=$2
shift 2
cli="$build/cli/curvista-cli"
check="$build/bench/deviation_check"
degrees=${DEGREES:-"1 3"}
bounds=${BOUNDS:-"0.1 0.5 2 10"}
runs=${RUNS:-3}
threads=${THREADS:-1}
extra=${EXTRA:-}
mkdir -p "$out"

# median wall time of $runs runs of the command
timed() {
  for i in $(seq "$runs"); do
    /usr/bin/time -f "%e" "$@" 2>&1 >/dev/null | tail -1
  done | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
}
figure() { sed -n "s/.*$1: \([0-9.e+-]*\).*/\1/p" | head -1; }

echo "| layer | d | D | GEOS largest | over D | vertices changed | summary largest | held stretches | plain s | bound s | ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for layer in "$@"; do
  name=$(basename "$layer" .shp)
  for d in $degrees; do
    plain="$out/${name}_d${d}_plain.shp"
    "$cli" -q --overwrite --threads "$threads" -d "$d" $extra -o "$plain" "$layer"
    tp=$(timed "$cli" -q --overwrite --threads "$threads" -d "$d" $extra -o "$plain" "$layer")
    for bound in $bounds; do
      result="$out/${name}_d${d}_D${bound}.shp"
      summary=$("$cli" --overwrite --threads "$threads" -d "$d" $extra --max-deviation "$bound" \
        -o "$result" "$layer")
      tb=$(timed "$cli" -q --overwrite --threads "$threads" -d "$d" $extra --max-deviation "$bound" \
        -o "$result" "$layer")
      judged=""
      [ "${CHECK:-1}" = 0 ] ||
        judged=$("$check" "$layer" "$result" "$bound" "${PIECES:-4}" "$plain" | tail -1) || true
      largest=$(echo "$judged" | sed -n 's/.*largest \([0-9.e+-]*\),.*/\1/p')
      over=$(echo "$judged" | sed -n 's/.*: \([0-9]*\), vertices.*/\1/p')
      changed=$(echo "$judged" | sed -n 's/.*(\([0-9.]* %\)).*/\1/p')
      summary_largest=$(echo "$summary" | figure "największe odchylenie")
      held=$(echo "$summary" | figure "odcinki przytrzymane")
      ratio=$(awk -v a="$tb" -v b="$tp" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      echo "| $name | $d | $bound | $largest | $over | $changed | $summary_largest | ${held:-0} | $tp | $tb | $ratio |"
    done
  done
done
