# Cross build for 64-bit Windows with Debian's mingw-w64 (the windows preset).
#
# The posix-threads compilers, since the win32-threads ones have no std::thread;
# everything linked statically, so that a program needs no DLL beyond Windows' own.
# Programs built here run under Wine: the build's own tools, the test discovery
# and ctest go through scripts/windows/wine, which sets up the project's prefix.
# The libraries Debian has no Windows build of (pixman, libpng, GoogleTest) come
# from the prefix scripts/windows/fetch-deps makes; zlib from libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KAKEMATO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KAKEMATO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KAKEMATO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KAKEMATO_MINGW}-windres)
set(CMAKE_AR ${KAKEMATO_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KAKEMATO_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# -static makes the linker take libwinpthread.a and the like over their import
# libraries, and find_library takes libz.a over libz.dll.a.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/windows/static-libraries.cmake)

get_filename_component(_kakemato_source ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(DEFINED ENV{KAKEMATO_WINDOWS_DEPS})
  set(KAKEMATO_WINDOWS_PREFIX $ENV{KAKEMATO_WINDOWS_DEPS}/prefix)
else()
  set(KAKEMATO_WINDOWS_PREFIX ${_kakemato_source}/build/windows-deps/prefix)
endif()

set(CMAKE_FIND_ROOT_PATH ${KAKEMATO_WINDOWS_PREFIX} /usr/${KAKEMATO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The host's pkg-config, reading only the Windows libraries' files.
set(ENV{PKG_CONFIG_LIBDIR} "${KAKEMATO_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${KAKEMATO_MINGW}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_CROSSCOMPILING_EMULATOR ${_kakemato_source}/scripts/windows/wine)
