#!/usr/bin/env bash
# Renders the sample pictures of samples/: one code per picture, NAME.png, with the text a
# reader must find in NAME.txt (what `quorvel-scan --expect samples` checks). The pictures are
# committed; run this only to change them. Needs the zint command (apt-get install zint).
set -euo pipefail
cd "$(dirname "$0")/../samples"

# name|zint symbology|data given to zint|text a reader reports|more zint options
# GS1 data is given to zint with its identifiers in brackets; a reader reports the element
# strings as read, without the leading FNC1. The Full ASCII Code-39 gives its text with
# `quorvel-scan --code39-full-ascii` ("L+O+T-7+A/O+B" without it).
SAMPLES=(
    "qr-code|QRCODE|Quorvel sample QR Code|Quorvel sample QR Code"
    "data-matrix|DATAMATRIX|Quorvel sample Data Matrix|Quorvel sample Data Matrix"
    "pdf417|PDF417|Quorvel sample PDF417|Quorvel sample PDF417"
    "ean-13|EANX|490123456789|4901234567894"
    "code-128|CODE128|QUORVEL-128|QUORVEL-128"
    "gs1-128|GS1_128|[01]09501101530003[17]261231[10]12345|0109501101530003172612311012345|"
    "gs1-data-matrix|DATAMATRIX|[01]09501101530003[17]261200[3103]000150[10]AB-7|0109501101530003172612003103000150""10AB-7|--gs1"
    "gs1-qr-code|QRCODE|[01]09501101530003[15]270131[21]SN12345|010950110153000315270131""21SN12345|--gs1"
    "code-39-full-ascii|EXCODE39|Lot-7a/b|Lot-7a/b|"
)
# Modules several pixels wide with a quiet zone, as a code held near a camera shows.
SCALE=3
MARGIN=10

for sample in "${SAMPLES[@]}"; do
    IFS='|' read -r name symbology data expected options <<<"$sample"
    # shellcheck disable=SC2086 # the options are words
    zint --barcode="$symbology" --data="$data" --scale="$SCALE" --whitesp="$MARGIN" \
         --vwhitesp="$MARGIN" --quietzones ${options:-} --output="$name.png"
    printf '%s' "$expected" >"$name.txt"
    echo "[samples] $name.png"
done
