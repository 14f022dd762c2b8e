velkor_add_bench(velkor_vector_bench SUBSYSTEM vector SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vector_bench.cpp)
