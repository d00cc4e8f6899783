#!/usr/bin/env bash
# check_exports.sh LIBRARY NAME...: the library's defined dynamic symbols are exactly NAMEs.
set -euo pipefail
lib=$1; shift
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
expected=$(printf '%s\n' "$@" | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols of $lib differ from the expected list:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "$lib: $(echo "$actual" | wc -l) exports, as expected"
