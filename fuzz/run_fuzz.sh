#!/usr/bin/env bash
# Runs fuzz targets one after the other, SECONDS each, from the committed seeds in
# fuzz/corpus/<name> plus a work corpus (new inputs go there, never into the seeds).
#
#   fuzz/run_fuzz.sh BUILD_DIR SECONDS [WORK_DIR] [TARGET...]
#
# BUILD_DIR is a tree configured with -DNLP_FUZZ=ON (CC=clang-14 CXX=clang++-14) and
# built with --target fuzz_all. TARGETs are names without the fuzz_ prefix (default: all).
# WORK_DIR defaults to a temporary directory removed afterwards; each target's log goes to
# WORK_DIR/<name>.log when WORK_DIR is given, else to BUILD_DIR/fuzz/<name>.log. A crash
# leaves its input in BUILD_DIR/fuzz/artifacts/ and makes the script fail.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 seconds=$2
shift 2
work=${1:-}
[ $# -gt 0 ] && shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$here"/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
cleanup=""
logs=$work
if [ -z "$work" ]; then
  logs="$build/fuzz"
  work=$(mktemp -d)
  cleanup=$work
fi
trap '[ -n "$cleanup" ] && rm -rf "$cleanup"' EXIT
artifacts="$build/fuzz/artifacts"
mkdir -p "$artifacts"
status=0
for name in "${targets[@]}"; do
  mkdir -p "$work/$name"
  log="$logs/$name.log"
  # close_fd_mask=3: the libraries' own messages stay out of the log; reports still show.
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -close_fd_mask=3 -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" \
      "$work/$name" "$here/corpus/$name" > "$log" 2>&1; then
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
    printf '%-15s %s runs, no finding\n' "$name" "${runs:-?}"
  else
    printf '%-15s FAILED, see %s\n' "$name" "$log"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || true
    status=1
  fi
done
exit $status
