#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the run need.
# Idempotent: quiet when everything is already there.
set -euo pipefail

packages=(
  build-essential patch cmake ninja-build pkg-config ccache
  juce-modules-source fst-dev
  libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev
  fonts-roboto-unhinted fonts-dseg fonts-league-spartan
  libfontconfig-dev fonts-vlgothic fonts-nanum
  lilv-utils liblilv-dev xvfb xauth x11-utils valgrind libx11-dev libxtst-dev zlib1g-dev
  jalv jackd2 libjack-jackd2-dev
  openbox zenity kdialog wmctrl xdotool
  exfatprogs exfat-fuse acl bindfs libcap2-bin
  unicode-data
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
