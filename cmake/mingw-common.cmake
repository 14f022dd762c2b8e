# The part of the MinGW-w64 cross toolchains that both Windows targets share;
# cmake/mingw-i686.cmake and cmake/mingw-x86_64.cmake set
# VELKOR_MINGW_PREFIX (the cross tools' prefix), CMAKE_SYSTEM_PROCESSOR and
# VELKOR_WINE_NAMES (the wine loader that runs that target's programs), then
# include this file.  The posix thread model of the cross compiler is used so
# that the tests have std::thread; its runtime is linked statically, as are
# the GCC and C++ runtimes, so nothing beyond system DLLs is needed.
set(CMAKE_SYSTEM_NAME Windows)

find_program(CMAKE_C_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-gcc-posix ${VELKOR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-g++-posix ${VELKOR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-windres)
find_program(CMAKE_OBJDUMP NAMES ${VELKOR_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is linked fully static against the runtimes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian puts the 64-bit loader in /usr/lib/wine, not on the PATH.
find_program(VELKOR_WINE NAMES ${VELKOR_WINE_NAMES} PATHS /usr/lib/wine)
if(VELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKOR_WINE})
endif()
