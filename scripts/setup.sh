#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need;
# fast when nothing is missing. As root it installs them, otherwise it prints
# the command to run.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev zlib1g-dev libjpeg62-turbo-dev libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcsv-dev libisal-dev libdeflate-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  qt6-translations-l10n
  fonts-ipafont-gothic tzdata
  python3-matplotlib desktop-file-utils appstream dpkg-dev
  xvfb xauth xdotool xclip x11-utils imagemagick
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
