velkor_add_bench(velkor_arith_bench SUBSYSTEM vector SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/arith_bench.cpp)
