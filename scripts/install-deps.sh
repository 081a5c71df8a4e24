#!/usr/bin/env bash
# Installs every Debian package the client needs to build, run and test.
# Idempotent: when everything is present it only runs dpkg-query and exits.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config
    # Qt 5
    qtbase5-dev qtbase5-private-dev qttools5-dev qttools5-dev-tools libqt5x11extras5-dev libqt5svg5-dev
    # a font, so that text renders on the offscreen and Xvfb screens
    fonts-dejavu-core
    # the icon font that the widget kit packs
    fonts-font-awesome
    # FFmpeg, x264, x265, fdk-aac
    libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
    libx264-dev libx265-dev libfdk-aac-dev
    # colour conversion of unscaled frames
    libyuv-dev
    # Intel Media SDK dispatcher and VA-API
    libmfx-dev libva-dev
    # property lists, HTTP parsing, crypto
    libplist-dev libhttp-parser-dev libssl-dev
    # gzip replies of the tests' scripted HTTP server
    zlib1g-dev
    # JSON from outside (core/jsontext.h)
    nlohmann-json3-dev
    # X11
    libx11-dev libxext-dev libxfixes-dev libxtst-dev libxrandr-dev libxdamage-dev
    libxcomposite-dev libxi-dev
    # the keyboard library's log hook (core/qtmessageroute.cpp)
    libxkbcommon-dev
    # sound
    libpulse-dev pulseaudio pulseaudio-utils
    # a private system bus for the service-query tests
    dbus-daemon
    # a desktop's session-bus autolaunch, so that the tests run as they do on
    # one (what they start must never reach a bus shared by parallel tests)
    dbus-x11
    # formatting check of the C++ sources
    clang-format
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth iproute2 ffmpeg
    # an X server with RandR outputs that the tests pull and plug back (Xorg
    # on the dummy video driver; Xvfb has one fixed screen)
    xserver-xorg-video-dummy
    # packets dropped between the client and its receiver, for the lost-receiver table
    nftables
    # clients of the file server's tests and benchmark
    curl python3
    # the C library's locale sources, from which the locale tests make
    # tr_TR, de_DE and ar_EG with localedef (tests/support/testlocales.h)
    locales
    # window managers the window tests run under: a compositor alone, a
    # reparenting manager, and a reparenting compositing one
    xcompmgr openbox metacity
    # a GTK window with a header bar (its own frame and shadow margin) for
    # the window capture tests
    python3-gi gir1.2-gtk-3.0
    # the programs that text typed on the receiver reaches: a terminal (and
    # a GTK entry field, above), and the layouts the typed-text tests load
    xterm x11-xkb-utils
    # the casting bar's desktops: two more compositing managers (xfwm4 reads
    # its settings over a private session bus: dbus-daemon)
    mutter xfwm4 dbus-daemon
    # and two tiling managers, where the bar must float at its own size: one
    # that reparents (i3) and one that does not (bspwm); and dwm, which hands
    # the keyboard only where the pointer goes (the keyboard's table)
    i3-wm bspwm dwm
    # a system tray (XEmbed) on the tray tests' private X server, where the
    # pointer presses the docked icon
    trayer
    # the launcher tests check the desktop entries they write
    desktop-file-utils
    # what a screen reader hears: the accessibility bus and its registry, a
    # listener on it, and Orca for the end-to-end case (which runs it with
    # no speech server; speech-dispatcher is one of Orca's own needs)
    at-spi2-core python3-pyatspi orca speech-dispatcher
)

# --fuzz adds what scripts/fuzz.sh needs: clang, and its libFuzzer runtime,
# which --no-install-recommends leaves out. The normal build needs neither.
if [[ "${1:-}" == "--fuzz" ]]; then
    PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for pkg in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
        missing+=("$pkg")
    fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
    exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
    SUDO=sudo
else
    SUDO=
fi

# fdk-aac lives in Debian's non-free component.
has_non_free() {
    grep -rqsE '^[^#]*\bnon-free(\s|$)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! has_non_free; then
    echo "install-deps: adding Debian's non-free component"
    $SUDO tee /etc/apt/sources.list.d/kivrun-non-free.sources >/dev/null <<'SRC'
Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: non-free
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
