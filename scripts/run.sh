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
  mkdir -p "$(dirname "$db")"
  # Created when missing; one of an earlier schema is set aside and created anew, with a message.
  "$build/bin/pelmo_demo" "$db" --renovar
  echo "Demo database: $db"
fi

# The host on the demo database with the demo login. The password goes by the environment,
# never on a command line.
host="$build/bin/pelmo_host"
if [ ! -x "$host" ] || [ ! -f "$build/bin/CNmPelmo.odvl" ]; then
  echo "The host application or the module was not built: there is no screen to show." >&2
  exit 1
fi
# Numbers and dates as a clerk types them: a Spanish locale when the machine has one.
case "${LC_ALL:-${LC_NUMERIC:-${LANG:-}}}" in
  es_*) ;;
  *)
    es=$(locale -a 2>/dev/null | grep -ix 'es_CO.utf-\?8' | head -1 || true)
    [ -n "$es" ] || es=$(locale -a 2>/dev/null | grep -i '^es_.*\.utf-\?8$' | head -1 || true)
    [ -z "$es" ] || export LC_ALL="$es"
    ;;
esac
login=(--protocolo sqlite --servidor "${db:-demo/pelmo.db}" --usuario DEMO --empresa 1)
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  CNMPELMO_CLAVE="${CNMPELMO_CLAVE:-$PELMO_DEMO_CLAVE}" exec "$host" "${login[@]}"
fi
echo "No display here: run this command on a desktop to see the screen, or take a picture of it"
echo "under a virtual X server:"
echo "  ${LC_ALL:+LC_ALL=$LC_ALL }CNMPELMO_CLAVE=<the demo password> xvfb-run -a -s '-screen 0 1280x1024x24' $host ${login[*]} --captura screen.png"
