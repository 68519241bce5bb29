#!/usr/bin/env bash
# Writes the seed corpus of kit_conversion_fuzz: for every kit of a fuzz build,
# sample dumps of its format (from qvbsample) behind the byte that picks the
# kit, into OUT/<kit name>/.
#
#   fuzz/kits/write_seeds.sh BUILD_DIR [OUT]      (OUT: fuzz/kits/corpus)
set -euo pipefail
build=${1:?usage: write_seeds.sh BUILD_DIR [OUT]}
out=${2:-$(dirname "$0")/corpus}
list="$build/fuzz/kits/fuzz_kit_list.inc"
sample="$build/bin/qvbsample"
[ -f "$list" ] && [ -x "$sample" ] || { echo "write_seeds.sh: build kit_conversion_fuzz and qvbsample in $build first" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
index=0
# The list is the target's own: one line per kit, in the order byte 0 counts.
for kit in $(sed -n 's/^{"\([^"]*\)".*/\1/p' "$list"); do
  mkdir -p "$out/$kit"
  # (frames, overloads) of each seed.
  for shape in "4 2" "1 0"; do
    set -- $shape
    "$sample" "${kit%_second}" "$tmp/dump.qvb" "$1" "$2" >/dev/null
    { printf "\\$(printf '%03o' "$index")"; cat "$tmp/dump.qvb"; } > "$out/$kit/sample_$1_$2"
  done
  index=$((index + 1))
done
echo "$index kits"
