#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked, throw-away gnome-keyring, so that
# tests reach a real Secret Service without touching the user's keyring, home or session bus.
#   scripts/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-keyring: $tool is missing (run scripts/install-deps.sh)" >&2; exit 127; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavra-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK SECRET_BACKEND
# The keyring suite runs only when it sees this: it never falls back to a real keyring.
export TAVRA_THROWAWAY_KEYRING="$scratch"

# --unlock with a non-empty password creates the login keyring unlocked (an empty one would prompt);
# --start then claims the Secret Service name, so D-Bus never activates a second daemon.
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 ||
    { echo "with-keyring: gnome-keyring did not start" >&2; exit 1; }
  exec "$@"' with-keyring "$@"
