#!/usr/bin/env bash
# Builds everything the README shows (the `zorvane` tool, the driver modules, every profile's
# firmware image and the firmware test volume's applications, the tests), then boots the driver
# on the built-in default simulated machine and shows the processor page it publishes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Scripts/install-dependencies.sh

jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
./build/zorvane simulate "$@"
