#!/bin/sh
# install-test.sh BUILD SOURCE VERSION OGRDIR: `cmake --install` of the
# build into a temporary prefix puts every file where it belongs, and the
# installed programs work from there: curvista-cli smooths a sample, finds
# its picture helper beside it and its GDAL module under OGRDIR, and says
# so clearly when that module is missing or broken. Everything is written
# under one temporary folder, removed at the end.
set -eu
build=$1
source=$2
version=$3
ogrdir=$4
test=install-test
. "$source/tests/packaging/common.sh"

cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
}
prefix=$tmp/prefix

(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$tmp/installed"
expected_files >"$tmp/expected"
if ! cmp -s "$tmp/installed" "$tmp/expected"; then
  diff "$tmp/expected" "$tmp/installed" >&2 || true
  fail "installed files differ from the expected list (< expected, > installed)"
fi

# Every PNG is a PNG of its size.
for png in "$prefix"/share/icons/hicolor/*/apps/curvista.png; do
  [ -e "$png" ] || continue
  size=$(basename "$(dirname "$(dirname "$png")")")
  /usr/bin/python3 - "$png" "$size" <<'PY' || fail "$png is not a ${size} PNG"
import struct, sys
data = open(sys.argv[1], "rb").read(24)
width, height = struct.unpack(">II", data[16:24])
sys.exit(0 if data[:8] == b"\x89PNG\r\n\x1a\n" and "%dx%d" % (width, height) == sys.argv[2] else 1)
PY
done

cli=$prefix/bin/curvista-cli
[ "$("$cli" --version)" = "curvista-cli $version" ] || fail "--version says '$("$cli" --version)', not $version"

# The window answers --help and --version on stdout and ends, with no
# display to open a window on (an option is no layer to open).
if [ "$gui" = yes ]; then
  window=$prefix/bin/curvista
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --version 2>"$tmp/err") ||
    fail "curvista --version failed: $(cat "$tmp/err")"
  [ "$out" = "curvista $version" ] || fail "curvista --version says '$out', not curvista $version"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --help 2>"$tmp/err") ||
    fail "curvista --help failed: $(cat "$tmp/err")"
  printf '%s\n' "$out" | grep -q -- '--version' || fail "curvista --help names no --version: $out"
  status=0
  QT_QPA_PLATFORM=offscreen "$window" --wersja >/dev/null 2>"$tmp/err" || status=$?
  [ "$status" = 2 ] && grep -q -- '--wersja' "$tmp/err" ||
    fail "curvista --wersja: exit $status, '$(cat "$tmp/err")', not a refusal naming it"
fi

# The sample smoothed by the installed program, run from another folder.
mkdir "$tmp/data" "$tmp/elsewhere"
cp "$source"/examples/rzeki.* "$tmp/data/"
preview=""
[ -x "$prefix/bin/curvista-preview" ] && preview="--preview $tmp/data/rzeki_.png"
# shellcheck disable=SC2086
(cd "$tmp/elsewhere" && "$cli" -q -d 2 --keep-attributes $preview "$tmp/data/rzeki.shp") ||
  fail "the installed curvista-cli failed"
counts=$(/usr/bin/python3 "$source/tests/packaging/count_vertices.py" "$tmp/data/rzeki_.shp" | head -1)
[ "$counts" = "5 176" ] || fail "rzeki_.shp has '$counts' features and vertices, not 5 176"
if [ -n "$preview" ]; then
  head -c 8 "$tmp/data/rzeki_.png" | od -An -c | grep -q 'P   N   G' ||
    fail "the installed curvista-cli drew no preview"
fi

# A GeoPackage goes through the GDAL module, found in the installed layout.
gpkg=$tmp/data/rzeki.gpkg
ogr2ogr -f GPKG "$gpkg" "$tmp/data/rzeki.shp" 2>"$tmp/ogr2ogr.err" ||
  fail "ogr2ogr could not make the GeoPackage: $(cat "$tmp/ogr2ogr.err")"
(cd "$tmp/elsewhere" && "$cli" -q -d 2 --keep-attributes "$gpkg" -o "$tmp/data/smoothed.gpkg") ||
  fail "the installed curvista-cli failed on a GeoPackage"
counts=$(/usr/bin/python3 "$source/tests/packaging/count_vertices.py" "$tmp/data/smoothed.gpkg" | head -1)
[ "$counts" = "5 176" ] || fail "smoothed.gpkg has '$counts' features and vertices, not 5 176"

# The installed window opens the GeoPackage through the same module, found
# relative to itself from another folder (its trace shows the module's file
# opened), and a copy of the module in the current folder is never looked at.
if [ "$gui" = yes ] && command -v strace >/dev/null 2>&1; then
  cp "$prefix/$ogrdir/curvista-ogr.so" "$tmp/elsewhere/curvista-ogr.so"
  (cd "$tmp/elsewhere" && QT_QPA_PLATFORM=offscreen timeout 10 \
    strace -f -e trace=openat -o "$tmp/window.trace" "$prefix/bin/curvista" "$gpkg") \
    >/dev/null 2>&1 || true
  grep -q "\"$prefix/$ogrdir/curvista-ogr.so\", O_RDONLY|O_CLOEXEC) = [0-9]" "$tmp/window.trace" ||
    fail "the installed window did not load $prefix/$ogrdir/curvista-ogr.so: $(grep curvista-ogr "$tmp/window.trace")"
  grep -q "\"curvista-ogr.so\"\|elsewhere/curvista-ogr.so" "$tmp/window.trace" &&
    fail "the installed window looked for its module in the current folder: $(grep curvista-ogr "$tmp/window.trace")"
  grep -q "$gpkg" "$tmp/window.trace" || fail "the installed window did not open $gpkg"
  rm "$tmp/elsewhere/curvista-ogr.so"
fi

# GDAL is loaded only for such a path: the program itself does not link it.
if readelf -d "$cli" | grep NEEDED | grep -qi gdal; then
  fail "$cli links GDAL itself: $(readelf -d "$cli" | grep NEEDED | grep -i gdal)"
fi

# Without its module, or with a broken one, a GDAL path fails with the
# module's path and the cause, and a shapefile is smoothed as before.
module=$prefix/$ogrdir/curvista-ogr.so
mv "$module" "$module.away"
for damage in missing broken; do
  # Longer than an ELF header, so the loader reads it and refuses it.
  [ "$damage" = broken ] && head -c 4096 "$source/README.md" >"$module"
  rm -f "$tmp/data/smoothed.gpkg" "$tmp/data/rzeki_.shp" "$tmp/data/rzeki_.shx" "$tmp/data/rzeki_.dbf" \
    "$tmp/data/rzeki_.prj" "$tmp/data/rzeki_.cpg"
  status=0
  (cd "$tmp/elsewhere" && "$cli" -q "$gpkg" -o "$tmp/data/smoothed.gpkg") 2>"$tmp/module.err" || status=$?
  [ "$status" = 1 ] || fail "$damage module: exit $status, not 1"
  grep -q "nie można wczytać modułu GDAL $module " "$tmp/module.err" ||
    fail "$damage module: the message does not name $module: $(cat "$tmp/module.err")"
  cause="No such file or directory"
  [ "$damage" = broken ] && cause="invalid ELF header"
  grep -q "$cause" "$tmp/module.err" ||
    fail "$damage module: the message does not give the cause '$cause': $(cat "$tmp/module.err")"
  [ ! -e "$tmp/data/smoothed.gpkg" ] || fail "$damage module: an output was written"
  (cd "$tmp/elsewhere" && "$cli" -q "$tmp/data/rzeki.shp") ||
    fail "$damage module: the installed curvista-cli failed on a shapefile"
done
rm -f "$module"
mv "$module.away" "$module"

# Nothing installed points back into the build tree.
for program in "$prefix"/bin/* "$module"; do
  if readelf -d "$program" 2>/dev/null | grep -E 'RPATH|RUNPATH' | grep -q "$build"; then
    fail "$program keeps a run path into the build tree"
  fi
done

# The manual pages render without a warning.
if command -v man >/dev/null 2>&1; then
  for page in "$prefix"/share/man/man1/*.gz "$prefix"/share/man/pl/man1/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
fi

# Every option of --help is in the completion and both curvista-cli pages.
options=$("$cli" --help | grep -oE -- '(^| |\[)--?[a-z][a-z-]*' | sed 's/^[ []//' | sort -u)
[ -n "$options" ] || fail "no option found in --help"
has_option() { grep -qE -- "(^|[^a-z-])$1([^a-z-]|\$)"; }
for option in $options; do
  has_option "$option" <"$prefix/share/bash-completion/completions/curvista-cli" ||
    fail "the bash completion lacks $option"
  for page in "$prefix/share/man/man1/curvista-cli.1.gz" "$prefix/share/man/pl/man1/curvista-cli.1.gz"; do
    # troff writes a hyphen of an option as "\-".
    gzip -dc "$page" | sed 's/\\-/-/g' | has_option "$option" || fail "$page lacks $option"
  done
done

if [ -f "$prefix/share/applications/curvista.desktop" ] && command -v desktop-file-validate >/dev/null 2>&1; then
  # Hints (three main categories, as asked for) are not faults.
  out=$(desktop-file-validate "$prefix/share/applications/curvista.desktop" | grep -v ': hint: ' || true)
  [ -z "$out" ] || fail "desktop-file-validate: $out"
fi

# A double click on a .shp opens what the user or another GIS program chose:
# the window is offered among all programs ("Open with"), but claims no
# type, so no desktop's ordering of the programs that handle one can make
# it the default. A viewer that handles .shp and sorts after it by name
# keeps the default, and with none the type has no default at all.
if [ -f "$prefix/share/applications/curvista.desktop" ] && command -v gio >/dev/null 2>&1 &&
  command -v update-desktop-database >/dev/null 2>&1; then
  xdg=$tmp/xdg
  mkdir -p "$xdg/share/applications" "$xdg/bin" "$xdg/home"
  cp "$prefix/share/applications/curvista.desktop" "$xdg/share/applications/"
  grep -q '^Exec=curvista %f$' "$xdg/share/applications/curvista.desktop" ||
    fail "curvista.desktop does not take the file it is opened with"
  # GIO lists only entries whose program is on the search path.
  printf '#!/bin/sh\n' >"$xdg/bin/curvista"
  printf '#!/bin/sh\n' >"$xdg/bin/przegladarka"
  chmod +x "$xdg/bin/curvista" "$xdg/bin/przegladarka"
  default_for_shp() {
    update-desktop-database "$xdg/share/applications"
    PATH=$xdg/bin:$PATH XDG_DATA_HOME=$xdg/home XDG_CONFIG_HOME=$xdg/home XDG_DATA_DIRS=$xdg/share \
      gio mime application/x-esri-shape 2>&1 | head -1
  }
  case $(default_for_shp) in
    *curvista*) fail "installing makes curvista the default for .shp: $(default_for_shp)" ;;
  esac
  printf '[Desktop Entry]\nType=Application\nName=Viewer\nExec=przegladarka %%f\nMimeType=application/x-esri-shape;\n' \
    >"$xdg/share/applications/org.example.viewer.desktop"
  case $(default_for_shp) in
    *org.example.viewer.desktop*) ;;
    *) fail "another viewer of .shp lost the default: $(default_for_shp)" ;;
  esac
fi

echo "install-test: $(wc -l <"$tmp/installed") files installed, the installed curvista-cli smoothed rzeki.shp and rzeki.gpkg (5 features, 176 vertices)"
