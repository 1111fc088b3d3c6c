#!/usr/bin/env bash
# Installs the Debian packages that every command of the README needs, so that either set-up
# command, run first on a fresh machine, leaves everything the README shows working.
#   configure and build: compilers for the host build and the firmware image (clang also builds
#     the fuzz targets, with its libFuzzer and sanitizer runtimes), CMake and Ninja,
#     the host libraries (tests, benchmarks, JSON, the terminal emulator of the OVMF harness)
#     and Python with llvm-nm for the image size report (Scripts/image-size.py), liblzma for the
#     firmware volumes' compressed sections (`zorvane firmware`)
#   firmware boots (`zorvane ovmf`, the firmware tests): QEMU, OVMF, tools for the FAT volume,
#     uefitool-cli (UEFIExtract, the second reader of the flash images `zorvane firmware` writes)
set -euo pipefail

build_packages=(cmake ninja-build g++ clang libclang-rt-14-dev lld pkg-config
                libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libvterm-dev
                python3 llvm liblzma-dev)
firmware_packages=(qemu-system-x86 ovmf mtools uefitool-cli)

packages=("${build_packages[@]}" "${firmware_packages[@]}")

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
