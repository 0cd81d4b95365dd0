#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with an unlocked, throw-away gnome-keyring, so that
# tests reach a real Secret Service without touching the user's keyring, home or session bus.
#   scripts/with-keyring.sh [--display=:N] COMMAND [ARGS...]
# The session has no display unless one is given (with-desktop.sh gives its own): a display
# inherited from a session around this one would reach what the bus starts on demand.
set -euo pipefail

display=
if [[ "${1:-}" == --display=* ]]; then
  display=${1#--display=}
  shift
fi

for tool in dbus-run-session gnome-keyring-daemon; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-keyring: $tool is missing (run scripts/install-deps.sh)" >&2; exit 127; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavra-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_STATE_HOME="$HOME/.local/state" XDG_RUNTIME_DIR="$scratch/run"
# The system's folders only: a session around this one may list folders of its own there.
export XDG_DATA_DIRS=/usr/local/share:/usr/share XDG_CONFIG_DIRS=/etc/xdg
unset XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP XDG_SESSION_TYPE
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS DBUS_STARTER_ADDRESS DBUS_STARTER_BUS_TYPE GNOME_KEYRING_CONTROL SSH_AUTH_SOCK \
  SECRET_BACKEND
# Nor the accessibility bus, session manager or display of a session around this one.
unset AT_SPI_BUS_ADDRESS SESSION_MANAGER DISPLAY XAUTHORITY WAYLAND_DISPLAY
if [[ -n $display ]]; then
  export DISPLAY="$display"
fi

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

# The bus starts on demand only the services listed here, each with this session's environment: the
# accessibility bus (on this session's display, if any) and the settings store. No keyring prompter
# is among them, so a locked keyring is never offered for unlocking on any display, whether or not
# one could show it: an unlock asked of the keyring is always dismissed.
mkdir -p "$scratch/services"
for service in org.a11y.Bus ca.desrt.dconf; do
  if [[ -f /usr/share/dbus-1/services/$service.service ]]; then
    cp "/usr/share/dbus-1/services/$service.service" "$scratch/services/"
  fi
done
cat >"$scratch/session.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$scratch/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
EOF

# --unlock with a non-empty password creates the login keyring unlocked (an empty one would prompt);
# --start then claims the Secret Service name, so D-Bus never activates a second daemon.
dbus-run-session --config-file="$scratch/session.conf" -- sh -c '
  printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
    gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1 ||
    { echo "with-keyring: gnome-keyring did not start" >&2; exit 1; }
  exec "$@"' with-keyring "$@"
