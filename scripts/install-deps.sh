#!/bin/sh
# Installs every package needed to build, test and run curvista on Debian 12.
# Idempotent: when everything is there it says nothing and touches nothing.
set -eu

packages="cmake g++ ninja-build make pkg-config
qt6-base-dev libgtest-dev libgmock-dev libbenchmark-dev
fonts-dejavu-core xvfb xauth
gdal-bin python3-gdal
clang-14 libclang-rt-14-dev clang-format-14
strace
libgeos-dev libgdal-dev qt6-translations-l10n
qt6-svg-dev dpkg-dev lintian desktop-file-utils qgis python3-qgis"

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
