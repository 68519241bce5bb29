#!/usr/bin/env bash
# The main job: builds the system, writes a sample dump, converts it with the
# converter host into a signed archive, and (when the viewer is built and a
# display is there) opens the archive in Quarvex3.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
mkdir -p samples
FORMAT=${1:-004-01}
DUMP="samples/sample-${FORMAT}.qvb"
"$BUILD_DIR/bin/qvbsample" "$FORMAT" "$DUMP" >/dev/null
"$BUILD_DIR/bin/qvbconv" "$DUMP"
ARCHIVE="${DUMP%.qvb}.qvd"
echo "Archive: $(pwd)/$ARCHIVE"
if [ -x "$BUILD_DIR/bin/Quarvex3" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$BUILD_DIR/bin/Quarvex3" "$ARCHIVE"
  else
    echo "No display: open it with $BUILD_DIR/bin/Quarvex3 \"$ARCHIVE\""
  fi
fi
