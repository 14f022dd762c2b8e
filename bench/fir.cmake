velkor_add_bench(velkor_fir_bench SUBSYSTEM fir NEEDS LIQUID OPTIONAL VOLK SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fir_bench.cpp)
