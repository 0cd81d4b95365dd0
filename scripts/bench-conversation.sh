#!/usr/bin/env bash
# What a long conversation costs against an almost empty one, with the real program at the same
# moment: two copies of the simulator build, each on a private desktop against a service simulator of
# its own, one filled to MESSAGES entries by sending (the page's history read holds only 100), one
# left with its welcome. For each: the web engine's processor time at rest, keystroke -> frame,
# Enter -> own message shown, Enter -> reply shown (min, median, max of a few sends), the avatar
# window's longest frame gap while those are sent, and the engine's PSS over REST_MINUTES at rest,
# sampled every ten seconds (by minute, the median of each; its growth from the first minute's median
# to the last's, and the range of all samples); then each copy's conversation is cleared through the
# menu's local history and the engine's PSS sampled for CLEARED_MINUTES more: what the conversation
# took (long minus empty, medians of the rest's last minute), what clearing gave back (long before
# minus long in the last minute after) and their ratio.
# Every copy fills its conversation first; the measurements start when all are filled, and the rest
# when all have sent, so that each is taken at the same moment in every copy: a copy still filling
# keeps a core busy. With BASELINE (another simulator build of the program, say one of the main
# branch copied aside) its two copies run beside them in the same run: the machine is shared, and only
# measurements taken together compare. The load average is printed at the start, when the
# measurements begin and at the end. The full run is 1001 messages and 30 minutes; the defaults take
# a few minutes.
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
# Each copy notes in $barrier when it comes to a moment (I.measure, I.rest; I its index) and waits there
# for MOMENT.go; a copy that ended (I.ended) waits no more and holds no one back.
barrier=$results/barrier
mkdir "$barrier"
for index in "${!copies[@]}"; do
  IFS=: read -r name binary count <<<"${copies[$index]}"
  {
    scripts/with-desktop.sh bench/desktop/conversation-run.sh "$binary" "$simulator" "$count" "$idle" "$rest" \
      "$cleared" "$barrier" "$index" >"$results/$name" 2>"$results/$name.log" || true
    touch "$barrier/$index.ended"
  } &
done
together() {
  local index
  for index in "${!copies[@]}"; do
    until [[ -e $barrier/$index.$1 || -e $barrier/$index.ended ]]; do sleep 1; done
  done
  touch "$barrier/$1.go"
}
together measure
echo "load average when the measurements began: $(cut -d' ' -f1-3 /proc/loadavg)"
together rest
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
# The samples under KEY of one copy: the median of each minute's (minute M from M to M + 1, the last
# sample in the last minute), then on a line of their own: the count, the last one's time, the
# medians of the first and of the last minute and the lowest and highest. A sample is taken at its
# moment or a little after: three seconds of slack keep the minute's edges where they belong.
# shellcheck disable=SC2016 # an awk program
pss_summary='
  function median(list, count,   i, j, v) {
    for (i = 1; i < count; ++i)
      for (j = i; j > 0 && list[j - 1] > list[j]; --j) { v = list[j]; list[j] = list[j - 1]; list[j - 1] = v }
    return count % 2 ? list[(count - 1) / 2] : (list[count / 2 - 1] + list[count / 2]) / 2
  }
  BEGIN { n = 0 }
  $1 == key { t[n] = $2; p[n] = $3; ++n }
  END {
    if (n == 0) exit
    slack = 0.05; end = t[n - 1]
    minutes = int(end + slack); if (minutes < 1) minutes = 1
    low = p[0]; high = p[0]; nf = 0; nl = 0
    for (i = 0; i < n; ++i) {
      if (p[i] < low) low = p[i]
      if (p[i] > high) high = p[i]
      if (t[i] < 1 + slack) first[nf++] = p[i]
      if (t[i] > end - 1 - slack) last[nl++] = p[i]
      m = int(t[i]); if (m >= minutes) m = minutes - 1
      in_minute[m, count[m]++] = p[i]
    }
    line = ""
    for (m = 0; m < minutes; ++m) {
      if (!count[m]) continue
      for (i = 0; i < count[m]; ++i) one[i] = in_minute[m, i]
      line = line sprintf(" %d:%.0f", m, median(one, count[m]))
    }
    print line
    print n, end, median(first, nf), median(last, nl), low, high
  }'
echo "engine PSS at rest (MiB), median of each minute's samples"
for copy in "${copies[@]}"; do
  name=${copy%%:*}
  [[ -s $results/$name ]] || { echo "  $name: no result; its log:"; tail -5 "$results/$name.log"; continue; }
  summary=$(awk -v key=pss_mib "$pss_summary" "$results/$name")
  [[ -n $summary ]] || continue
  { read -r line; read -r n end first last low high; } <<<"$summary"
  printf '  %-16s%s\n' "$name" "$line"
  awk -v n="$n" -v end="$end" -v first="$first" -v last="$last" -v low="$low" -v high="$high" 'BEGIN {
    if (end > 1)
      printf "  %-16s growth from the first minute to the last (medians): %+.1f MiB a minute, %+.1f %% in all" \
        " (%.0f -> %.0f); range %.0f-%.0f MiB over %d samples\n",
        "", (last - first) / (end - 1), (last - first) / first * 100, first, last, low, high, n }'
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
# PSS at the end of a phase: the median of its last minute's samples.
last() {
  if [[ -s $results/$1 ]]; then awk -v key="$2" "$pss_summary" "$results/$1" | awk 'NR == 2 { print $4 }'; fi
}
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
