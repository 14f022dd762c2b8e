# The calling boundary of the whole library: every operation, so the program
# links every subsystem.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
velkor_add_tests(velkor_abi_tests all ${_velkor_test_sources})
