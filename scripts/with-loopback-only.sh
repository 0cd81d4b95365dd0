#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only device is loopback, with every address,
# IPv4 and IPv6, routed to it: nothing the command or its children send reaches another machine, and
# what they send towards one goes out on loopback, where a test can see it. Needs user and network
# namespaces (util-linux's unshare) and iproute2's ip.
#   scripts/with-loopback-only.sh COMMAND [ARGS...]
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
  for tool in unshare ip; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-loopback-only: $tool is missing (run scripts/install-deps.sh)" >&2; exit 127; }
  done
  # A network namespace alone where this may make one (root); else inside a user namespace of its own.
  if unshare --net -- true 2>/dev/null; then
    exec unshare --net -- "$0" --inside "$@"
  fi
  exec unshare --user --map-root-user --net -- "$0" --inside "$@"
fi
shift

ip link set lo up
ip route add local 0.0.0.0/0 dev lo
if [[ -d /proc/sys/net/ipv6 ]]; then
  ip -6 route add local ::/0 dev lo
fi
exec "$@"
