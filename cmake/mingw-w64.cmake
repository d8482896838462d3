# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix threads) on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PEXA_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${PEXA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PEXA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PEXA_MINGW_TRIPLE}-windres)

# Libraries, headers and CMake packages come from the MinGW root and the prefixes the build names in
# CMAKE_PREFIX_PATH; programs (moc, uic, rcc) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PEXA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross-built Qt, MariaDB client and libsodium live in one prefix outside the checkout
# (scripts/windows names it).
if(DEFINED ENV{PEXA_WINDOWS_PREFIX})
  list(APPEND CMAKE_FIND_ROOT_PATH $ENV{PEXA_WINDOWS_PREFIX})
endif()
