#!/usr/bin/env bash
# Checks the style the tools hold: clang-format over the C++ sources, clang-tidy's naming rules over
# every translation unit of the default build (configure it first), ESLint over the page.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t cxx < <(git ls-files '*.cpp' '*.hpp')
clang-format --dry-run --Werror "${cxx[@]}"

root=$(pwd)
# run-clang-tidy answers 0 even when a check fails: the log tells.
run-clang-tidy -p build/default -j "$(nproc)" -quiet "^${root}/(src|tools|tests|bench)/" >build/clang-tidy.log 2>&1 || true
if grep -qE '(error|warning): ' build/clang-tidy.log; then
  grep -E -A3 '(error|warning): ' build/clang-tidy.log >&2
  exit 1
fi

(cd web && npm run --silent lint)
