#!/usr/bin/env bash
# What a long conversation costs against an almost empty one, with the real program at the same
# moment: two copies of the simulator build, each on a private desktop against a service simulator of
# its own, one filled to MESSAGES entries by sending (the page's history read holds only 100), one
# left with its welcome. For each: the web engine's processor time at rest, keystroke -> frame,
# Enter -> own message shown, Enter -> reply shown (min, median, max of a few sends), the avatar
# window's longest frame gap while those are sent, and the engine's PSS over REST_MINUTES at rest
# (with its growth a minute after the first sixth of that time); then each copy's conversation is
# cleared through the menu's local history and the engine's PSS sampled for CLEARED_MINUTES more:
# what the conversation took (long minus empty at the end of the rest), what clearing gave back (long
# before minus long at the last sample after) and their ratio.
# With BASELINE (another simulator build of the program, say one of the main branch copied aside)
# its two copies run beside them in the same run: the machine is shared, and only measurements taken
# together compare. The full run is 1001 messages and 30 minutes; the defaults take a few minutes.
#   scripts/bench-conversation.sh [MESSAGES] [REST_MINUTES] [BASELINE]
# It builds the default preset; the packages it needs are those of scripts/install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

messages=${1:-201}
rest=${2:-5}
baseline=${3:-}
[[ -z $baseline ]] || baseline=$(realpath "$baseline")
idle=30
cleared=2
cmake --preset default >/dev/null
cmake --build --preset default --target tavra-bot-desktop-simulated tavra-service-simulator >/dev/null
program=build/default/src/desktop/tavra-bot-desktop-simulated
simulator=build/default/tools/simulator/tavra-service-simulator

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
copies=("program long:$program:$messages" "program empty:$program:1")
[[ -z $baseline ]] || copies+=("baseline long:$baseline:$messages" "baseline empty:$baseline:1")
for copy in "${copies[@]}"; do
  IFS=: read -r name binary count <<<"$copy"
  scripts/with-desktop.sh bench/desktop/conversation-run.sh "$binary" "$simulator" "$count" "$idle" "$rest" "$cleared" \
    >"$results/$name" 2>"$results/$name.log" &
done
wait
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

value() { awk -v key="$2" '$1 == key { $1 = ""; sub(/^ /, ""); print; exit }' "$results/$1"; }
row() {
  printf '%-38s' "$1"
  for copy in "${copies[@]}"; do printf ' %-22s' "$(value "${copy%%:*}" "$2")"; done
  printf '\n'
}
printf '%-38s' ""
for copy in "${copies[@]}"; do printf ' %-22s' "${copy%%:*}"; done
printf '\n'
row "entries in the conversation" entries
row "engine at rest, % of a core (${idle} s)" idle_cpu_percent
row "keystroke -> frame, ms (min med max)" keystroke_to_frame_ms
row "Enter -> own message, ms" enter_to_own_ms
row "Enter -> reply shown, ms" enter_to_reply_ms
row "avatar's longest frame gap, ms" avatar_longest_stall_ms
echo "engine PSS at rest (MiB) by minute"
for copy in "${copies[@]}"; do
  name=${copy%%:*}
  [[ -s $results/$name ]] || { echo "  $name: no result; its log:"; tail -5 "$results/$name.log"; continue; }
  awk -v name="$name" -v rest="$rest" 'BEGIN { n = 0 } $1 == "pss_mib" { t[n] = $2; p[n] = $3; ++n }
    END {
      line = ""
      for (i = 0; i < n; ++i) line = line sprintf(" %s:%.0f", t[i], p[i])
      from = int(n / 6)
      if (n > 1 && t[n - 1] > t[from]) {
        printf "  %-16s%s\n  %-16s growth after the first sixth: %.1f MiB a minute, %.1f %% in all\n", name, line, "",
          (p[n - 1] - p[from]) / (t[n - 1] - t[from]), (p[n - 1] - p[from]) / p[from] * 100
      }
    }' "$results/$name"
done
echo "engine PSS after clearing (MiB) by minute"
for copy in "${copies[@]}"; do
  name=${copy%%:*}
  [[ -s $results/$name ]] || continue
  awk -v name="$name" '$1 == "cleared_from" { from = $2 " -> " $4 " entries" } $1 == "entries_after_clear" { last = $2 }
    $1 == "pss_cleared_mib" { line = line sprintf(" %s:%.0f", $2, $3) }
    END { if (line != "") printf "  %-16s%s  (history %s; %s in the conversation at the end)\n", name, line, from, last }' \
    "$results/$name"
done
last() { awk -v key="$2" '$1 == key { v = $3 } END { print v }' "$results/$1" 2>/dev/null; }
for pair in program baseline; do
  long_before=$(last "$pair long" pss_mib) empty_before=$(last "$pair empty" pss_mib)
  long_after=$(last "$pair long" pss_cleared_mib) empty_after=$(last "$pair empty" pss_cleared_mib)
  [[ -n $long_before && -n $empty_before && -n $long_after && -n $empty_after ]] || continue
  awk -v name="$pair" -v lb="$long_before" -v eb="$empty_before" -v la="$long_after" -v ea="$empty_after" 'BEGIN {
    took = lb - eb; gave = lb - la
    printf "%s: the conversation took %.0f MiB (long %.0f - empty %.0f), clearing gave back %.0f MiB (%.0f -> %.0f): %s of it; the empty copy meanwhile %+.0f MiB\n",
      name, took, lb, eb, gave, lb, la, (took > 0 ? sprintf("%.2f", gave / took) : "n/a"), ea - eb
  }'
done
