# Cross-building for 64-bit Windows with Debian's mingw-w64, posix thread
# model (the win32 one has no std::thread).  Tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
# The target's strip, for the zip's stripped programs (the compiler's
# "-posix" name hides the tool prefix from CMake's own search).
set(CMAKE_STRIP /usr/bin/${_triple}-strip CACHE FILEPATH "strip for Windows binaries")

# Headers and libraries of the target only (the compiler's, and those built
# for Windows into BRIVANO_WINDOWS_DEPS); programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${BRIVANO_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests run under Wine in a scratch prefix inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine)

# pkg-config sees only the libraries built for Windows.
if(BRIVANO_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${BRIVANO_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
