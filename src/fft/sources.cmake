# Every .cpp of this subsystem's folder is part of the internal object library.
file(GLOB _velkor_sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER _velkor_sub_sources EXCLUDE REGEX "module_hooks\\.cpp$")
list(APPEND VELKOR_SOURCES ${_velkor_sub_sources})
