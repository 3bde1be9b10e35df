#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Safe to run again: packages already present are not reinstalled.
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config make
    qt6-base-dev libgl-dev
    libopencv-dev libopencv-contrib-dev
    libzbar-dev libdmtx-dev libzxing-dev
    nlohmann-json3-dev
    libgtest-dev libgmock-dev libbenchmark-dev libzint-dev
    fonts-noto-cjk fonts-liberation gnuplot-nox
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "[deps] all Debian packages present"
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# A fresh machine has no (or stale) package lists: refresh them when older than a day.
lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*Packages*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    echo "[deps] apt-get update"
    $SUDO apt-get update
fi

echo "[deps] installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
