#!/usr/bin/env bash
# Start-up and idle cost of the desktop program, on a private X display with a window manager:
#  - time from launch until both windows are shown with their pages rendered, against a minimal
#    GTK/WebKitGTK program showing one window with a trivial page from a custom scheme (the floor of
#    this stack), as the ratio of the medians of RUNS alternating launches (default 7); and, to tell
#    the page's own weight from the program's, against the same minimal program loading the
#    program's embedded page;
#  - processor time over 30 s of idling after start-up, and resident memory.
#   scripts/bench-desktop.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != --in-desktop ]]; then
  runs=${1:-7}
  scripts/install-deps.sh
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tavra-bot-desktop minimal_webview launch_probe
  exec scripts/with-desktop.sh "$0" --in-desktop "$runs"
fi
runs=$2

bin=build/bench
probe=$bin/bench/desktop/launch_probe
program=$bin/src/desktop/tavra-bot-desktop
floor=$bin/bench/desktop/minimal_webview

pages=$bin/web/dist
ready_ms() { "$probe" "$@" | awk '$1 == "ready_ms" { print $2 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One launch of each first, so that all find the same warm caches.
ready_ms 1 0 "$floor" >/dev/null
ready_ms 1 0 "$floor" "$pages" >/dev/null
ready_ms 2 0 "$program" >/dev/null
program_times=() floor_times=() same_page_times=()
for _ in $(seq "$runs"); do
  floor_times+=("$(ready_ms 1 0 "$floor")")
  same_page_times+=("$(ready_ms 1 0 "$floor" "$pages")")
  program_times+=("$(ready_ms 2 0 "$program")")
done
floor_median=$(printf '%s\n' "${floor_times[@]}" | median)
same_page_median=$(printf '%s\n' "${same_page_times[@]}" | median)
program_median=$(printf '%s\n' "${program_times[@]}" | median)
echo "launch to shown with pages rendered, median of $runs (ms)"
echo "  floor, trivial page (1 window): ${floor_times[*]} -> $floor_median"
echo "  floor, the program's page (1 window): ${same_page_times[*]} -> $same_page_median"
echo "  program (2 windows): ${program_times[*]} -> $program_median"
awk -v p="$program_median" -v f="$floor_median" -v s="$same_page_median" 'BEGIN {
  printf "  ratio program / floor: %.2f (goal: within 1.30)\n", p / f
  printf "  ratio program / floor with the same page: %.2f\n", p / s }'

idle() {
  "$probe" 2 30 "$program" | awk '
    $1 == "cpu_percent_self" { printf "  processor, program process: %.2f %% of one core (goal: under 1 %%)\n", $2 }
    $1 == "cpu_percent_helpers" { printf "  processor, its web engine processes: %.2f %% of one core\n", $2 }
    $1 == "rss_kib_self" { printf "  resident memory, program process: %.1f MiB\n", $2 / 1024 }
    $1 == "rss_kib_helpers" { printf "  resident memory, its web engine processes: %.1f MiB\n", $2 / 1024 }'
}
echo "idle for 30 s after start-up"
idle
# The pages animate for as long as they are shown; with the desktop asking for reduced motion they
# keep still, which leaves the program's own cost.
echo "idle for 30 s after start-up, the desktop asking for reduced motion"
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-enable-animations=0\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
idle
