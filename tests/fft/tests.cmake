# One test program for the subsystem: every *_test.cpp in this folder.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(_velkor_test_sources)
  velkor_add_tests(velkor_fft_tests fft ${_velkor_test_sources})

  # The library's FFT loops exist in two encodings and a machine with the
  # newer one never runs the plain one; the same tests run again on an FFT
  # built with the plain encoding alone.
  file(GLOB _velkor_fft_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/fft/*.cpp)
  add_library(velkor_obj_fft_sse2 OBJECT ${_velkor_fft_sources})
  target_include_directories(velkor_obj_fft_sse2 PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_compile_definitions(velkor_obj_fft_sse2 PUBLIC VELKOR_BUILDING VELKOR_FFT_SSE2_ONLY)
  target_compile_options(velkor_obj_fft_sse2 PRIVATE -fno-exceptions)
  target_link_libraries(velkor_obj_fft_sse2 PUBLIC velkor_obj_core)
  add_executable(velkor_fft_sse2_tests ${_velkor_test_sources})
  target_link_libraries(velkor_fft_sse2_tests PRIVATE velkor_test_support velkor_obj_fft_sse2)
  gtest_discover_tests(velkor_fft_sse2_tests TEST_PREFIX "PlainEncoding." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 900)
endif()
