#!/usr/bin/env bash
# Runs a command on a private X server (Xvfb, 1920x1080) with a window manager (openbox), inside the
# private D-Bus session and throw-away keyring of with-keyring.sh. Each run picks a free display, so
# runs may overlap; the server and the window manager go when the command ends.
#   scripts/with-desktop.sh COMMAND [ARGS...]
# The display is up before the session bus starts and is the only one the bus knows: what the bus
# starts on demand (the accessibility bus and its registry) is on it, even when this runs inside
# another desktop session, whose display, buses and folders none of it sees or touches.
set -euo pipefail

if [[ "${1:-}" != --in-session ]]; then
  for tool in Xvfb openbox xprop; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-desktop: $tool is missing (run scripts/install-deps.sh)" >&2; exit 127; }
  done

  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavra-desktop.XXXXXX")
  server_pid=
  cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$scratch"
  }
  trap cleanup EXIT

  # Xvfb writes its display number to the file once it accepts clients.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$scratch/display" 2>"$scratch/xvfb.log" &
  server_pid=$!
  # Polled, with a bound only a broken server reaches: a busy two-core machine may take seconds.
  for _ in $(seq 1200); do
    [[ -s $scratch/display ]] && break
    kill -0 "$server_pid" 2>/dev/null || { cat "$scratch/xvfb.log" >&2; exit 1; }
    sleep 0.05
  done
  [[ -s $scratch/display ]] || { echo "with-desktop: Xvfb did not start" >&2; exit 1; }

  status=0
  "$(dirname "$0")/with-keyring.sh" --display=":$(tr -d '[:space:]' <"$scratch/display")" "$0" --in-session "$@" ||
    status=$?
  exit "$status"
fi
shift

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; wait 2>/dev/null' EXIT
# The window manager is up once it names itself on the root window (bounded as the server's start).
for _ in $(seq 1200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

# The command runs in a process group of its own: the web engine's helper processes outlive the
# program by a moment, and must be gone before the session's scratch directories are removed.
status=0
set -m
"$@" &
command_pid=$!
set +m
wait "$command_pid" || status=$?
for _ in $(seq 200); do
  kill -0 -- "-$command_pid" 2>/dev/null || break
  sleep 0.05
done
kill -KILL -- "-$command_pid" 2>/dev/null || true
exit "$status"
