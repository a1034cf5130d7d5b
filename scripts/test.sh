#!/usr/bin/env bash
# Builds everything under the sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/debug
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DPELMO_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
# A test that hangs (a dialog nobody answers) fails instead of holding the run.
ctest --output-on-failure --timeout 600 -j"$(nproc)"
