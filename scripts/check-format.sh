#!/bin/sh
# Fails when a C++ source of the repository differs from .clang-format's
# layout, naming each such file; clang-format-14 is Debian 12's.
set -eu
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
status=0
for f in $(git ls-files '*.cpp' '*.h'); do
  if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "check-format: $f differs from .clang-format (run: $format -i $f)" >&2
    status=1
  fi
done
exit $status
