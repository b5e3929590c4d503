#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: apt-get update
# runs only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libpango1.0-dev libgdk-pixbuf-2.0-dev fontconfig fonts-urw-base35
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libsndfile1-dev libsdl2-dev
  rapidjson-dev nlohmann-json3-dev libsimdjson-dev
  xvfb xauth
  python3-vobject khard
  clang-14 libclang-rt-14-dev
  libtsan2 ccache
  desktop-file-utils appstream lintian dpkg-dev man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
