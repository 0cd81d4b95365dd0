#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for the given number of seconds (default 60),
# starting from the committed seed corpus, two at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
top=$PWD

# target:corpus folder
targets=(
  json_reader_fuzz:json
  url_fuzz:url
  event_stream_fuzz:event_stream
  pairing_stream_fuzz:pairing_stream
  deep_link_fuzz:deep_link
  page_request_fuzz:page_request
  command_arguments_fuzz:command_arguments
)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# Runs one target in a fresh copy of its corpus; prints its last statistics, and on failure the
# input that failed.
run() {
  local name=${1%%:*} corpus=${1##*:} work status=0
  work=$(mktemp -d)
  cp "fuzz/corpus/$corpus"/* "$work"/
  local dict=()
  [[ -f fuzz/$name.dict ]] && dict=(-dict="fuzz/$name.dict")
  "$top/build/fuzz/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 -print_final_stats=1 \
      "${dict[@]}" -artifact_prefix="$work/" "$work" >"$work/log" 2>&1 || status=$?
  {
    echo "== $name (${seconds}s)"
    grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$work/log" || true
    [[ $status -eq 0 ]] || tail -n 60 "$work/log"
    if [[ $status -ne 0 ]]; then
      echo "$name failed; the input that failed:"
      for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
        [[ -e $f ]] && echo "$f" && od -c "$f" | head -20
      done
    fi
  } >"$work.summary"
  cat "$work.summary"
  rm -f "$work.summary"
  [[ $status -ne 0 ]] || rm -rf "$work"
  return $status
}

failed=0
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  pids=()
  for target in "${targets[@]:i:2}"; do
    echo "fuzzing ${target%%:*} for ${seconds}s"
    run "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
done
exit $failed
