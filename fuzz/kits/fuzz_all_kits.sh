#!/usr/bin/env bash
# Fuzzes every kit in turn with kit_conversion_fuzz, each pinned for SECONDS,
# at most PARALLEL at a time. A finding ends a libFuzzer run; the run is then
# started again on the grown corpus until the kit's time is used up. Prints
# executions and findings per kit.
#
#   fuzz/kits/fuzz_all_kits.sh BUILD_DIR WORK_DIR [SECONDS [PARALLEL]]
#
# WORK_DIR/<kit>/ gets the growing corpus (seeded from fuzz/kits/corpus),
# the findings (crash-*, timeout-*, oom-*, leak-*), log.txt and runs.txt
# (executions of each libFuzzer run).
set -euo pipefail
build=$(cd "${1:?usage: fuzz_all_kits.sh BUILD_DIR WORK_DIR [SECONDS [PARALLEL]]}" && pwd)
work=${2:?usage: fuzz_all_kits.sh BUILD_DIR WORK_DIR [SECONDS [PARALLEL]]}
seconds=${3:-60}
parallel=${4:-3}
seeds=$(cd "$(dirname "$0")" && pwd)/corpus
target="$build/fuzz/bin/kit_conversion_fuzz"
[ -x "$target" ] || { echo "fuzz_all_kits.sh: build kit_conversion_fuzz in $build first" >&2; exit 1; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
# A conversion allocates and frees large buffers: a small quarantine keeps
# ASan from spending most of the time recycling it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}

fuzz_one() {
  local kit=$1 dir="$work/$1" left end
  mkdir -p "$dir/corpus" "$dir/tmp"
  : > "$dir/log.txt"
  : > "$dir/runs.txt"
  end=$(( $(date +%s) + seconds ))
  while left=$(( end - $(date +%s) )); [ "$left" -gt 0 ]; do
    (cd "$dir" && QVX_FUZZ_KIT=$kit TMPDIR="$dir/tmp" "$target" -max_total_time="$left" -timeout=30 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" corpus "$seeds/$kit" > run.txt 2>&1) || true
    cat "$dir/run.txt" >> "$dir/log.txt"
    sed -n 's/^stat::number_of_executed_units: *//p' "$dir/run.txt" | tail -1 >> "$dir/runs.txt"
    rm -rf "$dir/tmp"/*
  done
}

kits=$(sed -n 's/^{"\([^"]*\)".*/\1/p' "$build/fuzz/kits/fuzz_kit_list.inc")
for kit in $kits; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  fuzz_one "$kit" &
done
wait

printf '%-32s %10s %8s\n' kit executions findings
for kit in $kits; do
  runs=$(awk '{ n += $1 } END { print n + 0 }' "$work/$kit/runs.txt")
  found=$(find "$work/$kit" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  printf '%-32s %10s %8s\n' "$kit" "${runs:-0}" "$found"
done
