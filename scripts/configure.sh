#!/usr/bin/env bash
# The one configuration of the build folder that scripts/run.sh and
# scripts/test.sh share (sourced by both): with the same options neither
# compiles again what the other compiled, and any compiler warning in the
# project's code fails the build of either.
#
#   source scripts/configure.sh; qvx_configure BUILD_DIR [CMAKE OPTIONS...]
# Run by itself it configures nothing: run scripts/run.sh or scripts/test.sh.
qvx_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_WERROR=ON "$@"
}

# Run rather than sourced: the usage, or what to run instead.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    -h|--help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "configure.sh: is sourced by scripts/run.sh and scripts/test.sh; run one of them (try --help)" >&2
       exit 2 ;;
  esac
fi
