#!/usr/bin/env bash
# Runs a command on the X display with a window manager, as a desktop has one: frames and
# title bars change where windows stand. Without openbox the command runs bare.
set -u
wm=""
if command -v openbox >/dev/null 2>&1; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi
"$@"
rc=$?
[ -z "$wm" ] || kill "$wm" 2>/dev/null
exit $rc
