# One test program for the subsystem: every *_test.cpp in this folder.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(_velkor_test_sources)
  velkor_add_tests(velkor_vector_tests vector FORCED_WIDTHS Sse2 Avx SOURCES ${_velkor_test_sources})
endif()
