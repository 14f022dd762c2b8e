# Filters, vector functions and FFT calls run on several threads at once.  It
# runs in every configuration; the tsan preset builds and runs only this
# program.
velkor_add_tests(velkor_threads_tests iir
  ${CMAKE_CURRENT_LIST_DIR}/threads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fft_threads_test.cpp)
foreach(_velkor_sub fir vector resample fft)
  velkor_objects_for(_velkor_objs ${_velkor_sub})
  target_link_libraries(velkor_threads_tests PRIVATE ${_velkor_objs})
endforeach()
