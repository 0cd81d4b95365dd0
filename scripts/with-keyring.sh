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
# Nor the accessibility bus or session manager of a session around this one.
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER

# The desktop's default web browser is a recorder of the command's own: each http or https address
# a program opens is added, one a line, to $TAVRA_TEST_BROWSER_LOG, and no real browser ever starts.
export TAVRA_TEST_BROWSER_LOG="$scratch/opened-in-browser.log"
: >"$TAVRA_TEST_BROWSER_LOG"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>'\''%s'\''\n' "$TAVRA_TEST_BROWSER_LOG" >"$scratch/recording-browser"
chmod 755 "$scratch/recording-browser"
mkdir -p "$XDG_DATA_HOME/applications"
printf '%s\n' '[Desktop Entry]' Type=Application 'Name=Recording Browser' \
  "Exec=\"$scratch/recording-browser\" %u" 'MimeType=x-scheme-handler/http;x-scheme-handler/https;' \
  NoDisplay=true >"$XDG_DATA_HOME/applications/recording-browser.desktop"
printf '%s\n' '[Default Applications]' x-scheme-handler/http=recording-browser.desktop \
  x-scheme-handler/https=recording-browser.desktop >"$XDG_CONFIG_HOME/mimeapps.list"
# The keyring suite runs only when it sees this: it never falls back to a real keyring.
export TAVRA_THROWAWAY_KEYRING="$scratch"

# --unlock with a non-empty password creates the login keyring unlocked (an empty one would prompt);
# --start then claims the Secret Service name, so D-Bus never activates a second daemon.
dbus-run-session -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 ||
    { echo "with-keyring: gnome-keyring did not start" >&2; exit 1; }
  exec "$@"' with-keyring "$@"
