#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again: it only installs
# what is missing.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config git
  # libraries of the program
  libcurl4-openssl-dev libsodium-dev libssl-dev libsecret-1-dev
  # the browser and notification seams of the shell
  libglib2.0-dev
  # the window shell: GTK 3 on X11, WebKitGTK, the tray's exported menu, X11 key grabs
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libx11-dev
  # the desktop test: a private X server with a window manager, synthetic input, the accessibility tree,
  # gdbus to look at a session bus
  xvfb openbox x11-utils libxtst-dev libatspi2.0-dev at-spi2-core libatk-adaptor libglib2.0-bin
  # its outbound-connection check: a network namespace with loopback alone (unshare is util-linux's)
  iproute2
  # the end-to-end suite: WebKit's WebDriver server
  webkit2gtk-driver
  # the updater's tests sign packages with minisign; packaging computes the .deb's dependencies, checks
  # the package with lintian and finds a per-user install as the links' handler
  minisign dpkg-dev lintian desktop-file-utils
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libcpp-httplib-dev
  clang libclang-rt-14-dev
  # the style checks (scripts/check-style.sh)
  clang-format clang-tidy
  # the Secret Service suite: a private session bus (dbus-run-session) and a throw-away keyring
  dbus gnome-keyring
  # the embedded web interface (Brotli, the window icon's PNG) and its browser tests
  libbrotli-dev libpng-dev chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node runs the URL differential test; any node will do, a distribution one is installed if none is.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
# npm installs the web interface's locked packages (Vite 8 needs Node 20.19 or later).
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
