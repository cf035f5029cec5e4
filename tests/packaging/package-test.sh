#!/bin/sh
# package-test.sh BUILD SOURCE VERSION OGRDIR: `cpack -G DEB` of the build makes
# curvista_VERSION_ARCH.deb holding exactly the installed files under /usr,
# with its dependencies found by dpkg-shlibdeps, a desktop entry that
# validates, and no lintian error. CPack works in a temporary folder,
# removed at the end; nothing is written beside the build.
set -eu
build=$1
source=$2
version=$3
ogrdir=$4
test=package-test
. "$source/tests/packaging/common.sh"
if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "package-test: no dpkg-deb, no Debian package to make" >&2
  exit 77
fi
for tool in dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  fail "cpack failed"
}
arch=$(dpkg --print-architecture)
deb=$tmp/curvista_${version}_${arch}.deb
[ -f "$deb" ] || fail "no $(basename "$deb") (made: $(ls "$tmp"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = curvista ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
# What dpkg-shlibdeps finds in the programs, not a list kept by hand.
libraries="libc6 libstdc++6"
[ "$gui" = yes ] && libraries="$libraries libqt6core6 libqt6gui6 libqt6widgets6"
for library in $libraries; do
  echo "$depends" | grep -q "$library (>=" || fail "Depends lacks $library: $depends"
done
expected_files | sed 's|^|usr/|' >"$tmp/expected"
dpkg-deb -c "$deb" >"$tmp/contents"
grep -v '^d' "$tmp/contents" | awk '{print $6}' | sed 's|^\./||' | sort >"$tmp/files"
if ! cmp -s "$tmp/files" "$tmp/expected"; then
  diff "$tmp/expected" "$tmp/files" >&2 || true
  fail "the package's files differ from the expected list (< expected, > packaged)"
fi
# Programs executable, data not, everything root's.
awk '$6 ~ /^\.\/usr\/bin\/./ && $1 != "-rwxr-xr-x" {print}
     $6 !~ /^\.\/usr\/bin\// && $1 !~ /^d/ && $1 != "-rw-r--r--" {print}
     $2 != "root/root" {print}' "$tmp/contents" >"$tmp/odd"
[ ! -s "$tmp/odd" ] || fail "unexpected modes or owners: $(cat "$tmp/odd")"

dpkg-deb -x "$deb" "$tmp/root"
# The packaged curvista-cli finds its GDAL module where the package put it.
mkdir "$tmp/data"
ogr2ogr -f GPKG "$tmp/data/rzeki.gpkg" "$source/examples/rzeki.shp" 2>"$tmp/ogr2ogr.err" ||
  fail "ogr2ogr could not make the GeoPackage: $(cat "$tmp/ogr2ogr.err")"
"$tmp/root/usr/bin/curvista-cli" -q "$tmp/data/rzeki.gpkg" -o "$tmp/data/smoothed.gpkg" ||
  fail "the packaged curvista-cli failed on a GeoPackage"
[ -f "$tmp/root/usr/$ogrdir/curvista-ogr.so" ] || fail "no usr/$ogrdir/curvista-ogr.so in the package"

if [ "$gui" = yes ] && command -v desktop-file-validate >/dev/null 2>&1; then
  out=$(desktop-file-validate "$tmp/root/usr/share/applications/curvista.desktop" | grep -v ': hint: ' || true)
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi

# lintian refuses to run as root without this note on stderr; its tags go
# to stdout.
lintian --fail-on error "$deb" >"$tmp/lintian" 2>"$tmp/lintian.err" || {
  cat "$tmp/lintian" "$tmp/lintian.err" >&2
  fail "lintian found errors"
}
echo "package-test: $(basename "$deb"), $(wc -l <"$tmp/files") files, Depends: $depends"
echo "package-test: lintian: $(grep -c . "$tmp/lintian" || true) tags$( [ -s "$tmp/lintian" ] && printf ':\n%s' "$(cat "$tmp/lintian")")"
