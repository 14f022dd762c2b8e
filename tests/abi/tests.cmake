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
