velkor_add_bench(velkor_iir_bench SUBSYSTEM iir NEEDS LIQUID SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/iir_bench.cpp)
