# Cross-builds for 64-bit Windows with Debian's mingw-w64 and runs what it builds
# (tests, test discovery) under wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUENFOLD_WITH_TOOLKIT=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The -posix variant: the default -win32 thread model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything linked in: wine finds no mingw runtime DLLs (libstdc++, libgcc,
# winpthread), and a program missing one fails to start without a word.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# No time of linking in a program's or a DLL's PE header: two builds of the same
# sources give the same bytes.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT -Wl,--no-insert-timestamp)

# Debian's loader; the /usr/bin/wine wrapper in front of it prints a hint about
# 32-bit wine on every run.
find_program(QUENFOLD_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUENFOLD_WINE NAMES wine64 wine)
if(QUENFOLD_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUENFOLD_WINE})
endif()
