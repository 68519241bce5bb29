#!/usr/bin/env bash
# The scripts a user runs first (scripts/run.sh, scripts/test.sh,
# scripts/install-deps.sh), run on a copy of them beside stand-ins for cmake,
# ctest, the package tools and the programs, so that nothing is built or
# installed: --help and wrong arguments, the main job from another folder
# with and without a display, an unknown format, and the one configuration
# that both scripts give the build folder.
#
# scripts_test.sh SOURCE_DIR
set -euo pipefail
SOURCE=$(cd "$1" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qvx-scripts.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A project tree of its own: the scripts, and a build folder whose programs
# are stand-ins.
TREE="$WORK/my project"
mkdir -p "$TREE/scripts" "$TREE/build/bin" "$WORK/stubs"
cp "$SOURCE"/scripts/*.sh "$TREE/scripts/"
LOG=$WORK/calls.log
: >"$LOG"
stub() {  # stub NAME BODY: a program on the PATH (or in build/bin) that records its call
  local file=$1
  shift
  printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$(basename "$file")" "$LOG" "$*" >"$file"
  chmod +x "$file"
}
stub "$WORK/stubs/cmake" 'exit 0'
stub "$WORK/stubs/ctest" 'exit 0'
stub "$WORK/stubs/apt-get" 'exit 0'
stub "$WORK/stubs/sudo" 'exec "$@"'
# Every package installed, but for one when MISSING is set.
stub "$WORK/stubs/dpkg-query" '[ -n "${MISSING:-}" ] && [ "${!#}" = "$MISSING" ] && exit 1; printf "install ok installed"'
# The sample maker knows one model, by two names; --canonical gives the
# name qvbconv shows.
stub "$TREE/build/bin/qvbsample" \
  'f=$1; [ "$1" = --canonical ] && f=$2
   case "$f" in 4-1|004-01|qvb004_01_VTK500_14) ;; *) echo "qvbsample: no sample of format \"$f\"" >&2; exit 2 ;; esac
   if [ "$1" = --canonical ]; then echo 004-01; else echo "$2"; : >"$2"; fi'
stub "$TREE/build/bin/qvbconv" ': >"${1%.qvb}.qvd"'
stub "$TREE/build/bin/Quarvex3" 'exit 0'
export PATH="$WORK/stubs:$PATH"
unset BUILD_DIR DISPLAY WAYLAND_DISPLAY MISSING

# run SCRIPT ARGS...: runs it from the root folder; sets out, code.
run() {
  : >"$LOG"
  set +e
  out=$(cd / && "$@" 2>&1)
  code=$?
  set -e
}

# ---- --help: the usage on the standard output, exit 0, nothing else done
for script in run.sh test.sh install-deps.sh configure.sh; do
  for opt in --help -h; do
    run env MISSING=cmake "$TREE/scripts/$script" "$opt"
    [ "$code" -eq 0 ] || fail "$script $opt: exit $code: $out"
    grep -q "scripts/$script" <<<"$out" || fail "$script $opt shows no usage: $out"
    [ ! -s "$LOG" ] || fail "$script $opt ran something: $(cat "$LOG")"
  done
done

# ---- a wrong argument: exit 2, the script named, nothing done
for args in "run.sh --bogus" "run.sh 4-1 2-6" "test.sh --bogus" "test.sh 4-1" "install-deps.sh --bogus" \
            "install-deps.sh extra" "configure.sh --bogus" "configure.sh"; do
  read -r script rest <<<"$args"
  # shellcheck disable=SC2086
  run env MISSING=cmake "$TREE/scripts/$script" $rest
  [ "$code" -eq 2 ] || fail "$args: exit $code, 2 expected: $out"
  grep -q "^$script: .*--help" <<<"$out" || fail "$args: no message naming the script: $out"
  [ ! -s "$LOG" ] || fail "$args ran something: $(cat "$LOG")"
done

# ---- install-deps.sh installs what is missing, and nothing when nothing is
run env MISSING=cmake "$TREE/scripts/install-deps.sh"
[ "$code" -eq 0 ] || fail "install-deps.sh: exit $code: $out"
grep -q "^apt-get install .* cmake$" "$LOG" || fail "install-deps.sh did not install the missing package: $(cat "$LOG")"
run "$TREE/scripts/install-deps.sh"
! grep -q "^apt-get" "$LOG" || fail "install-deps.sh ran apt-get with nothing missing: $(cat "$LOG")"

# ---- the main job from another folder, without a display: the archive and
# the command that opens it, with paths that work from any folder
run "$TREE/scripts/run.sh" 4-1
[ "$code" -eq 0 ] || fail "run.sh 4-1: exit $code: $out"
[ -f "$TREE/samples/sample-004-01.qvd" ] || fail "run.sh 4-1 wrote no archive named by its format: $out"
grep -qxF "Archive: $TREE/samples/sample-004-01.qvd" <<<"$out" || fail "run.sh names no archive: $out"
grep -qxF "No display: open it with \"$TREE/build/bin/Quarvex3\" \"$TREE/samples/sample-004-01.qvd\"" <<<"$out" ||
  fail "run.sh without a display gives no command that works from any folder: $out"
! grep -q "^Quarvex3" "$LOG" || fail "run.sh started the viewer without a display"
grep -qx "cmake --build build --target programs -j [0-9]*" "$LOG" || fail "run.sh builds more than programs: $(cat "$LOG")"
run_configure=$(grep "^cmake -S" "$LOG")

# ---- every name of one model writes the one sample of it
for name in 004-01 qvb004_01_VTK500_14; do
  run "$TREE/scripts/run.sh" "$name"
  [ "$code" -eq 0 ] || fail "run.sh $name: exit $code: $out"
done
samples=$(cd "$TREE/samples" && ls)
[ "$samples" = "$(printf 'sample-004-01.qvb\nsample-004-01.qvd')" ] || fail "samples of one model under several names: $samples"

# ---- with a display: the viewer opens the archive
run env DISPLAY=:0 "$TREE/scripts/run.sh"
[ "$code" -eq 0 ] || fail "run.sh with a display: exit $code: $out"
grep -qx "Quarvex3 samples/sample-004-01.qvd" "$LOG" || fail "run.sh did not open the archive: $(cat "$LOG")"

# ---- an unknown format: said by the sample maker, nothing converted
run "$TREE/scripts/run.sh" xyz
[ "$code" -ne 0 ] || fail "run.sh xyz ended with 0: $out"
grep -q 'no sample of format "xyz"' <<<"$out" || fail "run.sh xyz: $out"
! grep -q "^qvbconv\|--target programs" "$LOG" || fail "run.sh xyz went on: $(cat "$LOG")"

# ---- test.sh configures the build folder exactly as run.sh does
run "$TREE/scripts/test.sh"
[ "$code" -eq 0 ] || fail "test.sh: exit $code: $out"
[ "$(grep "^cmake -S" "$LOG")" = "$run_configure" ] ||
  fail "test.sh and run.sh configure build/ differently: $(grep "^cmake -S" "$LOG") / $run_configure"
grep -q "^ctest " "$LOG" || fail "test.sh ran no tests: $(cat "$LOG")"
# ---- sample dumps and archives are no sources: git ignores them anywhere
if git -C "$SOURCE" rev-parse --git-dir >/dev/null 2>&1; then
  for file in samples/sample-004-01.qvb my.qvb dumps/crane.qvb crane.qvd; do
    git -C "$SOURCE" check-ignore -q --no-index "$file" || fail "git does not ignore $file"
  done
fi
echo "scripts: all checks passed"
