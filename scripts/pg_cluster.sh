#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks: initdb in a temporary folder,
# SCRAM logins only, listening on a unix socket in that folder and on no TCP port.
#   pg_cluster.sh start STATE   creates and starts it; STATE gets "DIR" of the cluster
#   pg_cluster.sh stop STATE    stops it and removes its folder
# The admin role is pelmo_admin; its password is in DIR/admin.clave (mode 600).
# When running as root the server runs as the unprivileged user "nobody".
set -euo pipefail
cmd=${1:?start o stop}
state=${2:?archivo de estado}

bindir=""
for d in "$(pg_config --bindir 2>/dev/null || true)" /usr/lib/postgresql/*/bin; do
  if [ -n "$d" ] && [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then bindir=$d; fi
done
as_server() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  if [ -z "$bindir" ]; then
    echo "ERROR: the PostgreSQL server programs (initdb, pg_ctl) are missing; run scripts/deps.sh" >&2
    exit 1
  fi
  dir=$(mktemp -d /tmp/pelmo-pg-XXXXXX)
  chmod 755 "$dir"
  head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$dir/admin.clave"
  chmod 644 "$dir/admin.clave"
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$dir"; fi
  as_server "$bindir/initdb" -D "$dir/data" -U pelmo_admin --pwfile="$dir/admin.clave" --auth=scram-sha-256 \
    -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  chmod 600 "$dir/admin.clave"
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  echo "$dir" > "$state"
  echo "PostgreSQL cluster started in $dir"
  ;;
stop)
  [ -f "$state" ] || exit 0
  dir=$(cat "$state")
  if [ -n "$bindir" ] && [ -d "$dir/data" ]; then as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null || true; fi
  case "$dir" in /tmp/pelmo-pg-*) rm -rf "$dir" ;; esac
  rm -f "$state"
  ;;
*) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac
