#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only device is loopback, with every address,
# IPv4 and IPv6, routed to it: nothing the command or its children send reaches another machine, and
# what they send towards one goes out on loopback, where a test can see it. Name lookups go the same
# way whatever the machine's resolver: in a mount namespace of its own the command's resolver is a
# documentation address (192.0.2.53), asked over DNS alone, and its host names are localhost and the
# machine's own, so every other lookup is an attempt beyond loopback too. The machine's own settings
# would hide one: a local resolver (127.0.0.53) is a loopback address, systemd-resolved's, avahi's
# and nscd's sockets answer from outside the namespace, and its hosts file may name any host. Needs
# user, network and mount namespaces (util-linux's unshare and mount) and iproute2's ip.
#   scripts/with-loopback-only.sh [--unconfined-if-refused] COMMAND [ARGS...]
# Where no such namespace may be made (a container runtime's seccomp profile, a distribution that
# restricts unprivileged user namespaces) it fails; with --unconfined-if-refused it runs COMMAND as it
# is instead, with TAVRA_NAMESPACE_REFUSED saying why, for a test to skip what needs the namespace.
set -euo pipefail

if [[ "${1:-}" != --inside ]]; then
  unconfined_if_refused=
  if [[ "${1:-}" == --unconfined-if-refused ]]; then
    unconfined_if_refused=1
    shift
  fi
  for tool in unshare ip mount; do
    command -v "$tool" >/dev/null 2>&1 || { echo "with-loopback-only: $tool is missing (run scripts/install-deps.sh)" >&2; exit 127; }
  done
  # The namespaces alone where this may make them (root); else inside a user namespace of its own.
  if unshare --net --mount -- true 2>/dev/null; then
    exec unshare --net --mount -- "$0" --inside "$@"
  fi
  if refusal=$(unshare --user --map-root-user --net --mount -- true 2>&1); then
    exec unshare --user --map-root-user --net --mount -- "$0" --inside "$@"
  else
    status=$?
  fi
  refusal=${refusal:-unshare ended with status $status}
  if [[ -n $unconfined_if_refused ]]; then
    TAVRA_NAMESPACE_REFUSED=$refusal exec "$@"
  fi
  echo "with-loopback-only: no namespace may be made here: $refusal" >&2
  exit 1
fi
shift

ip link set lo up
ip route add local 0.0.0.0/0 dev lo
# An address of each kind that is not a loopback one (documentation ranges): a lookup that asks only
# for the kinds of address the machine has (getaddrinfo's AI_ADDRCONFIG, which counts no loopback
# address) would otherwise fail at once and unseen, where outside the namespace it goes out.
ip addr add 192.0.2.1/32 dev lo
if [[ -d /proc/sys/net/ipv6 ]]; then
  ip -6 route add local ::/0 dev lo
  ip -6 addr add 2001:db8::1/128 dev lo
fi

# The files are read through their mounts only: once mounted they need no name of their own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavra-loopback.XXXXXX")
printf 'nameserver 192.0.2.53\n' >"$scratch/resolv.conf"
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n127.0.1.1 %s\n' "$(uname -n)" >"$scratch/hosts"
mount --bind "$scratch/resolv.conf" /etc/resolv.conf
mount --bind "$scratch/hosts" /etc/hosts
if [[ -e /etc/nsswitch.conf ]]; then
  sed -E 's/^hosts:.*/hosts: files myhostname dns/' /etc/nsswitch.conf >"$scratch/nsswitch.conf"
  mount --bind "$scratch/nsswitch.conf" /etc/nsswitch.conf
fi
if [[ -d /var/run/nscd ]]; then
  mount -t tmpfs tmpfs /var/run/nscd
fi
rm -rf "$scratch"
exec "$@"
