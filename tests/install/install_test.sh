#!/usr/bin/env bash
# The installed system: installs the build into a fresh prefix, converts a
# sample dump with the installed qvbconv (kits found from its own place),
# opens the archive with the installed Quarvex3 through the desktop entry's
# command, opens a folder log and a qvb002_041 archive with the installed
# parameter descriptions, and checks the Debian package: its file list, control data,
# manual pages and changelog, the hardening of its binaries, and lintian's
# verdict when lintian is installed.
#
# install_test.sh BUILD_DIR KIT_COUNT VERSION HARDENED FORTIFIED
# (HARDENED, FORTIFIED: 1 when the build has the hardening flags, and the
# fortified libc calls; 0 otherwise)
set -euo pipefail
BUILD=$(cd "$1" && pwd)
KITS=$2
VERSION=$3
HARDENED=$4
FORTIFIED=$5
WORK=$(mktemp -d "${TMPDIR:-/tmp}/qvx-install.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
PREFIX=$WORK/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }
# cpack -G DEB with its dependency list needs file, dpkg-shlibdeps and
# readelf (scripts/install-deps.sh installs them).
for tool in file dpkg-shlibdeps readelf gzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || { cat "$WORK/install.log"; fail "cmake --install"; }

# ---- the layout
for f in bin/Quarvex3 bin/qvbconv; do [ -x "$PREFIX/$f" ] || fail "$f missing"; done
# The style sheet process of the viewer, in the program's library folder
# (where the viewer looks for it from its own folder).
XSLT=lib/quarvex/quarvex-xslt
[ -x "$PREFIX/bin/../$XSLT" ] || fail "$XSLT missing"
[ "$(LC_ALL=C ls "$PREFIX/bin")" = "$(printf 'Quarvex3\nqvbconv')" ] || fail "bin/ holds more than the programs: $(ls "$PREFIX/bin")"
n=$(find "$PREFIX/lib/quarvex/kits" -maxdepth 1 -name 'qvb*.so' | wc -l)
[ "$n" -eq "$KITS" ] || fail "$n kits installed, $KITS expected"
DESKTOP_FILES=(
  share/applications/quarvex3.desktop
  share/mime/packages/quarvex2-qvd.xml
  share/quarvex/Quarvex3.ini
  share/doc/quarvex/README.md
  share/doc/quarvex/changelog.gz
  share/man/man1/Quarvex3.1.gz
  share/man/man1/qvbconv.1.gz
)
for s in 16 22 24 32 48 64 128 256; do
  DESKTOP_FILES+=("share/icons/hicolor/${s}x${s}/apps/quarvex3.png"
                  "share/icons/hicolor/${s}x${s}/mimetypes/application-x-quarvex2-qvd.png")
done
DESKTOP_FILES+=(share/icons/hicolor/scalable/apps/quarvex3.svg
                share/icons/hicolor/scalable/mimetypes/application-x-quarvex2-qvd.svg)
for f in "${DESKTOP_FILES[@]}"; do [ -s "$PREFIX/$f" ] || fail "$f missing"; done
# The parameter descriptions: one per installed kit, named "%03d-%02d.xml"
# from the format id and version in the kit's name, the same bytes as the
# build's bin/SYSTEMS.
SYSTEMS_FILES=()
for kit in "$PREFIX"/lib/quarvex/kits/qvb*.so; do
  [[ $(basename "$kit") =~ ^qvb([0-9]+)_([0-9]+) ]] || fail "$kit: no format in its name"
  SYSTEMS_FILES+=("share/quarvex/SYSTEMS/$(printf '%03d-%02d' $((10#${BASH_REMATCH[1]})) $((10#${BASH_REMATCH[2]}))).xml")
done
[ "${#SYSTEMS_FILES[@]}" -eq "$KITS" ] || fail "${#SYSTEMS_FILES[@]} kit formats, $KITS expected"
for f in "${SYSTEMS_FILES[@]}"; do
  [ -s "$PREFIX/$f" ] || fail "$f missing"
  cmp -s "$PREFIX/$f" "$BUILD/bin/SYSTEMS/$(basename "$f")" || fail "$f differs from the build's"
done
n=$(find "$PREFIX/share/quarvex/SYSTEMS" -type f | wc -l)
[ "$n" -eq "$KITS" ] || fail "$n files in share/quarvex/SYSTEMS, $KITS expected"
grep -q '<icon name="application-x-quarvex2-qvd"/>' "$PREFIX/share/mime/packages/quarvex2-qvd.xml" ||
  fail "the MIME package names no icon"
