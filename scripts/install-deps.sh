#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test both programs.
# Only packages that are missing are installed; safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-mysql qt6-translations-l10n
  # Qt Charts; its CMake files look for Qt OpenGL's, which its package does not bring.
  qt6-charts-dev libqt6opengl6-dev
  libfreexl-dev libsqlite3-dev libisal-dev zlib1g-dev rapidjson-dev
  mariadb-server mariadb-client libmariadb-dev
  socat xvfb openbox x11-utils fonts-dejavu-core
  mdbtools help2man desktop-file-utils
  lintian cmark-gfm
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
