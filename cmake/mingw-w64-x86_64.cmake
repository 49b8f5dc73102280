# Cross-building for 64-bit Windows with Debian's mingw-w64. The posix thread
# model is the one whose std::thread compiles. The libraries built from
# Debian's sources (scripts/windows.sh) live in a cache folder outside the
# tree, one prefix per library under its "current" folder.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLVEMI_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVEMI_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVEMI_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVEMI_MINGW}-windres)
set(CMAKE_ASM_NASM_COMPILER nasm)

if(DEFINED ENV{TOLVEMI_WINDOWS_CACHE})
  set(TOLVEMI_WINDOWS_CACHE "$ENV{TOLVEMI_WINDOWS_CACHE}")
else()
  set(TOLVEMI_WINDOWS_CACHE "$ENV{HOME}/.cache/tolvemi-windows")
endif()
file(GLOB TOLVEMI_WINDOWS_PREFIXES LIST_DIRECTORIES true "${TOLVEMI_WINDOWS_CACHE}/current/*")

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVEMI_MINGW} ${TOLVEMI_WINDOWS_PREFIXES})
list(APPEND CMAKE_PREFIX_PATH ${TOLVEMI_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The host's moc, rcc and uic (the same Qt version) run during the build.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
