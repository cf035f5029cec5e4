#!/bin/sh
# deps-test.sh SOURCE: `make run` installs the run set of
# scripts/install-deps.sh only, and that set is enough: a build configured
# as `make run` configures a new one (no tests, no benchmarks) finds every
# package it uses in the run set or among the direct dependencies of one.
# The test set holds all of the run set.
set -eu
source=$1
tmp=$(mktemp -d "${TMPDIR:-/tmp}/curvista-deps.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "deps-test: $*" >&2
  exit 1
}

"$source/scripts/install-deps.sh" --list run | sort >"$tmp/run"
"$source/scripts/install-deps.sh" --list test | sort >"$tmp/test"
[ -s "$tmp/run" ] || fail "the run set is empty"
missing=$(comm -23 "$tmp/run" "$tmp/test")
[ -z "$missing" ] || fail "the test set lacks what running needs: $missing"
for tool in qgis lintian clang-14 libgtest-dev xvfb; do
  ! grep -qx "$tool" "$tmp/run" || fail "the run set installs $tool, which only the tests need"
done

plan=$(make -n -C "$source" run BUILD="$tmp/build")
printf '%s\n' "$plan" | grep -q 'install-deps.sh run' || fail "make run does not install the run set: $plan"
! printf '%s\n' "$plan" | grep -q 'install-deps.sh test' || fail "make run installs the test set: $plan"

# Configured as `make run` configures a new build folder.
cmake -S "$source" -B "$tmp/build" -G Ninja -DCURVISTA_TESTS=OFF -DCURVISTA_BENCH=OFF \
  >"$tmp/configure.log" 2>&1 || {
  cat "$tmp/configure.log" >&2
  fail "a build without tests and benchmarks does not configure"
}
# Each package the configuration found, by the files of its CMake package.
sed -n 's/^[A-Za-z0-9_]*_DIR:PATH=\(\/.*\)$/\1/p' "$tmp/build/CMakeCache.txt" | while read -r dir; do
  [ -d "$dir" ] || continue
  file=$(find "$dir" -maxdepth 1 -name '*.cmake' | head -1)
  [ -n "$file" ] || continue
  dpkg -S "$file" 2>/dev/null | sed 's/:.*//; s/,.*//' | head -1
done | sort -u >"$tmp/used"
[ -s "$tmp/used" ] || fail "found no package behind the configuration"
# The run set and the packages its members depend on directly.
{
  cat "$tmp/run"
  while read -r package; do
    dpkg-query -W -f='${Depends}\n' "$package" 2>/dev/null | tr ',|' '\n\n' |
      sed 's/([^)]*)//g; s/:any//; s/^ *//; s/ *$//'
  done <"$tmp/run"
} | sed '/^$/d' | sort -u >"$tmp/provided"
unprovided=$(comm -23 "$tmp/used" "$tmp/provided")
[ -z "$unprovided" ] || fail "a build for running uses packages outside the run set: $unprovided"
echo "deps-test: the run set ($(wc -l <"$tmp/run") packages) covers $(wc -l <"$tmp/used") packages the build uses"
