#!/usr/bin/env bash
# Installs what the tool needs, builds it from scratch and starts it on the bundled samples/ folder.
# Without a display (no DISPLAY and no WAYLAND_DISPLAY) it starts the tool on a virtual display,
# saves a screenshot of the window and prints where it is.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" build run
bin=${TW_BUILD_DIR:-$top/build}/bin
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/tagwright-xdg.XXXXXX)}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "$bin/tagwright" "$top/samples"
fi

shot=${TW_SCREENSHOT:-$top/build/tagwright-window.png}
echo "No display: starting Tagwright on a virtual display to take a screenshot."
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    twm >/dev/null 2>&1 & wm=$!
    "$1" "$2" & app=$!
    for i in $(seq 1 100); do
        xwininfo -root -tree 2>/dev/null | grep -q "Tagwright v1.0" && break
        sleep 0.1
    done
    sleep 1.5
    import -window root "$3"
    xwininfo -root -tree | grep -o "\"Tagwright v1.0\"" | head -n 1 | sed "s/^/Window caption: /"
    kill $app $wm 2>/dev/null || true
    wait $app 2>/dev/null || true
' _ "$bin/tagwright" "$top/samples" "$shot"
echo "Screenshot of the window: $shot"
