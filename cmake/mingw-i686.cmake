# Cross build of velkor.dll for 32-bit x86 Windows with MinGW-w64; the test
# programs run under wine (cmake/mingw-common.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VELKOR_MINGW_PREFIX i686-w64-mingw32)
set(VELKOR_WINE_NAMES wine)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
