#!/usr/bin/env bash
# Fuzzes every kit in turn with kit_conversion_fuzz, each pinned for SECONDS,
# at most PARALLEL at a time, in libFuzzer's fork mode (a finding is saved and
# fuzzing goes on). Prints executions and findings per kit.
#
#   fuzz/kits/fuzz_all_kits.sh BUILD_DIR WORK_DIR [SECONDS [PARALLEL]]
#
# WORK_DIR/<kit>/ gets the growing corpus (seeded from fuzz/kits/corpus),
# the findings (crash-*, timeout-*, oom-*) and log.txt.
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
  local kit=$1 dir="$work/$1"
  mkdir -p "$dir/corpus" "$dir/tmp"
  (cd "$dir" && QVX_FUZZ_KIT=$kit TMPDIR="$dir/tmp" "$target" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
     -ignore_ooms=1 -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$dir/" \
     corpus "$seeds/$kit" > log.txt 2>&1) || true
}

kits=$(sed -n 's/^{"\([^"]*\)".*/\1/p' "$build/fuzz/kits/fuzz_kit_list.inc")
for kit in $kits; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  fuzz_one "$kit" &
done
wait

printf '%-32s %10s %8s\n' kit executions findings
for kit in $kits; do
  runs=$(grep -o '^#[0-9]*' "$work/$kit/log.txt" | tail -1 | tr -d '#')
  found=$(find "$work/$kit" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  printf '%-32s %10s %8s\n' "$kit" "${runs:-0}" "$found"
done
