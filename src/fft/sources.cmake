# Every .cpp of this subsystem's folder is part of the internal object library,
# except the per-width kernel files, which are built once per register width.
set(VELKOR_WIDTH_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fft_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fft_split.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fft_combine.cpp)
file(GLOB _velkor_sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(REMOVE_ITEM _velkor_sub_sources ${VELKOR_WIDTH_SOURCES})
list(APPEND VELKOR_SOURCES ${_velkor_sub_sources})
