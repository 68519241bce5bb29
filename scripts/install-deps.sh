#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with, only when
# one of them is missing (as root, or through sudo). Safe to run any number
# of times; scripts/run.sh and scripts/test.sh run it first.
#
#   scripts/install-deps.sh
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
  "") ;;
  *) echo "install-deps.sh: takes no argument: $1 (try --help)" >&2; exit 2 ;;
esac

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev googletest
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-webengine-dev qt6-webengine-dev-tools
  qt6-pdf-dev qt6-translations-l10n poppler-utils
  libgl-dev libxkbcommon-dev
  libxml2-dev libxslt1-dev zlib1g-dev libexpat1-dev libqpdf-dev
  xvfb xauth zip unzip python3 fonts-dejavu-core fonts-liberation2
  python3-xlib openbox
  dpkg-dev file lintian acl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