# The manual pages and the changelog: gzip -9 without name and time stamp.
for f in share/man/man1/Quarvex3.1.gz share/man/man1/qvbconv.1.gz share/doc/quarvex/changelog.gz; do
  grep -q 'max compression' <<<"$(file -b "$PREFIX/$f")" || fail "$f not compressed with gzip -9: $(file -b "$PREFIX/$f")"
  ! grep -q 'was "\|last modified' <<<"$(file -b "$PREFIX/$f")" || fail "$f keeps a name or time stamp"
done
# Every option and every exit code qvbconv --help lists is an item of its
# manual page (the tags of the .TP paragraphs of OPTIONS and EXIT STATUS).
man_text=$(gzip -dc "$PREFIX/share/man/man1/qvbconv.1.gz")
help_text=$("$PREFIX/bin/qvbconv" --help)
man_items() {
  awk -v sect="$1" '/^\.SH /{s=($0 == ".SH " sect); next} s && tp {print} {tp=($0 == ".TP")}' <<<"$man_text" |
    sed 's/\\-/-/g; s/\\f[BIRP]//g; s/"//g; s/^\.[A-Z]* //; s/[ ,]\+/ /g; s/$/ /'
}
options=$(man_items OPTIONS)
for opt in $(grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' <<<"$help_text" | tr -d ' ,' | sort -u); do
  grep -qE -- "(^| )$opt " <<<"$options" || fail "qvbconv(1) lacks the option $opt"
done
codes=$(man_items '"EXIT STATUS"')
for code in $(sed -n '/^Exit codes:/,/^A failed run/s/^  \([0-9][0-9]*\) .*/\1/p' <<<"$help_text"); do
  grep -qx "$code " <<<"$codes" || fail "qvbconv(1) lacks the exit code $code"
done
# The top entry of the changelog is this version, and so are the manual
# pages' and what the installed viewer prints for --version (without a
# display: it starts no window).
head -1 < <(gzip -dc "$PREFIX/share/doc/quarvex/changelog.gz") | grep -qF "quarvex ($VERSION)" ||
  fail "the changelog's top entry is not version $VERSION"
for page in Quarvex3.1.gz qvbconv.1.gz; do
  gzip -dc "$PREFIX/share/man/man1/$page" | head -1 | grep -qF "\"Quarvex $VERSION\"" ||
    fail "$page is not of version $VERSION: $(gzip -dc "$PREFIX/share/man/man1/$page" | head -1)"
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$PREFIX/bin/Quarvex3" --version) ||
  fail "Quarvex3 --version failed"
[ "$version" = "Quarvex3 $VERSION" ] || fail "Quarvex3 --version printed: $version"

# The hardening: full RELRO with immediate binding for the programs and the
# kits; position-independent programs with the stack protector and the
# fortified libc calls (lintian checks these on the kits too).
if [ "$HARDENED" = 1 ]; then
  for f in "$PREFIX"/bin/* "$PREFIX/$XSLT" "$PREFIX"/lib/quarvex/kits/*.so; do
    grep -q GNU_RELRO <<<"$(readelf -lW "$f")" || fail "$f: no RELRO"
    grep -qE 'FLAGS.*\bNOW\b|BIND_NOW' <<<"$(readelf -dW "$f")" || fail "$f: not linked with -z now"
  done
  for f in "$PREFIX"/bin/* "$PREFIX/$XSLT"; do
    grep -q 'Type:.*DYN' <<<"$(readelf -hW "$f")" || fail "$f is not position independent"
    syms=$(readelf --dyn-syms -W "$f")
    grep -q ' __stack_chk_fail@' <<<"$syms" || fail "$f has no stack protector"
    if [ "$FORTIFIED" = 1 ]; then
      grep -q ' __[a-z_]*_chk@' <<<"$syms" || fail "$f calls no fortified function"
    fi
  done
fi

# No installed program or kit may load anything from the build folder.
for f in "$PREFIX"/bin/* "$PREFIX/$XSLT" "$PREFIX"/lib/quarvex/kits/*.so; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$BUILD"; then fail "$f searches the build folder"; fi
done

# The installed style sheet process answers a request (one source, one
# sheet, one job): it begins the job and answers it with the sheet's output.
le32() { printf "$(printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)))"; }
le64() { le32 "$1"; le32 0; }
source_xml='<Device><KranName val="installed"/></Device>'
sheet_xsl='<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><xsl:output method="html"/><xsl:template match="/"><p><xsl:value-of select="Device/KranName/@val"/></p></xsl:template></xsl:stylesheet>'
{ printf 'QXSL'; le32 1; le64 65536
  le32 1; le64 ${#source_xml}; printf '%s' "$source_xml"
  le32 1; le64 ${#sheet_xsl}; printf '%s' "$sheet_xsl"
  le32 1; le32 0; le32 0; le32 0; } >"$WORK/xslt.request"
env -i "$PREFIX/$XSLT" <"$WORK/xslt.request" >"$WORK/xslt.answer" || fail "$XSLT ended with $?"
grep -aq '<p>installed</p>' "$WORK/xslt.answer" || fail "$XSLT did not apply the sheet: $(od -c "$WORK/xslt.answer" | head -5)"

# ---- a user of the installed programs: own home, no build folder in reach
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$HOME" "$WORK/dumps"
"$BUILD/bin/qvbsample" 004-01 "$WORK/dumps/sample.qvb" >/dev/null
(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" qvbconv dumps/sample.qvb) >"$WORK/conv.log" 2>&1 ||
  { cat "$WORK/conv.log"; fail "installed qvbconv"; }
[ -s "$WORK/dumps/sample.qvd" ] || fail "no archive written"
# It lists the installed kits, each with its format.
kit_list=$(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" qvbconv --list-kits) || fail "installed qvbconv --list-kits"
n=$(grep -cE '^qvb[0-9]+_[0-9]+_[^ ]* +[0-9]{3}-[0-9]{2} ' <<<"$kit_list" || true)
[ "$n" -eq "$KITS" ] || fail "qvbconv --list-kits lists $n kits, $KITS expected: $kit_list"

# The desktop entry's command: the installed program by its full path
# (quoted), with the archive for its field code.
exec_line=$(sed -n 's/^Exec=//p' "$PREFIX/share/applications/quarvex3.desktop")
[ "$exec_line" = "\"$PREFIX/bin/Quarvex3\" %f" ] || fail "unexpected Exec line: $exec_line"
cmd=("$PREFIX/bin/Quarvex3" "$WORK/dumps/sample.qvd")
out=$(cd "$WORK" && env PATH="/usr/bin:/bin" QVX_EXIT_AFTER_OPEN=1 QT_QPA_PLATFORM=offscreen \
  "${cmd[@]}" 2>"$WORK/viewer.err") || { cat "$WORK/viewer.err"; fail "installed Quarvex3 did not open the archive: $out"; }
echo "$out"
case "$out" in opened*) ;; *) fail "installed Quarvex3: $out";; esac
# Logs whose parameter description comes from the installed SYSTEMS folder:
# a folder log (unpacked with --dir, opened as a folder), and an archive of
# qvb002_041 (its description member is not the one root.xml names).
"$BUILD/bin/qvbsample" 002-041 "$WORK/dumps/boom.qvb" >/dev/null
(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" qvbconv dumps/boom.qvb &&
  env PATH="$PREFIX/bin:/usr/bin:/bin" qvbconv dumps/sample.qvb --dir unpacked) >"$WORK/conv.log" 2>&1 ||
  { cat "$WORK/conv.log"; fail "installed qvbconv"; }
for log in dumps/boom.qvd unpacked; do
  out=$(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" QVX_EXIT_AFTER_OPEN=1 QT_QPA_PLATFORM=offscreen \
    Quarvex3 "$log" 2>"$WORK/viewer.err") || { cat "$WORK/viewer.err"; fail "installed Quarvex3 did not open $log: $out"; }
  case "$out" in opened*) ;; *) fail "installed Quarvex3, $log: $out";; esac
done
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
# The dump opened by a relative name is a recent file by its absolute path
# (the settings keep the shipped file's CR LF line ends).
tr -d '\r' <"$XDG_CONFIG_HOME/Quarvex3/Quarvex3.ini" | grep -qxF "1=$(cd "$WORK" && pwd -P)/dumps/second.qvb" ||
  fail "recent file not kept by its absolute path"
grep -q '^Icon=quarvex3$' "$XDG_DATA_HOME/applications/quarvex2-qvd.desktop" || fail "per-user entry names no icon"
[ -s "$XDG_DATA_HOME/icons/hicolor/32x32/mimetypes/application-x-quarvex2-qvd.png" ] || fail "per-user archive icon missing"
# Where the system's data folders hold the installed association (the
# prefix's share/ among them), nothing is kept for the user: what the
# program wrote there is taken away, and no entry is left to point at the
# program once it is removed.
out=$(cd "$WORK" && env PATH="$PREFIX/bin:/usr/bin:/bin" XDG_DATA_DIRS="$PREFIX/share:/usr/share" \
  QT_QPA_PLATFORM=offscreen Quarvex3 checkassociations 2>&1) || fail "Quarvex3 checkassociations: $out"
for f in applications/quarvex2-qvd.desktop mime/packages/quarvex2-qvd.xml icons/hicolor/32x32/apps/quarvex3.png \
         icons/hicolor/32x32/mimetypes/application-x-quarvex2-qvd.png; do
  [ ! -e "$XDG_DATA_HOME/$f" ] || fail "per-user $f kept beside the installed association"
done

# ---- the Debian package
cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack -G DEB"; }
deb=$(find "$WORK/deb" -maxdepth 1 -name '*.deb' | head -1)
[ -n "$deb" ] || fail "no .deb written"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$WORK/deb.list"
for f in bin/Quarvex3 bin/qvbconv "$XSLT" "${DESKTOP_FILES[@]}" "${SYSTEMS_FILES[@]}"; do
  grep -qx "/usr/$f" "$WORK/deb.list" || fail "/usr/$f not in the package"
done
n=$(grep -c '^/usr/lib/quarvex/kits/qvb.*\.so$' "$WORK/deb.list" || true)
[ "$n" -eq "$KITS" ] || fail "$n kits in the package, $KITS expected"
n=$(grep -c '^/usr/share/quarvex/SYSTEMS/.' "$WORK/deb.list" || true)
[ "$n" -eq "$KITS" ] || fail "$n parameter descriptions in the package, $KITS expected"
! grep -q '/usr/bin/qvbsample\|qvx_systems\|kits_qvb002_041_second' "$WORK/deb.list" || fail "test tools or the second build packaged"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libxml2 zlib1g qt6-translations-l10n fonts-liberation2; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends";; esac
done
[ "$(dpkg-deb -f "$deb" Version)" = "$VERSION" ] || fail "package version $(dpkg-deb -f "$deb" Version), project $VERSION"
dpkg-deb -e "$deb" "$WORK/control"
for s in postinst postrm; do
  grep -q update-mime-database "$WORK/control/$s" && grep -q update-desktop-database "$WORK/control/$s" ||
    fail "$s does not refresh the databases"
done
# The maintainer is a real address, every line of the description fits in
# 80 columns, and the packaged binaries carry no .comment section.
case "$(dpkg-deb -f "$deb" Maintainer)" in *@localhost*|"") fail "maintainer: $(dpkg-deb -f "$deb" Maintainer)";; esac
long=$(dpkg-deb -f "$deb" Description | awk 'length > 80' | head -1)
[ -z "$long" ] || fail "description line longer than 80 characters: $long"
dpkg-deb -x "$deb" "$WORK/unpacked"
for f in "$WORK"/unpacked/usr/bin/* "$WORK/unpacked/usr/$XSLT" "$WORK"/unpacked/usr/lib/quarvex/kits/*.so; do
  ! grep -qF ' .comment ' <<<"$(readelf -SW "$f")" || fail "${f#"$WORK"/unpacked} keeps its .comment section"
done

# lintian, when installed (it is not among the build dependencies: it pulls
# in much of Perl), with every tag it knows (--pedantic, --display-info).
# Each tag fails the test except these, known and kept on purpose:
# - no-copyright-file: the project has chosen no license yet, so there is
#   no copyright file to write;
# - spelling-error-in-binary Lengh: "Lengh" is the short name of a parameter
#   in the output of two kits, which must stay as it is;
# - desktop-entry-lacks-keywords-entry: Keywords (search words for the
#   menus) is optional, and the menu entry has none yet.
if command -v lintian >/dev/null; then
  rc=0
  lintian --pedantic --display-info --tag-display-limit 0 --fail-on none "$deb" >"$WORK/lintian.log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { cat "$WORK/lintian.log"; fail "lintian did not run (exit $rc)"; }
  accepted='^E: quarvex: no-copyright-file$'
  accepted+='|^I: quarvex: spelling-error-in-binary Lengh Length \[usr/lib/quarvex/kits/[^ ]*\.so\]$'
  accepted+='|^I: quarvex: desktop-entry-lacks-keywords-entry \[usr/share/applications/quarvex3\.desktop\]$'
  tags=$(grep -E '^[A-Z]: ' "$WORK/lintian.log" | grep -vE "$accepted" || true)
  [ -z "$tags" ] || fail "lintian: $(printf '\n%s' "$tags")"
  echo "lintian: only the known tags ($(grep -cE '^[A-Z]: ' "$WORK/lintian.log"))"
else
  echo "lintian not installed: the package was not checked with it"
fi
echo "install test passed: $(basename "$deb")"
