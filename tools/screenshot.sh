#!/usr/bin/env bash
# Refreshes docs/screenshot.png: the Standalone window on a virtual display, with the mouse over the shift knob
# so that the hint line shows. Needs xvfb, xdotool and imagemagick (scripts/install-deps.sh installs them).
#
# Usage: tools/screenshot.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
cmake --build "$build" --target QuilloryCorvane_Standalone
app=$(realpath "$build/processor/QuilloryCorvane_artefacts/Release/Standalone/QuilloryCorvane")
output=$(realpath docs)/screenshot.png

# A fresh home, so that no saved Standalone settings change the window.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME=$home APP=$app OUTPUT=$output xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -euo pipefail
    "$APP" &
    app_pid=$!
    trap "kill $app_pid" EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "^QuilloryCorvane$" | head -n 1)
    sleep 2
    # The editor fills the bottom of the window; the shift knob is at 85..150, 95..160 of it.
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" 117 $((HEIGHT - 275 + 127))
    sleep 1
    import -window "$window" "$OUTPUT"
'
echo "wrote $output"
