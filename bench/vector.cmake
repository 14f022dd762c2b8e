velkor_add_bench(velkor_vector_bench SUBSYSTEM vector OPTIONAL SLEEF
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vector_bench.cpp
  SLEEF_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sleef_peers_avx2.cpp ${CMAKE_CURRENT_SOURCE_DIR}/sleef_peers_avx512.cpp)
# Each set of SLEEF's vector functions is called from a file built for its
# instruction set; the program calls the 512-bit one only where the
# processor has AVX-512F.
if(TARGET velkor_vector_bench AND SLEEF_FOUND)
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/sleef_peers_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2")
  set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/sleef_peers_avx512.cpp PROPERTIES COMPILE_OPTIONS "-mavx512f")
endif()
