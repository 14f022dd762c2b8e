velkor_add_bench(velkor_fft_bench SUBSYSTEM fft NEEDS FFTW SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fft_bench.cpp)
