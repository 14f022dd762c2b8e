# One test program for the subsystem: every *_test.cpp in this folder.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(_velkor_test_sources)
  velkor_add_tests(velkor_fft_tests fft ${_velkor_test_sources})

  # The FFT kernels are built once per register width and a machine with the
  # wider one never runs the baseline; the same tests run again with the
  # baseline forced.
  velkor_add_tests(velkor_fft_sse2_tests fft PREFIX "PlainEncoding." ${_velkor_test_sources}
    ${CMAKE_CURRENT_LIST_DIR}/../support/force_baseline_width.cpp)
  # Every FFT kernel has a 512-bit build as well, and a machine with it
  # never runs the 256-bit one: a third run forces that (not in a build over
  # the scalar twin, which has the baseline width only).
  if(NOT VELKOR_SIMD_SCALAR)
    velkor_add_tests(velkor_fft_avx_tests fft PREFIX "VexEncoding." ${_velkor_test_sources}
      ${CMAKE_CURRENT_LIST_DIR}/../support/force_avx_width.cpp)
  endif()
endif()
