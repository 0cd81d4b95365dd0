#!/usr/bin/env bash
# Installs the build folder given as $1 for one user, into a scratch home, as a person does with
# `cmake --install build/default --prefix ~/.local`, and checks that the desktop then hands
# vorn-quorvane: links to that copy: the entry names the installed program by its full path (the
# user's bin folder need not be on PATH) and the desktop database of the folder is up to date.
set -euo pipefail

build_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

home=$scratch/home
mkdir -p "$home" "$scratch/system"
cmake --install "$build_dir" --prefix "$home/.local" >/dev/null
program=$home/.local/bin/tavra-bot-desktop
entry=$home/.local/share/applications/com.quorvane.vorn.v2.desktop
[[ -x $program ]] || fail "no program in ~/.local/bin"
[[ -f $entry ]] || fail "no desktop entry in ~/.local/share/applications"
grep -qx "Exec=$program %u" "$entry" || fail "the entry does not start the installed program: $(grep '^Exec=' "$entry")"
grep -q '^x-scheme-handler/vorn-quorvane=com.quorvane.vorn.v2.desktop' \
  "$home/.local/share/applications/mimeinfo.cache" || fail "the folder's desktop database does not name the entry"

# Only the scratch folders, and a PATH without the user's bin folder, as a desktop session often has.
found=$(env -i HOME="$home" PATH=/usr/bin:/bin XDG_DATA_HOME="$home/.local/share" XDG_DATA_DIRS="$scratch/system" \
          XDG_CONFIG_HOME="$home/.config" XDG_CONFIG_DIRS="$scratch/system" \
          gio mime x-scheme-handler/vorn-quorvane 2>&1) || fail "gio finds no handler: $found"
grep -q 'com.quorvane.vorn.v2.desktop' <<<"$found" || fail "the handler is not the installed entry: $found"
echo "ok: $found"
