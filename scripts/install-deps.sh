#!/usr/bin/env bash
# Installs the Debian packages that building, installing and testing need.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libgtest-dev libgmock-dev libbenchmark-dev valgrind
    clang libclang-rt-14-dev
    lilv-utils liblilv-dev sordi lv2-dev
    fonts-manrope
    xvfb xauth xdotool imagemagick
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
