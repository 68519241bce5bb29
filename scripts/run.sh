#!/usr/bin/env bash
# The main job: builds the programs, the kits, the parameter descriptions and
# the sample maker (no test program), writes a sample dump of a device model,
# converts it with qvbconv into a signed archive and, when a display is there,
# opens the archive in Quarvex3.
#
#   scripts/run.sh [FORMAT]   FORMAT: the model's record format as
#                             "qvbconv --list-kits" shows it ("004-01", the
#                             default; numbers compared by value, so "4-1"
#                             too) or its kit name; "build/bin/qvbsample
#                             --help" lists them all
# The dump is samples/sample-FORMAT.qvb, the archive samples/sample-FORMAT.qvd,
# FORMAT as qvbconv shows it ("2-6" and "qvb002_06_VTK500_40" give 002-06).
# The build is in build/ (BUILD_DIR), configured as scripts/test.sh does it.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
  -*) echo "run.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
esac
if [ $# -gt 1 ]; then echo "run.sh: one FORMAT at most (try --help)" >&2; exit 2; fi
FORMAT=${1:-004-01}
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
source scripts/configure.sh
qvx_configure "$BUILD_DIR"
# The sample maker first: a FORMAT it does not know ends the job at once,
# with the list of those it knows, before the long build.
cmake --build "$BUILD_DIR" --target qvbsample -j "$(nproc)"
# One sample per model, whatever name it was given by.
LABEL=$("$BUILD_DIR/bin/qvbsample" --canonical "$FORMAT")
mkdir -p samples
DUMP="samples/sample-$LABEL.qvb"
"$BUILD_DIR/bin/qvbsample" "$FORMAT" "$DUMP" >/dev/null
cmake --build "$BUILD_DIR" --target programs -j "$(nproc)"
"$BUILD_DIR/bin/qvbconv" "$DUMP"
ARCHIVE="${DUMP%.qvb}.qvd"
echo "Archive: $(pwd)/$ARCHIVE"
if [ -x "$BUILD_DIR/bin/Quarvex3" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$BUILD_DIR/bin/Quarvex3" "$ARCHIVE"
  else
    # Absolute paths: the command works from whatever folder the job was started in.
    VIEWER="$BUILD_DIR/bin/Quarvex3"
    case "$VIEWER" in /*) ;; *) VIEWER="$(pwd)/$VIEWER" ;; esac
    echo "No display: open it with \"$VIEWER\" \"$(pwd)/$ARCHIVE\""
  fi
fi
