#!/usr/bin/env bash
# Runs a GUI test program under a real EWMH window manager: starts Xvfb on a free display (it
# reports the number it took through -displayfd), starts openbox on it, runs the program with
# Qt's xcb platform, and stops exactly the two servers it started, however the program ends.
# Usage: run-under-openbox.sh PROGRAM [ARGS...]
set -euo pipefail

program=$1
shift
for tool in Xvfb openbox wmctrl xprop xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: install the test packages of scripts/packages.sh" >&2
        exit 1
    fi
done

work=$(mktemp -d /tmp/tagwright-wm.XXXXXX)
xvfb_pid=""
wm_pid=""
stop() {
    local pid
    for pid in $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap stop EXIT

# A held key repeats after a quarter of a second, 33 times a second, so that a test can hold one
# briefly and see it repeat.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ardelay 250 -arinterval 30 \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    grep -q '^[0-9]' "$work/display" 2>/dev/null && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
display=":$(head -n 1 "$work/display")"
[ "$display" != ":" ] || { echo "Xvfb reported no display" >&2; exit 1; }

# openbox with its default configuration; whatever it caches stays in the scratch folder.
mkdir -p "$work/config" "$work/cache"
DISPLAY=$display XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache \
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    DISPLAY=$display wmctrl -m >/dev/null 2>&1 && break
    kill -0 "$wm_pid" 2>/dev/null || { cat "$work/openbox.log" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=$display wmctrl -m >/dev/null 2>&1 || { echo "openbox did not start" >&2; exit 1; }

status=0
DISPLAY=$display QT_QPA_PLATFORM=xcb "$program" "$@" || status=$?
exit "$status"
