#!/usr/bin/env bash
# check_format.sh SOURCE_DIR: every C and C++ source of the project is as clang-format
# writes it (.clang-format at the root); lists the files that are not.
set -euo pipefail
cd "$1"
format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(find . \( -path ./build -o -path './build-*' -o -path ./.git -o -path ./inst \) -prune -o \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -type f -print | sort)
off=()
for file in "${files[@]}"; do
  "$format" --dry-run --Werror "$file" > /dev/null 2>&1 || off+=("$file")
done
if [ ${#off[@]} -gt 0 ]; then
  echo "not as clang-format writes them (run: clang-format -i FILE):"
  printf '  %s\n' "${off[@]}"
  exit 1
fi
echo "${#files[@]} sources as clang-format writes them"
