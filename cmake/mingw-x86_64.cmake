# Cross build of velkor.dll for 64-bit Windows (x64) with MinGW-w64; the test
# programs run under wine64 (cmake/mingw-common.cmake).  SSE2 is part of
# x86-64, so no instruction-set flag is needed.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VELKOR_MINGW_PREFIX x86_64-w64-mingw32)
set(VELKOR_WINE_NAMES wine64)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
