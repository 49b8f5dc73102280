#!/usr/bin/env bash
# The program for 64-bit Windows, cross-built here with mingw-w64:
#   windows.sh [all]   everything below in turn, ending with the zip and the .msi
#   windows.sh deps    the Debian packages it needs (as setup.sh does)
#   windows.sh libs    Qt 6 base, libjpeg-turbo, ISA-L, libcsv and GoogleTest
#                      from Debian's source packages, into the cache folder
#   windows.sh build   the project through the windows preset
#   windows.sh package build-windows/packages/tolvemi-VERSION-win64.zip and .msi
#   windows.sh test    the cross-built tests and the end-to-end checks under Wine
# The libraries are built once into ${TOLVEMI_WINDOWS_CACHE:-~/.cache/tolvemi-windows},
# outside the tree, and reused while their versions and recipes stay the same.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
step=${1:-all}
export TOLVEMI_WINDOWS_CACHE=${TOLVEMI_WINDOWS_CACHE:-$HOME/.cache/tolvemi-windows}
cache=$TOLVEMI_WINDOWS_CACHE
cores=$(nproc)
jobs=${TOLVEMI_WINDOWS_JOBS:-$((cores < 10 ? cores : 10))}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32

packages=(
  cmake ninja-build pkg-config dpkg-dev perl nasm make autoconf automake libtool
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n googletest
  fonts-ipafont-gothic wine wine64 wixl zip unzip xvfb xauth xdotool imagemagick python3
)

deps() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "windows: missing packages: ${missing[*]}" >&2
      echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    echo "windows: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get -o DPkg::Lock::Timeout=900 update -qq
    apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "windows: the ${#packages[@]} packages are installed"
  fi
  source_lists
}

# apt-get source needs deb-src lines; they are made from the Debian archive
# the machine's own lists already use, so the sources match the binaries.
source_lists() {
  local d=/etc/apt/sources.list.d f
  if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    return
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "windows: apt has no deb-src lines; as root this script adds them to $d" >&2
    exit 1
  fi
  # The files holding Debian's archive, each copied with deb-src for deb
  # (keeping its Signed-By, which apt wants the same for one archive).
  for f in $(apt-get indextargets --format '$(SOURCESENTRY)' 'Origin: Debian' 'Created-By: Packages' |
    sed 's/:[0-9]*$//' | sort -u); do
    case $f in
      *.sources)
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb/ && /debian/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
          "$f" >"$d/tolvemi-src-$(basename "$f")"
        ;;
      *) sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$f" >"$d/tolvemi-src-$(basename "$f" .list).list" ;;
    esac
    echo "windows: deb-src lines for the archive in $f"
  done
  apt-get -o DPkg::Lock::Timeout=900 update -qq
}

# The version apt-get source takes, from the name of its .dsc file.
source_version() {
  apt-get source --print-uris "$1" 2>/dev/null |
    sed -n "s/^'[^']*' $1_\(.*\)\.dsc .*/\1/p" | head -n1
}

# Each library has a recipe number: raise it when its build below changes,
# so the cache rebuilds it.
declare -A recipe=([qt6-base]=1 [libjpeg-turbo]=1 [libisal]=1 [libcsv]=1 [googletest]=1)

# build_lib NAME VERSION: runs build_NAME SRC PREFIX unless the cache has it.
build_lib() {
  local name=$1 version=$2 key prefix work
  [ -n "$version" ] || { echo "windows: no source package $name" >&2; exit 1; }
  key="$name-$version-r${recipe[$name]}"
  prefix=$cache/$key
  mkdir -p "$cache/current"
  if [ -f "$prefix/.done" ]; then
    echo "windows: $key is in the cache"
  else
    echo "windows: building $key"
    local start=$SECONDS
    rm -rf "$prefix"
    work=$cache/work/$name
    rm -rf "$work" && mkdir -p "$work"
    if [ "$name" = googletest ]; then
      cp -a /usr/src/googletest "$work/src"
    else
      (cd "$work" && apt-get source -qq "$name" >"$work/source.log" 2>&1) ||
        { cat "$work/source.log" >&2; exit 1; }
      mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$work/src"
    fi
    "build_${name//-/_}" "$work/src" "$prefix" >"$cache/$key.log" 2>&1 ||
      { tail -n 40 "$cache/$key.log" >&2; echo "windows: $key failed, see $cache/$key.log" >&2; exit 1; }
    touch "$prefix/.done"
    rm -rf "$work"
    echo "windows: $key built in $((SECONDS - start)) s"
  fi
  # Older builds of the same library leave the toolchain's search path.
  ln -sfn "$prefix" "$cache/current/$name"
}

