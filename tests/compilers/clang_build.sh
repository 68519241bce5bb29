#!/usr/bin/env bash
# Configures a clang build of the host and the kits in BUILD_DIR and builds
# TARGETS (comma-separated) with JOBS jobs; any warning fails it.
#
#   clang_build.sh SOURCE_DIR BUILD_DIR JOBS TARGETS
# Exit 77 (skipped) where clang or Ninja is not installed.
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: clang_build.sh SOURCE_DIR BUILD_DIR JOBS TARGETS" >&2
  exit 2
fi
source_dir=$1 build_dir=$2 jobs=$3
IFS=, read -r -a targets <<< "$4"
for tool in clang clang++ ninja; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool is not installed: the clang build is not checked"
    exit 77
  fi
done
launcher=()
if command -v ccache > /dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
mkdir -p "$build_dir"
log=$build_dir/configure.log
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" \
  -DQVX_WERROR=ON -DQVX_BUILD_VIEWER=OFF -DQVX_BUILD_TESTS=OFF -DQVX_BUILD_BENCH=OFF \
  -DQVX_SANITIZE=OFF -DQVX_FUZZ=OFF "${launcher[@]}" > "$log" 2>&1 || {
  cat "$log"
  exit 1
}
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"
