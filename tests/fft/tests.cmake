# One test program for the subsystem: every *_test.cpp in this folder.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(_velkor_test_sources)
  # Every FFT kernel has an Avx512 build as well, and a machine with it never
  # runs the Avx one: both narrower widths are forced in programs of their own.
  velkor_add_tests(velkor_fft_tests fft FORCED_WIDTHS Sse2 Avx SOURCES ${_velkor_test_sources})
endif()