cmake_lib() {
  local src=$1 prefix=$2
  shift 2
  # Chained: a function called before || runs without set -e.
  cmake -S "$src" -B "$src/build-windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    cmake --build "$src/build-windows" --parallel "$jobs" &&
    cmake --install "$src/build-windows"
}

build_qt6_base() {
  # Shared, without the modules the program does not use (OpenGL stays: the
  # Windows platform plugin does not build without it); Debian's source lacks
  # wintab.h, which tablet events need.
  cmake_lib "$1" "$2" -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_tabletevent=OFF -DFEATURE_system_zlib=ON \
    -DFEATURE_system_jpeg=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF
}

build_libjpeg_turbo() {
  cmake_lib "$1" "$2" -DENABLE_STATIC=OFF -DWITH_TURBOJPEG=OFF -DCMAKE_ASM_NASM_COMPILER=nasm
}

build_libisal() {
  local src=$1 prefix=$2
  make -C "$src" -f Makefile.unx -j"$jobs" arch=mingw AS=nasm CC=$triple-gcc-posix \
    AR=$triple-ar lib &&
    mkdir -p "$prefix/lib" "$prefix/include/isa-l" "$prefix/share/licenses" &&
    cp "$src/bin/isa-l.a" "$prefix/lib/libisal.a" &&
    cp "$src/include/"*.h "$prefix/include/isa-l/" &&
    cp "$src/LICENSE" "$prefix/share/licenses/isa-l.txt"
}

build_libcsv() {
  local src=$1 prefix=$2
  (cd "$src" && autoreconf -fi && ./configure --host=$triple --prefix="$prefix" \
    --enable-shared --disable-static CC=$triple-gcc-posix &&
    make -j"$jobs" LDFLAGS=-no-undefined && make install) &&
    mkdir -p "$prefix/share/licenses" && cp "$src/COPYING" "$prefix/share/licenses/libcsv.txt"
}

build_googletest() {
  cmake_lib "$1" "$2" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
}

libs() {
  build_lib libisal "$(source_version libisal)"
  build_lib libjpeg-turbo "$(source_version libjpeg-turbo)"
  build_lib libcsv "$(source_version libcsv)"
  build_lib googletest "$(dpkg-query -W -f='${Version}' googletest)"
  build_lib qt6-base "$(source_version qt6-base)"
  # Qt's Japanese words, the same file for every system, where the Windows
  # Qt looks for them (the tests find them there; the zip has its own copy).
  install -D -m 644 /usr/share/qt6/translations/qtbase_ja.qm "$cache/current/qt6-base/translations/qtbase_ja.qm"
}

build() {
  cmake --preset windows
  cmake --build --preset windows
}

