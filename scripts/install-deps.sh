#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing flowmap need, if missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6opengl6-dev
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev fonts-dejavu-core libpng-dev
  zlib1g-dev
  libgdal-dev libglu1-mesa-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libxml2-dev xvfb xauth libxml2-utils librsvg2-bin jq
  chromium python3
  clang libclang-rt-14-dev
  pybind11-dev python3-pybind11 python3-numpy python3-pandas python3-pytest
  jupyter-nbconvert jupyter-core python3-ipykernel
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
