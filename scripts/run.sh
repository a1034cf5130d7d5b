#!/usr/bin/env bash
# Builds the module and its runtime and creates the demo database when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMO_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
# The demo user's password: a setting of this demo installation, not of the code.
export PELMO_DEMO_CLAVE="${PELMO_DEMO_CLAVE:-demo1234}"
if [ -x "$build/bin/pelmo_demo" ]; then
  db=${PELMO_DB:-demo/pelmo.db}
  if [ ! -f "$db" ]; then
    mkdir -p "$(dirname "$db")"
    "$build/bin/pelmo_demo" "$db"
  fi
  echo "Demo database: $db"
fi
