#!/usr/bin/env bash
# Builds everything (host build, firmware images) and runs every test: the default build with the
# firmware end-to-end tests in QEMU, then the host tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzz target for a short fixed time, all at once.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Scripts/install-dependencies.sh

jobs=$(nproc)

cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

cmake --preset sanitize
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

# The image sizes, for the record (a report: it fails on nothing).
/usr/bin/python3 Scripts/image-size.py --summary || true

bash Scripts/fuzz.sh --short 20
