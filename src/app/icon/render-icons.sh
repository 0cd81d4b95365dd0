#!/usr/bin/env bash
# Renders app-icon.svg to the PNGs the executable embeds, one per size of the application icon.
# Needs the web tools installed (npm ci in web/).
set -euo pipefail
cd "$(dirname "$0")"
targets=()
for size in 16 24 32 48 64 256; do
  targets+=("$size=$PWD/app-icon-$size.png")
done
node ../../../web/scripts/render-svg.mjs "$PWD/app-icon.svg" "${targets[@]}"
