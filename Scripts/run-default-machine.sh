#!/usr/bin/env bash
# Builds the driver and the host tool, then boots the driver on the built-in default simulated
# machine and shows the processor page it publishes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash Scripts/install-dependencies.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zorvane
./build/zorvane simulate "$@"
