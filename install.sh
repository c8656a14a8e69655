#!/usr/bin/env bash
# Builds the plug-ins, installs them into the user's plug-in folders and renders a demo through them.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

build=${CORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target QuilloryCorvane_VST3 QuilloryCorvane_LV2 QuilloryCorvane_Standalone corvane-host

artefacts="$build/processor/QuilloryCorvane_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/QuilloryCorvane.vst3" "$HOME/.lv2/QuilloryCorvane.lv2"
cp -r "$artefacts/VST3/QuilloryCorvane.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/QuilloryCorvane.lv2" "$HOME/.lv2/"
cp "$artefacts/Standalone/QuilloryCorvane" "$HOME/.local/bin/"
echo "installed ~/.vst3/QuilloryCorvane.vst3, ~/.lv2/QuilloryCorvane.lv2 and ~/.local/bin/QuilloryCorvane"

# A plucked figure climbing an octave on every trip around the loop, rendered into the user's music folder (the
# desktop's, when it names one) rather than into the checkout; the host prints where it went.
music=$(xdg-user-dir MUSIC 2>/dev/null || true)
[ -n "$music" ] && [ "$music" != "$HOME" ] || music=$HOME/Music
mkdir -p "$music"
"$build/host/corvane-host" --output="$music/corvane-demo.wav" --feedback=0.75 --shift=1 --wetDry=0.4
