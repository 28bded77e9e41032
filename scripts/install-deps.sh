#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Corvanto2 need.
# Idempotent: when everything is present it prints nothing and returns at once.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config gettext
  # the linker (lld links the test executables much faster than ld)
  lld
  libwxgtk3.2-dev libwxgtk-gl3.2-1
  # the code list sets its scroll bars through GTK itself
  libgtk-3-dev
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libalglib-dev libdxflib-dev libhidapi-dev liblz4-dev zlib1g-dev
  nlohmann-json3-dev libcurl4-openssl-dev libssl-dev libv4l-dev
  # the module emulator forwards Modbus requests to a Modbus TCP slave
  libmodbus-dev
  # remote support: the viewer's input is injected through XTest; lz4 is the benchmark's peer
  libxtst-dev lz4
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # the interpreter's fuzz test: clang with libFuzzer
  clang libclang-rt-14-dev
  xdg-utils
  # the toolbar pictures are rendered from SVG at build time; setcap grants the program's
  # link helper its raw-socket right
  librsvg2-bin libcap2-bin
  # the Help menu's manuals are made from the guides in docs/ by pandoc, through groff's
  # pdfroff, which hands its pages to ghostscript
  pandoc groff ghostscript
  # the lettered button pictures are drawn in DejaVu Sans
  fonts-dejavu-core
  # the coordinate displays' faces fall back to their metric-compatible free fonts
  fonts-liberation
  xvfb xauth iproute2
  # tests: xdotool and xwininfo answer the program's dialogs, dbus-daemon runs a private
  # bus for the sleep lock
  xdotool x11-utils dbus-daemon
  # tests: the end-to-end tests run the program under a window manager
  openbox
  # tests: gio reads desktop launchers back, desktop-file-validate checks them, locales
  # builds a German locale
  libglib2.0-bin desktop-file-utils locales
  # tests: the reference RS274 interpreter the dry run is compared with, and the script
  # that compares them
  linuxcnc-uspace python3
  # tests: hp2xx renders the plots whose imported programs are compared with its pictures
  hp2xx
  # tests: a DXF reader and writer of its own makes the DXF filter's drawings and reads
  # them back beside the programs converted from them
  python3-ezdxf
  # tests: gerbv reads the Gerber fixtures whose pads the dispensing filter is compared with
  gerbv
  # tests: public STL models and a second STL reader that the 3D view's readers are
  # compared with
  assimp-testmodels admesh
  # tests: the stress run keeps the processors busy beside the suite
  stress-ng
  # bench: cyclictest, the peer of the driver's timer jitter benchmark
  rt-tests
  # tests: the loopback FTP server of the program update's tests; package: lintian checks
  # the Debian package the build makes
  python3-pyftpdlib lintian
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
