# The one configuration of the build folder that scripts/run.sh and
# scripts/test.sh share (sourced by both): with the same options neither
# compiles again what the other compiled, and any compiler warning in the
# project's code fails the build of either.
#
#   qvx_configure BUILD_DIR [CMAKE OPTIONS...]
qvx_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_WERROR=ON "$@"
}
