#!/usr/bin/env bash
# Frames per second of a rotate drag in kempt grow's window, over the built-in sample head with
# 1,000 fibers, on a private Xvfb; then how long a change that regrows a large preview (64,000
# fibers) takes while the window keeps being drawn. Needs Xvfb and xdotool.
#   bench/window_drag_fps.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
kempt=$(cd "$build" && pwd)/kempt
work=$(mktemp -d)
display=:$((200 + $$ % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

cd "$work"
KEMPT_WINDOW_TIMING=1 "$kempt" grow --window --set "fiber qty=1000" -o fibers.lwo 2>timing.txt &
app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^kempt fiber modeler')
# 600 moves across the main view, as fast as xdotool sends them: the window takes the latest
# position each time it has drawn the last one, so the moves it carries out are its frames.
moves="mousemove --window $window 60 200 mousedown 1"
for i in $(seq 600); do
  moves+=" mousemove --window $window $((60 + i / 2)) $((200 + (i % 60) - 30)) sleep 0.002"
done
xdotool $moves mouseup 1
sleep 0.5
# A large preview: 64,000 fibers typed into "fiber qty"; a drag sent meanwhile waits its turn.
xdotool mousemove --window "$window" 470 41 click 1
sleep 0.4
xdotool type 64000
xdotool key Return
sleep 0.5
xdotool mousemove --window "$window" 595 474 click 1
wait "$app" || true
grep -E 'drag of|fiber qty' timing.txt
