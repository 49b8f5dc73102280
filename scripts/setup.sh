#!/usr/bin/env bash
# Installs the Debian packages one command needs: setup.sh run|test.
#   run:  building and running the program and its checker (scripts/run.sh),
#         and the README's worked example (ImageMagick makes its icon)
#   test: the above, plus the companion programs, the tests, the fuzzing,
#         the benchmarks and the package checks (scripts/test.sh)
# Says what it installs; quick when nothing is missing. As root it installs
# them, otherwise it prints the command to run.
set -euo pipefail
need=${1:-test}

run_packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev zlib1g-dev libjpeg62-turbo-dev libisal-dev libfontconfig-dev
  qt6-translations-l10n fonts-ipafont-gothic tzdata imagemagick
)
test_packages=(
  libcsv-dev libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  libgtest-dev python3-matplotlib
  libx11-dev libxcb1-dev xvfb xauth xdotool xclip x11-utils librsvg2-bin strace isal
  clang libclang-rt-14-dev clang-format ffmpeg
  dpkg-dev desktop-file-utils appstream help2man lintian
  chromium
)
case $need in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: the ${#packages[@]} packages for '$need' are installed"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "setup: installing for '$need': ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
