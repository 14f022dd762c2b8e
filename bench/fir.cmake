velkor_add_bench(velkor_fir_bench SUBSYSTEM fir NEEDS LIQUID SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fir_bench.cpp)
