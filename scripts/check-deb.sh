#!/usr/bin/env bash
# Builds the Debian package from a finished build folder and checks it as an administrator
# would before installing it on many desks: the files it must hold, dependencies that name only
# run-time packages, a menu entry and AppStream data their validators accept, manual pages groff
# reads without a warning, and the programs run from an unpacked copy (the installed layout):
# quorvel-scan reads the installed samples, the window without a display says so and fails.
#
#   scripts/check-deb.sh [BUILD_DIR]
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
app_id=org.quorvel.Quorvel
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; exit 1; }
done

rm -f "$build"/quorvel_*_amd64.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/quorvel_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: cpack wrote no quorvel_<version>_amd64.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
required=(
    ./usr/bin/quorvel
    ./usr/bin/quorvel-scan
    ./usr/lib/quorvel/quorvel-worker
    ./usr/share/applications/$app_id.desktop
    ./usr/share/icons/hicolor/scalable/apps/$app_id.svg
    ./usr/share/icons/hicolor/256x256/apps/$app_id.png
    ./usr/share/metainfo/$app_id.metainfo.xml
    ./usr/share/man/man1/quorvel.1.gz
    ./usr/share/man/man1/quorvel-scan.1.gz
)
for sample in "$source_dir"/samples/*.png; do
    name=$(basename "$sample" .png)
    required+=("./usr/share/quorvel/samples/$name.png" "./usr/share/quorvel/samples/$name.txt")
done
for path in "${required[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
# A run-time package only: no headers, no compiler, no build tool.
for dep in $(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/^ *//; s/ *$//'); do
    case "$dep" in
        *-dev | *-dev:* | gcc* | g++* | cpp* | clang* | cmake* | make | ninja-build)
            fail "the package depends on the build-time package $dep" ;;
    esac
done
grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends names no Qt 6 Widgets library"
grep -q 'qt6-translations-l10n' <<<"$depends" || fail "Depends names not the toolkit's Japanese texts (qt6-translations-l10n)"
# What apt would pull in on a bare system: everything the dependencies need in turn.
first_choices=$(tr ',' '\n' <<<"$depends" | sed 's/|.*//; s/(.*)//; s/^ *//; s/ *$//')
# shellcheck disable=SC2086
if pulled=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $first_choices 2>/dev/null); then
    build_tools=$(grep -v '^ ' <<<"$pulled" | sort -u |
        grep -E -- '-dev$|^(gcc|g\+\+|cpp|clang|cmake)(-[0-9]+)?$' || true)
    [ -z "$build_tools" ] || fail "installing would pull in build-time packages: $build_tools"
else
    echo "what the dependencies pull in was not checked: apt knows them not (apt-get update)"
fi

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
usr="$unpacked/usr"

desktop-file-validate "$usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml")"

if command -v man >/dev/null; then
    for page in "$usr"/share/man/man1/*.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
            man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
        [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
    done
else
    echo "manual pages not checked: man is not installed"
fi

# The unpacked copy has the installed layout: the worker is found in lib/quorvel/. The Full
# ASCII Code-39 sample gives its expected text with Full ASCII on.
if ! out=$("$usr/bin/quorvel-scan" --code39-full-ascii --expect "$usr/share/quorvel/samples" 2>&1); then
    fail "quorvel-scan --expect on the installed samples: $out"
fi
if out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$usr/bin/quorvel" 2>&1); then
    fail "the window started without a display"
elif ! grep -q "no display found" <<<"$out"; then
    fail "the window without a display said: $out"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of $(basename "$deb") failed" >&2
    exit 1
fi
echo "$(basename "$deb"): every check passed"