# Where the DLLs the programs import are found: the libraries built here,
# zlib and the compiler's runtime.
dll_dirs() {
  printf '%s\n' "$cache"/current/*/bin /usr/$triple/lib /usr/lib/gcc/$triple/*-posix
}

# Windows' own DLLs, which no package ships.
system_dll() {
  grep -qixE "(api-ms-win-.*|ext-ms-.*|kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|ws2_32|msvcrt|ntdll|\
uxtheme|dwmapi|imm32|winmm|version|shlwapi|comdlg32|netapi32|userenv|mpr|dwrite|d3d9|d3d11|d3d12|dxgi|d2d1|\
opengl32|crypt32|wtsapi32|setupapi|authz|comctl32|winspool|shcore|bcrypt|rpcrt4|secur32|dnsapi|iphlpapi)\.(dll|drv)" <<<"$1"
}

# Copies into dir every DLL that the PE files given import, and the ones
# those import in turn; fails on an import found neither here nor in Windows.
bundle_dlls() {
  local dir=$1 file dll found d
  shift
  local queue=("$@")
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    for dll in $($triple-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
      [ -e "$dir/$dll" ] && continue
      system_dll "$dll" && continue
      found=
      for d in $(dll_dirs); do
        if [ -f "$d/$dll" ]; then found=$d/$dll && break; fi
      done
      [ -n "$found" ] || { echo "windows: $file imports $dll, which nothing here ships" >&2; return 1; }
      cp "$found" "$dir/"
      queue+=("$dir/$dll")
    done
  done
}

version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt; }

# The folder the zip holds and the installer installs: the programs and
# what they load, Qt's platform and picture plugins, Qt's Japanese words,
# the font the chart is drawn in, the demo as the folder the program opens
# when started there, the README and the licences.
stage() {
  local out=$1 qt=$cache/current/qt6-base
  rm -rf "$out" && mkdir -p "$out"/{plugins/platforms,plugins/imageformats,translations,fonts,licences}
  cp build-windows/app/tolvemi.exe build-windows/tools/check/tolvemi-check.exe \
    build-windows/tools/import/tolvemi-import.exe "$out/"
  cp "$qt/plugins/platforms/qwindows.dll" "$out/plugins/platforms/"
  cp "$qt/plugins/imageformats/"{qgif,qjpeg,qico}.dll "$out/plugins/imageformats/"
  $triple-strip "$out"/*.exe
  bundle_dlls "$out" "$out"/*.exe "$out"/plugins/*/*.dll
  printf '[Paths]\r\nPlugins = plugins\r\nTranslations = translations\r\n' >"$out/qt.conf"
  cp /usr/share/qt6/translations/qtbase_ja.qm "$out/translations/"
  cp -L "$(sed -n 's/^TOLVEMI_SHIPPED_FONT:FILEPATH=//p' build-windows/CMakeCache.txt)" "$out/fonts/"
  cp -r demo/data demo/icon "$out/"
  cp README.md "$out/"
  cp LICENSE "$out/licences/tolvemi.txt"
  cp "$cache/current/libcsv/share/licenses/libcsv.txt" "$out/licences/"
  local p
  for p in libqt6core6:Qt libz-mingw-w64:zlib libjpeg62-turbo:libjpeg-turbo libisal2:isa-l \
    gcc-mingw-w64-base:gcc-runtime mingw-w64-common:mingw-w64-runtime fonts-ipafont-gothic:IPA-font; do
    cp "/usr/share/doc/${p%%:*}/copyright" "$out/licences/${p#*:}.txt"
  done
}

package() {
  local v name out zip msi
  v=$(version)
  name=tolvemi-$v-win64
  out=build-windows/stage/$name
  stage "$out"
  mkdir -p build-windows/packages
  zip=build-windows/packages/$name.zip
  msi=build-windows/packages/tolvemi-$v-win64.msi
  rm -f "$zip" "$msi"
  (cd build-windows/stage && zip -qr "$root/$zip.tmp" "$name")
  mv "$zip.tmp" "$zip"
  # Not the demo: wixl writes a name outside ASCII (icon/表.jpg) as another
  # string of its table. The Start-menu entry asks for a folder anyway.
  python3 packaging/windows/files_wxs.py "$out" data icon \
    >build-windows/stage/files.wxs
  wixl -a x64 -D Version="$v" -D SourceDir="$out" -o "$msi.tmp" \
    packaging/windows/tolvemi.wxs build-windows/stage/files.wxs
  mv "$msi.tmp" "$msi"
  echo "windows: $zip ($(du -h "$zip" | cut -f1)), $msi ($(du -h "$msi" | cut -f1))"
}

# The Windows tests under Wine, then the package end to end against the
# Linux build's program (the default preset's, which the test command builds
# first).
run_tests() {
  local v
  v=$(version)
  CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs} ctest --preset windows
  for f in build/app/tolvemi build/tests/e2e/close_window build/tools/check/tolvemi-check \
    build/tools/import/tolvemi-import; do
    [ -x "$f" ] || { echo "windows: $f is missing: build the default preset first" >&2; exit 1; }
  done
  bash tests/windows/run_e2e.sh "$root/build-windows/packages/tolvemi-$v-win64.zip" \
    "$root/build-windows/packages/tolvemi-$v-win64.msi" "$root/build/app/tolvemi" "$root/build/tests/e2e/close_window"
}

case $step in
  deps) deps ;;
  libs) libs ;;
  build) build ;;
  package) package ;;
  test) run_tests ;;
  all)
    deps
    libs
    build
    package
    ;;
  *)
    echo "usage: windows.sh [all|deps|libs|build|package|test]" >&2
    exit 2
    ;;
esac
