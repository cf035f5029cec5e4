#!/bin/sh
# install-deps.sh [run|test|--list run|--list test]: installs the Debian 12
# packages curvista needs. "run" is what building and running the window and
# the command line takes (make run); "test", the default, adds what the
# tests, benchmarks, sanitizer and fuzz builds, packaging and QGIS checks
# take (make test, CI). --list prints a set, one package a line, and
# installs nothing. Idempotent: when everything is there it says nothing
# and touches nothing.
set -eu

run_packages="cmake g++ ninja-build make pkg-config
qt6-base-dev qt6-svg-dev qt6-translations-l10n fonts-dejavu-core
libgdal-dev libgeos-dev"

test_packages="$run_packages
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth
gdal-bin python3-gdal
clang-14 libclang-rt-14-dev clang-format-14
strace
dpkg-dev lintian desktop-file-utils qgis python3-qgis"

list=no
if [ "${1:-}" = --list ]; then
  list=yes
  shift
fi
case ${1:-test} in
  run) packages=$run_packages ;;
  test) packages=$test_packages ;;
  *)
    echo "install-deps: unknown set '$1' (run or test)" >&2
    exit 2
    ;;
esac
if [ "$list" = yes ]; then
  # shellcheck disable=SC2086
  printf '%s\n' $packages
  exit 0
fi

missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "install-deps: missing packages:$missing (run as root or install sudo)" >&2
  exit 1
fi

echo "install-deps: installing$missing" >&2
$sudo apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
