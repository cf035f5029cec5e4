# Sourced by install-test.sh and package-test.sh, after they set build,
# source, ogrdir (the GDAL module's folder under the prefix) and test (the
# name their messages start with).

# One temporary folder for everything the test writes, removed on exit,
# with the install manifest that cmake --install (CPack's included) leaves
# in the build tree, unless one was there before.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/curvista-$test.XXXXXX")
manifest=$build/install_manifest.txt
keep_manifest=no
[ -e "$manifest" ] && keep_manifest=yes
cleanup() {
  rm -rf "$tmp"
  [ "$keep_manifest" = yes ] || rm -f "$manifest"
}
trap cleanup EXIT

fail() {
  echo "$test: $*" >&2
  exit 1
}

# The window, its helper and the icon come with a Qt build.
gui=no
[ -x "$build/app/window/curvista" ] && gui=yes

# The files an install puts under its prefix, sorted.
expected_files() {
  sed -e '/^#/d' -e '/^$/d' -e "s|^OGRDIR/|$ogrdir/|" "$source/tests/packaging/installed-files.txt" |
    if [ "$gui" = yes ]; then sed 's/^gui //'; else grep -v '^gui '; fi | sort
}
