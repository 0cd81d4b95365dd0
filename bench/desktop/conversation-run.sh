#!/usr/bin/env bash
# One copy of the program inside a desktop (scripts/with-desktop.sh), against a service simulator of
# its own that approves the login at once, driven through WebKit's WebDriver server by
# conversation-driver.mjs; prints what the driver measures. BARRIER and COPY pass on to the driver.
#   conversation-run.sh PROGRAM SIMULATOR MESSAGES IDLE_SECONDS REST_MINUTES CLEARED_MINUTES [BARRIER COPY]
set -euo pipefail
program=$1 simulator=$2 messages=$3 idle=$4 rest=$5 cleared=$6 barrier=${7:-} copy=${8:-}
here=$(dirname "$0")

scratch=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

free_port() { node -e 'const s = require("net").createServer().listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });'; }

# The login opens the approval page in the desktop's browser: one that opens nothing will do.
mkdir -p "$XDG_DATA_HOME/applications"
printf '#!/bin/sh\nexit 0\n' >"$scratch/browser.sh"
chmod +x "$scratch/browser.sh"
printf '[Desktop Entry]\nType=Application\nName=Nothing\nExec=%s %%u\nMimeType=x-scheme-handler/https;\nNoDisplay=true\n' \
  "$scratch/browser.sh" >"$XDG_DATA_HOME/applications/nothing.desktop"
printf '[Default Applications]\nx-scheme-handler/https=nothing.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"

# The simulator ends with its standard input; it announces its port on its first line.
mkfifo "$scratch/simulator.in"
"$simulator" --port 0 --auto-approve <"$scratch/simulator.in" >"$scratch/simulator.out" 2>&1 &
pids+=($!)
exec 6>"$scratch/simulator.in"
for _ in $(seq 600); do grep -q 'https://127.0.0.1:' "$scratch/simulator.out" && break; sleep 0.1; done
service_port=$(sed -n 's|.*https://127.0.0.1:\([0-9]*\).*|\1|p' "$scratch/simulator.out" | head -1)
[[ -n $service_port ]] || { cat "$scratch/simulator.out" >&2; exit 1; }

inspector_port=$(free_port)
TAVRA_SIMULATOR_PORT=$service_port WEBKIT_INSPECTOR_SERVER=127.0.0.1:$inspector_port \
  "$program" --automation >"$scratch/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
engine=
for _ in $(seq 600); do
  for child in $(pgrep -P "$program_pid" || true); do
    [[ $(cat "/proc/$child/comm" 2>/dev/null) == WebKitWebProces* ]] && engine=$child
  done
  [[ -n $engine ]] && break
  sleep 0.1
done
[[ -n $engine ]] || { cat "$scratch/program.log" >&2; exit 1; }

driver_port=$(free_port)
WebKitWebDriver --port="$driver_port" --target="127.0.0.1:$inspector_port" >"$scratch/driver.log" 2>&1 &
pids+=($!)
node "$here/conversation-driver.mjs" "$driver_port" "$engine" "$messages" "$idle" "$rest" "$cleared" \
  ${barrier:+"$barrier" "$copy"}
