# One test program for the subsystem: every *_test.cpp in this folder.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(_velkor_test_sources)
  velkor_add_tests(velkor_fir_tests fir ${_velkor_test_sources})

  # Some kernels are built once per register width and a machine with the
  # wider one never runs the baseline; the same tests run again with the
  # baseline forced.
  velkor_add_tests(velkor_fir_sse2_tests fir PREFIX "PlainEncoding." ${_velkor_test_sources}
    ${CMAKE_CURRENT_LIST_DIR}/../support/force_baseline_width.cpp)
endif()
