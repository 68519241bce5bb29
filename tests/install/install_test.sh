#!/usr/bin/env bash
# The installed system: installs the build into a fresh prefix, converts a
# sample dump with the installed qvbconv (kits found from its own place),
# opens the archive with the installed Quarvex3 through the desktop entry's
# command, and checks the Debian package's file list and control data.
#
# install_test.sh BUILD_DIR KIT_COUNT VERSION
set -euo pipefail
BUILD=$(cd "$1" && pwd)
KITS=$2
VERSION=$3
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qvx-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install"; }

# ---- the layout
for f in bin/Quarvex3 bin/qvbconv; do [ -x "$PREFIX/$f" ] || fail "$f missing"; done
[ "$(LC_ALL=C ls "$PREFIX/bin")" = "$(printf 'Quarvex3\nqvbconv')" ] || fail "bin/ holds more than the programs: $(ls "$PREFIX/bin")"
n=$(find "$PREFIX/lib/quarvex/kits" -maxdepth 1 -name 'qvb*.so' | wc -l)
[ "$n" -eq "$KITS" ] || fail "$n kits installed, $KITS expected"
DESKTOP_FILES=(
  share/applications/quarvex3.desktop
  share/mime/packages/quarvex2-qvd.xml
  share/quarvex/Quarvex3.ini
  share/doc/quarvex/README.md
)
for s in 16 22 24 32 48 64 128 256; do
  DESKTOP_FILES+=("share/icons/hicolor/${s}x${s}/apps/quarvex3.png"
                  "share/icons/hicolor/${s}x${s}/mimetypes/application-x-quarvex2-qvd.png")
done
DESKTOP_FILES+=(share/icons/hicolor/scalable/apps/quarvex3.svg
                share/icons/hicolor/scalable/mimetypes/application-x-quarvex2-qvd.svg)
for f in "${DESKTOP_FILES[@]}"; do [ -s "$PREFIX/$f" ] || fail "$f missing"; done
grep -q '<icon name="application-x-quarvex2-qvd"/>' "$PREFIX/share/mime/packages/quarvex2-qvd.xml" ||
  fail "the MIME package names no icon"
# No installed program or kit may load anything from the build folder.
for f in "$PREFIX"/bin/* "$PREFIX"/lib/quarvex/kits/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$BUILD"; then fail "$f searches the build folder"; fi
done

# ---- a user of the installed programs: own home, no build folder in reach
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME" "$WORK/dumps"
"$BUILD/bin/qvbsample" 004-01 "$WORK/dumps/sample.qvb" >/dev/null
(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" qvbconv dumps/sample.qvb) >"$WORK/conv.log" 2>&1 ||
  { cat "$WORK/conv.log"; fail "installed qvbconv"; }
[ -s "$WORK/dumps/sample.qvd" ] || fail "no archive written"

# The desktop entry's command, with the archive for its field code.
exec_line=$(sed -n 's/^Exec=//p' "$PREFIX/share/applications/quarvex3.desktop")
[ "$exec_line" = "Quarvex3 %f" ] || fail "unexpected Exec line: $exec_line"
read -r -a cmd <<<"${exec_line/\%f/$WORK/dumps/sample.qvd}"
out=$(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" QVX_EXIT_AFTER_OPEN=1 QT_QPA_PLATFORM=offscreen \
  "${cmd[@]}" 2>"$WORK/viewer.err") || { cat "$WORK/viewer.err"; fail "installed Quarvex3 did not open the archive: $out"; }
echo "$out"
case "$out" in opened*) ;; *) fail "installed Quarvex3: $out";; esac
# A dump opened with the installed viewer goes through the installed qvbconv
# beside it (the shipped settings wait for the archive and open it).
"$BUILD/bin/qvbsample" 004-02 "$WORK/dumps/second.qvb" >/dev/null
out=$(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" QVX_EXIT_AFTER_OPEN=1 QT_QPA_PLATFORM=offscreen \
  Quarvex3 dumps/second.qvb 2>"$WORK/viewer.err") || { cat "$WORK/viewer.err"; fail "installed Quarvex3 did not convert the dump: $out"; }
[ -s "$WORK/dumps/second.qvd" ] || fail "the viewer's converter wrote no archive"
# Installed, the program writes nothing into its prefix: settings in the
# user's configuration folder (from the shipped ones), the association and
# its icons in the user's data folder.
[ ! -e "$PREFIX/bin/Quarvex3.ini" ] || fail "settings written beside the installed program"
grep -q '^ExtConvExeName=qvbconv' "$XDG_CONFIG_HOME/Quarvex3/Quarvex3.ini" || fail "shipped settings not taken over"
grep -q '^Icon=quarvex3$' "$XDG_DATA_HOME/applications/quarvex2-qvd.desktop" || fail "per-user entry names no icon"
[ -s "$XDG_DATA_HOME/icons/hicolor/32x32/mimetypes/application-x-quarvex2-qvd.png" ] || fail "per-user archive icon missing"

# ---- the Debian package
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack -G DEB"; }
deb=$(find "$WORK/deb" -maxdepth 1 -name '*.deb' | head -1)
[ -n "$deb" ] || fail "no .deb written"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/deb.list"
for f in bin/Quarvex3 bin/qvbconv "${DESKTOP_FILES[@]}"; do
  grep -qx "/usr/$f" "$WORK/deb.list" || fail "/usr/$f not in the package"
done
n=$(grep -c '^/usr/lib/quarvex/kits/qvb.*\.so$' "$WORK/deb.list" || true)
[ "$n" -eq "$KITS" ] || fail "$n kits in the package, $KITS expected"
! grep -q '/usr/bin/qvbsample\|kits_qvb002_041_second' "$WORK/deb.list" || fail "test tools or the second build packaged"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libxml2 zlib1g; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends";; esac
done
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $VERSION"
dpkg-deb -e "$deb" "$WORK/control"
for s in postinst postrm; do
  grep -q update-mime-database "$WORK/control/$s" && grep -q update-desktop-database "$WORK/control/$s" ||
    fail "$s does not refresh the databases"
done
echo "install test passed: $(basename "$deb")"
