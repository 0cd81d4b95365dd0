#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
# Inside a private session bus with a throw-away keyring: no test reaches the user's own.
scripts/with-keyring.sh ctest --preset default -j "$(nproc)"
