# Every .cpp of this folder but the arithmetic module (which core carries).
file(GLOB _velkor_sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER _velkor_sub_sources EXCLUDE REGEX "tovarith(_kernels)?\\.cpp$")
list(APPEND VELKOR_SOURCES ${_velkor_sub_sources})
