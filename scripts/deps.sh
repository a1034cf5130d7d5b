#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
need=(build-essential cmake pkg-config clang libclang-rt-14-dev libsqlite3-dev sqlite3 libsodium-dev libpq-dev postgresql libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libxcb1-dev xvfb xauth fonts-liberation2)
missing=()
for p in "${need[@]}" "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
