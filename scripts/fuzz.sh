#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds (default 60),
# starting from the committed seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
top=$PWD

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in json_reader_fuzz:json url_fuzz:url; do
  name=${target%%:*}
  work=$(mktemp -d)
  cp "fuzz/corpus/${target##*:}"/* "$work"/
  echo "fuzzing $name for ${seconds}s"
  status=0
  "$top/build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" >"$work/log" 2>&1 || status=$?
  tail -n 8 "$work/log"
  if [[ $status -ne 0 ]]; then
    echo "$name failed; the input that failed:"
    for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do [[ -e $f ]] && od -c "$f" | head -20; done
    exit 1
  fi
  rm -rf "$work"
done
