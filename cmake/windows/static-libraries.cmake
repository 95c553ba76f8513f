# Loaded by the Windows toolchain after CMake's platform files: where a library
# comes both static and as a DLL's import library (Debian's zlib does), the
# static one is found, so that a program needs no DLL beyond Windows' own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
