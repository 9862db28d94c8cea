#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs, skipping those already
# installed. Run as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libpugixml-dev zlib1g-dev libzip-dev libjpeg62-turbo-dev libicu-dev
  libcpp-httplib-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  media-types shared-mime-info
  tinyproxy-bin qt6-l10n-tools
  libsodium-dev minisign
  zip unzip time bc
  fonts-noto-cjk xvfb xauth qt6-translations-l10n
  librsvg2-bin dpkg-dev file desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
