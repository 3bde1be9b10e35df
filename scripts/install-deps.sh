#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; with --bench also those
# that only `make bench` and `make evaluate` need. The package test of the suite builds the .deb
# and checks it, so the packaging tools are among the packages every build installs. Safe to run again: packages already present
# are not reinstalled, and the package lists are refreshed only when they are missing or stale.
#
#   scripts/install-deps.sh [--bench | --fuzz]
#   (--fuzz: also the packages that only `make fuzz` needs)
set -euo pipefail

PACKAGES=(
    cmake ninja-build g++ pkg-config make
    qt6-base-dev libgl-dev qt6-translations-l10n qt6-multimedia-dev libxdo-dev
    libopencv-dev libopencv-contrib-dev
    libzbar-dev libdmtx-dev libzxing-dev
    nlohmann-json3-dev
    libgtest-dev libgmock-dev libzint-dev xvfb
    fonts-noto-cjk fonts-liberation
    dpkg-dev file librsvg2-bin desktop-file-utils appstream
    # xvfb-run (the typing test's X server) stops at once without xauth, which xvfb only
    # recommends; the package test reads the manual pages with man and groff.
    xauth man-db
    # scripts/render-samples.sh draws the sample pictures with the zint command.
    zint
    libxtst-dev
    libqt6sql6-sqlite
    # The English catalogue of the window: lupdate and lrelease (qt6-l10n-tools) and the CMake
    # package that runs them (Qt6LinguistTools, in qt6-tools-dev).
    qt6-l10n-tools qt6-tools-dev
    libmosquitto-dev libsqlite3-dev qtkeychain-qt6-dev mosquitto openssl libpq-dev
)
# Only the frame benchmark and the read-rate plot need these.
BENCH_PACKAGES=(libbenchmark-dev gnuplot-nox)
# Only the fuzz targets need these: clang, and its libFuzzer and sanitizer run-times, which
# clang only recommends.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)

mode=${1:-}
case "$mode" in
    "") ;;
    --bench) PACKAGES+=("${BENCH_PACKAGES[@]}") ;;
    --fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
    *) echo "usage: $0 [--bench | --fuzz]" >&2; exit 2 ;;
esac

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

# Without root and without a working sudo nothing can be installed: say what would help.
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
explain_root_needed() {
    {
        echo "[deps] missing Debian packages: ${missing[*]}"
        echo "[deps] Installing them needs root, and $1."
        echo "[deps] Either run only the set-up as root, then this command again as yourself:"
        echo "[deps]     su -c '$self${mode:+ $mode}'"
        echo "[deps] or ask the administrator of this machine to install the packages:"
        echo "[deps]     apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    } >&2
    exit 1
}

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        explain_root_needed "sudo is not installed here"
    fi
    SUDO=(sudo)
fi

as_root() {
    if ! "${SUDO[@]}" "$@"; then
        [ ${#SUDO[@]} -eq 0 ] && exit 1
        explain_root_needed "sudo did not let this user run apt-get"
    fi
}

# A fresh machine has no (or stale) package lists: refresh them when older than a day.
lists=/var/lib/apt/lists
if [ -z "$(find "$lists" -maxdepth 1 -name '*Packages*' -mtime -1 2>/dev/null | head -n 1)" ]; then
    echo "[deps] apt-get update"
    as_root apt-get update
fi

echo "[deps] installing: ${missing[*]}"
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
