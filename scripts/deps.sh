#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those missing.
set -euo pipefail
need=(build-essential cmake pkg-config clang libclang-rt-14-dev libsqlite3-dev sqlite3 libsodium-dev libpq-dev postgresql libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev libxcb1-dev xvfb xauth openbox fonts-liberation2 poppler-utils locales)
missing=()
for p in "${need[@]}" "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# The locales the screen is tried in (Spanish of Colombia, the demo's) and the tests read.
for loc in es_CO en_US; do
  locale -a 2>/dev/null | grep -qix "$loc.utf8" || $sudo localedef -i "$loc" -c -f UTF-8 "$loc.UTF-8"
done
