# The calling boundary of the whole library: every operation, so the program
# links every subsystem.
file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
velkor_add_tests(velkor_abi_tests all ${_velkor_test_sources})

# No fused multiply-add anywhere in the library, whatever the width.
if(CMAKE_OBJDUMP)
  add_test(NAME Abi.NoFusedMultiplyAdd
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIBRARY=$<TARGET_FILE:velkor>
            -P ${CMAKE_CURRENT_LIST_DIR}/no_fused_multiply_add.cmake)
endif()

# Every operation that takes a length, at 2^30 + 5 and INT32_MAX elements, on
# arrays of repeated pages.  It needs Linux and 64-bit pointers, and is left
# out of the sanitizer builds (shadow memory for tens of GiB of mappings); its
# name, not ending in _tests, keeps it out of the memcheck job as well.  Each
# case runs for seconds (minutes against the scalar twin): they are started
# first and have room to finish on a loaded machine.
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  add_executable(velkor_largest_lengths ${CMAKE_CURRENT_LIST_DIR}/largest_lengths.cpp)
  velkor_objects_for(_velkor_objs all)
  target_link_libraries(velkor_largest_lengths PRIVATE velkor_test_support ${_velkor_objs})
  gtest_discover_tests(velkor_largest_lengths DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 3600 COST 1000 LABELS largest-lengths)
endif()
