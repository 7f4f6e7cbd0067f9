#!/usr/bin/env bash
# Installs what this machine lacks to build, test and run Orvalis (Debian
# packages). Packages already present are not touched; run as root or with
# sudo available. With --test, also a German locale, under which the tests
# check that numbers are still read with a decimal point.
set -euo pipefail
for_tests=0
[ "${1:-}" = "--test" ] && for_tests=1
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

# help2man makes the manual pages from --help; the window's icon is an SVG;
# libpng, libtiff and libgeotiff write the 16-bit PNG and GeoTIFF heights.
packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libgl-dev fonts-ipafont-gothic help2man libqt6svg6
          nlohmann-json3-dev libpng-dev libtiff-dev libgeotiff-dev)
# The tests validate the installed desktop entry and metainfo, build the
# Debian package (cpack needs dpkg-shlibdeps and file) and read the bitmap
# back through its world file with GDAL's tools, and the GeoTIFF heights
# with GDAL's Python bindings.
[ $for_tests -eq 1 ] && packages+=(desktop-file-utils appstream dpkg-dev file gdal-bin python3-gdal)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ $for_tests -eq 1 ] && ! dpkg-query -W -f='${Status}' locales 2>/dev/null | grep -q "install ok installed"; then
  missing+=(locales)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ $for_tests -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
