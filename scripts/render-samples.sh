#!/usr/bin/env bash
# Renders the sample pictures of samples/: one code per picture, NAME.png, with the text a
# reader must find in NAME.txt (what `quorvel-scan --expect samples` checks). The pictures are
# committed; run this only to change them. Needs the zint command (apt-get install zint).
set -euo pipefail
cd "$(dirname "$0")/../samples"

# name|zint symbology|data given to zint|text a reader reports
SAMPLES=(
    "qr-code|QRCODE|Quorvel sample QR Code|Quorvel sample QR Code"
    "data-matrix|DATAMATRIX|Quorvel sample Data Matrix|Quorvel sample Data Matrix"
    "pdf417|PDF417|Quorvel sample PDF417|Quorvel sample PDF417"
    "ean-13|EANX|490123456789|4901234567894"
    "code-128|CODE128|QUORVEL-128|QUORVEL-128"
)
# Modules several pixels wide with a quiet zone, as a code held near a camera shows.
SCALE=3
MARGIN=10

for sample in "${SAMPLES[@]}"; do
    IFS='|' read -r name symbology data expected <<<"$sample"
    zint --barcode="$symbology" --data="$data" --scale="$SCALE" --whitesp="$MARGIN" \
         --vwhitesp="$MARGIN" --quietzones --output="$name.png"
    printf '%s' "$expected" >"$name.txt"
    echo "[samples] $name.png"
done
