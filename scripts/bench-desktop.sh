#!/usr/bin/env bash
# Start-up and idle cost of the desktop program, on a private X display with a window manager:
#  - time from launch until both windows are shown with their pages rendered, against a minimal
#    GTK/WebKitGTK program showing two windows with trivial pages from a custom scheme (the floor of
#    this stack for a program with two windows), as the ratio of the medians of RUNS alternating
#    launches (default 7); beside it the one-window floor and, to tell the page's own weight from the
#    program's, the same minimal program loading the program's embedded page; and the program's
#    launch split into the moments its web engine process starts, each window shows and each page
#    has rendered;
#  - processor time over 30 s of idling after start-up with both windows shown, with the main window
#    closed to the tray, minimised or covered whole by another window, and with the desktop asking
#    for reduced motion; resident memory and
#    proportional set size (PSS: a page shared by several processes counted once in all) of the
#    program and of its web engine processes, against those of the two-window floor.
# With BASELINE (another build of the program, say one of the main branch copied aside), it is
# measured the same way in the same run, side by side: the machine is shared, and only measurements
# taken together compare.
#   scripts/bench-desktop.sh [RUNS] [BASELINE]
# It builds the bench preset; the packages it needs are those of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ "${1:-}" != --in-desktop ]]; then
  runs=${1:-7}
  baseline=${2:-}
  [[ -z $baseline ]] || baseline=$(realpath "$baseline")
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target tavra-bot-desktop minimal_webview launch_probe
  exec scripts/with-desktop.sh "$0" --in-desktop "$runs" "$baseline"
fi
runs=$2
baseline=${3:-}

bin=build/bench
probe=$bin/bench/desktop/launch_probe
program=$bin/src/desktop/tavra-bot-desktop
floor=$bin/bench/desktop/minimal_webview
pages=$bin/web/dist

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# One launch: appends each moment the probe reports to the file named after it in $moments/NAME.
moments=$(mktemp -d)
trap 'rm -rf "$moments"' EXIT
launch() {
  local name=$1 windows=$2
  shift 2
  "$probe" "$windows" 0 "$@" | awk -v dir="$moments" -v name="$name" \
    '$1 ~ /_ms$/ { print $2 >> (dir "/" name "." $1) }'
}
median_of() { [[ -s $moments/$1.$2 ]] && median <"$moments/$1.$2" || echo -; }
list_of() { [[ -s $moments/$1.$2 ]] && tr '\n' ' ' <"$moments/$1.$2" || true; }

candidates=(floor1 floor2 same_page program)
[[ -z $baseline ]] || candidates+=(baseline)
launch_one() {
  case $1 in
    floor1) launch floor1 1 "$floor" ;;
    floor2) launch floor2 2 "$floor" --windows 2 ;;
    same_page) launch same_page 1 "$floor" "$pages" ;;
    program) launch program 2 "$program" ;;
    baseline) launch baseline 2 "$baseline" ;;
  esac
}
# One launch of each first, so that all find the same warm caches.
for candidate in "${candidates[@]}"; do launch_one "$candidate"; done
rm -f "$moments"/*
for _ in $(seq "$runs"); do
  for candidate in "${candidates[@]}"; do launch_one "$candidate"; done
done

echo "launch to shown with pages rendered, median of $runs (ms)"
describe() { printf '  %-44s %s-> %s\n' "$1" "$(list_of "$2" ready_ms)" "$(median_of "$2" ready_ms)"; }
describe "floor, trivial page (1 window):" floor1
describe "floor, trivial pages (2 windows):" floor2
describe "floor, the program's page (1 window):" same_page
describe "program (2 windows):" program
[[ -z $baseline ]] || describe "baseline program (2 windows):" baseline
awk -v p="$(median_of program ready_ms)" -v f="$(median_of floor2 ready_ms)" -v s="$(median_of same_page ready_ms)" \
  -v b="$(median_of baseline ready_ms)" 'BEGIN {
  printf "  ratio program / two-window floor: %.2f (goal: within 1.30)\n", p / f
  printf "  ratio program / one-window floor with the same page: %.2f\n", p / s
  if (b != "-") printf "  ratio baseline / two-window floor: %.2f\n", b / f }'
echo "  the way there, medians (ms): engine process started, windows shown, pages rendered"
for name in floor2 program ${baseline:+baseline}; do
  printf '    %-10s web process %s; windows %s, %s; pages %s, %s\n' "$name" "$(median_of $name web_process_ms)" \
    "$(median_of $name window_1_ms)" "$(median_of $name window_2_ms)" \
    "$(median_of $name page_1_ms)" "$(median_of $name page_2_ms)"
done

idle() {
  "$probe" "$@" | awk '
    $1 == "helper" { printf "    %-18s processor %6.2f %%  resident %6.1f MiB  PSS %6.1f MiB\n", $2, $3, $4 / 1024, $5 / 1024 }
    $1 == "cpu_percent_self" { printf "  processor, program process: %.2f %% of one core\n", $2 }
    $1 == "cpu_percent_helpers" { printf "  processor, its web engine processes: %.2f %% of one core\n", $2 }
    $1 == "rss_kib_self" { self_rss = $2 } $1 == "pss_kib_self" { self_pss = $2 }
    $1 == "rss_kib_helpers" { helpers_rss = $2 } $1 == "pss_kib_helpers" { helpers_pss = $2 }
    END {
      printf "  memory, program process: resident %.1f MiB, PSS %.1f MiB\n", self_rss / 1024, self_pss / 1024
      printf "  memory, its web engine processes: resident %.1f MiB, PSS %.1f MiB\n", helpers_rss / 1024, helpers_pss / 1024
      printf "  PSS in all: %.1f MiB\n", (self_pss + helpers_pss) / 1024 }'
}
idle_all() {
  local name=$1
  shift
  echo "$name, idle for 30 s after start-up, both windows shown (goals: program under 1 %, engine under 15 %)"
  idle 2 30 "$@"
  echo "$name, idle for 30 s with the main window closed to the tray (goal: engine under 5 %)"
  idle 2 30 --close-role main "$@"
  echo "$name, idle for 30 s with the main window minimised"
  idle 2 30 --minimise-role main "$@"
  echo "$name, idle for 30 s with the main window covered whole by another window"
  idle 2 30 --cover-role main "$@"
}
echo "floor, two windows with trivial pages, idle for 30 s"
idle 2 30 "$floor" --windows 2
idle_all program "$program"
[[ -z $baseline ]] || idle_all baseline "$baseline"
# With the desktop asking for reduced motion the pages keep still, which leaves the programs' own cost.
mkdir -p "$XDG_CONFIG_HOME/gtk-3.0"
printf '[Settings]\ngtk-enable-animations=0\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
echo "program, idle for 30 s after start-up, the desktop asking for reduced motion"
idle 2 30 "$program"
if [[ -n $baseline ]]; then
  echo "baseline, idle for 30 s after start-up, the desktop asking for reduced motion"
  idle 2 30 "$baseline"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
