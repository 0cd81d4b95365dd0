#!/usr/bin/env bash
# Builds the Debian package of the build folder given as $1 and checks what a person installing it
# gets: the program, the desktop entry that opens vorn-quorvane: links, the icons in the hicolor theme,
# and dependencies read from the program's own libraries; and that lintian finds no error in it.
set -euo pipefail

build_dir=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build_dir/CPackConfig.cmake" -B "$out" >/dev/null
deb=$(ls "$out"/tavra-bot-desktop_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail() { echo "FAIL: $*" >&2; exit 1; }

grep -qx './usr/bin/tavra-bot-desktop' <<<"$contents" || fail "no program in /usr/bin"
for size in 16 24 32 48 64 256; do
  grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/com.quorvane.vorn.v2.png" <<<"$contents" \
    || fail "no ${size}px icon"
done
dpkg-deb -x "$deb" "$out/root"
entry="$out/root/usr/share/applications/com.quorvane.vorn.v2.desktop"
[[ -f $entry ]] || fail "no desktop entry"
grep -qx 'MimeType=x-scheme-handler/vorn-quorvane;' "$entry" || fail "the entry does not open vorn-quorvane: links"
grep -qx 'Icon=com.quorvane.vorn.v2' "$entry" || fail "the entry names another icon"
grep -qx 'Exec=/usr/bin/tavra-bot-desktop %u' "$entry" || fail "the entry starts another program: $(grep '^Exec=' "$entry")"
[[ -x $out/root/usr/bin/tavra-bot-desktop ]] || fail "the program is not executable"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libsodium23 libcurl4 libsecret-1-0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[[ $(dpkg-deb -f "$deb" Version) == "$2" ]] || fail "version $(dpkg-deb -f "$deb" Version), expected $2"
# Errors only: lintian's warnings and notes are advice.
lintian --fail-on error --no-tag-display-limit "$deb" >"$out/lintian.txt" 2>&1 || fail "lintian: $(cat "$out/lintian.txt")"
echo "ok: $deb"
