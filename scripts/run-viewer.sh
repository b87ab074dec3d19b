#!/usr/bin/env bash
# Installs what is missing, builds flowmap and starts the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec build/app/flowmap "$@"
