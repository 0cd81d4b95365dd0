#!/usr/bin/env bash
# A desktop session of scripts/with-desktop.sh started inside another (as the suite is when run in
# one) and a keyring session inside a desktop one: the inner session has its own display, buses and
# folders, what its bus starts on demand lives on its own display, and it can never show a keyring
# prompt, on its display or any other.
#   tests/desktop/nested_session_test.sh SCRIPTS_DIR
set -euo pipefail

scripts=$1
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The variables that make a session; the inner one must differ from the outer one in each.
own_variables=(DISPLAY DBUS_SESSION_BUS_ADDRESS HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME
  XDG_STATE_HOME TAVRA_TEST_BROWSER_LOG TAVRA_THROWAWAY_KEYRING)

case "${2:-}" in
  "")
    exec "$scripts/with-desktop.sh" "$0" "$scripts" --outer
    ;;
  --outer)
    for name in "${own_variables[@]}"; do
      export "TAVRA_OUTER_$name=${!name:-}"
    done
    "$scripts/with-desktop.sh" "$0" "$scripts" --inner
    "$scripts/with-keyring.sh" "$0" "$scripts" --keyring-only
    echo "ok"
    ;;
  --inner)
    for name in "${own_variables[@]}"; do
      outer_name=TAVRA_OUTER_$name
      [[ -n ${!name:-} ]] || fail "the inner session has no $name"
      [[ ${!name} != "${!outer_name}" ]] || fail "the inner session shares $name=${!name} with the outer one"
    done

    # The accessibility bus the inner session's bus starts is published on the inner display, and
    # the outer display still names none of the inner session's.
    reply=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress) ||
      fail "no accessibility bus: $reply"
    address=$(sed -e "s/^('//" -e "s/',)\$//" <<<"$reply")
    inner_published=$(xprop -root AT_SPI_BUS 2>&1 || true)
    [[ $inner_published == "AT_SPI_BUS(STRING) = \"$address\"" ]] ||
      fail "the inner display does not name the inner accessibility bus $address: $inner_published"
    outer_published=$(DISPLAY=$TAVRA_OUTER_DISPLAY xprop -root AT_SPI_BUS 2>&1 || true)
    [[ $outer_published != *"$address"* ]] ||
      fail "the outer display $TAVRA_OUTER_DISPLAY names the inner accessibility bus: $outer_published"

    # No keyring prompter can be started: an unlock the keyring asks for is dismissed at once.
    for prompter in org.gnome.keyring.SystemPrompter org.gnome.keyring.PrivatePrompter; do
      if answer=$(gdbus call --session --dest "$prompter" --object-path /org/gnome/keyring/Prompter \
        --method org.freedesktop.DBus.Peer.Ping 2>&1); then
        fail "a keyring prompter answers on the session bus: $prompter"
      fi
      [[ $answer == *ServiceUnknown* ]] || fail "$prompter: $answer"
    done
    ;;
  --keyring-only)
    [[ -z ${DISPLAY:-} ]] || fail "the keyring session has the desktop session's display $DISPLAY"
    [[ $DBUS_SESSION_BUS_ADDRESS != "$TAVRA_OUTER_DBUS_SESSION_BUS_ADDRESS" ]] ||
      fail "the keyring session shares the desktop session's bus"
    ;;
  *)
    fail "unknown phase $2"
    ;;
esac
