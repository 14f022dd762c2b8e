# Cross build of velkor.dll for 32-bit x86 Windows with MinGW-w64; the test
# programs run under wine.  The posix thread model of the cross compiler is
# used so that the tests have std::thread; its runtime is linked statically,
# as are the GCC and C++ runtimes, so nothing beyond system DLLs is needed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VELKOR_MINGW_PREFIX i686-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-gcc-posix ${VELKOR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-g++-posix ${VELKOR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VELKOR_MINGW_PREFIX}-windres)
find_program(CMAKE_OBJDUMP NAMES ${VELKOR_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${VELKOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
# Every program is linked fully static against the runtimes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VELKOR_WINE NAMES wine)
if(VELKOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKOR_WINE})
endif()
