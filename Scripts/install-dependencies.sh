#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Used by the two set-up commands.
#   build:   compilers for the host build and the firmware image, CMake, the host libraries
#   firmware tests: QEMU, OVMF, tools for the FAT test volume, the terminal emulator library
set -euo pipefail

build_packages=(cmake ninja-build g++ clang lld pkg-config
                libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev)
firmware_packages=(qemu-system-x86 ovmf mtools libvterm-dev libpng-dev)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "--with-firmware" ]]; then
  packages+=("${firmware_packages[@]}")
fi

sudo=""
if [[ "$(id -u)" != 0 ]]; then
  sudo="sudo"
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
