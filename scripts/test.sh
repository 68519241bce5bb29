#!/usr/bin/env bash
# Builds everything and runs every test.
#
#   scripts/test.sh              the whole project in build/ (BUILD_DIR)
#   scripts/test.sh --sanitize   the kits and the host with their tests, built
#                                with AddressSanitizer and UndefinedBehaviorSanitizer
#                                in build-sanitize/ (BUILD_DIR); the viewer is left out
# A compiler warning in the project's code fails the build (QVX_WERROR).
# build/ is configured as scripts/run.sh does it, so the tests are all that
# is built after that script, and nothing that script builds after this one.
set -euo pipefail
cd "$(dirname "$0")/.."
sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "test.sh: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done
bash scripts/install-deps.sh
source scripts/configure.sh
if [ "$sanitize" -eq 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-sanitize}
  qvx_configure "$BUILD_DIR" -DQVX_SANITIZE=ON -DQVX_BUILD_VIEWER=OFF
  # Any sanitizer report fails the test that caused it.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  # The configuration of scripts/run.sh: after it, only the tests are built.
  BUILD_DIR=${BUILD_DIR:-build}
  qvx_configure "$BUILD_DIR"
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
