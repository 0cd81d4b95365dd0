#!/usr/bin/env bash
# Renders the assistant's character (the same drawing the page shows) to the PNGs the executable
# embeds, one per size of the application and tray icon. Needs the web tools installed (npm ci in web/).
set -euo pipefail
cd "$(dirname "$0")"
drawing="$PWD/../../../web/src/assets/vorn-character.svg"
targets=()
for size in 16 24 32 48 64 256; do
  targets+=("$size=$PWD/app-icon-$size.png")
done
node ../../../web/scripts/render-svg.mjs "$drawing" "${targets[@]}"
