# Checks of the Windows module itself: its export directory, loading by name
# and by ordinal, the loader's notifications, and process exit on a failed
# check in a host that loads it at run time.
add_executable(velkor_win_host ${CMAKE_CURRENT_LIST_DIR}/host.c)
add_dependencies(velkor_win_host velkor)

add_executable(velkor_windows_tests ${CMAKE_CURRENT_LIST_DIR}/module_test.cpp)
target_link_libraries(velkor_windows_tests PRIVATE ${VELKOR_GTEST_LIBS})
target_include_directories(velkor_windows_tests PRIVATE ${PROJECT_SOURCE_DIR}/include ${VELKOR_EXPORTS_DIR})
add_dependencies(velkor_windows_tests velkor velkor_win_host)
add_test(NAME Windows.velkor_windows_tests COMMAND velkor_windows_tests)
set_tests_properties(Windows.velkor_windows_tests PROPERTIES TIMEOUT 900)

# Read with the cross toolchain's objdump, on the build machine; the module
# must also be of this build's machine (PE32 for x86, PE32+ for x64).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_velkor_pe_format pei-x86-64)
else()
  set(_velkor_pe_format pei-i386)
endif()
add_test(NAME Windows.ExportDirectory
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:velkor> -DFORMAT=${_velkor_pe_format}
          -DDEF=${VELKOR_EXPORTS_DIR}/velkor.def -DEXPORTS=${PROJECT_SOURCE_DIR}/cmake/exports.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)

# Programs that link the library's objects as well: the kernel width chosen
# at load against the system's own word on the register state it saves; and,
# for the 64-bit module, every operation keeping XMM6-XMM15 as the x64
# calling convention requires, called from a host that fills them (through
# the module at its own width, and through the same objects linked in at
# every width).
set(_velkor_win_linked ${CMAKE_CURRENT_LIST_DIR}/kernel_width_test.cpp)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  list(APPEND _velkor_win_linked ${CMAKE_CURRENT_LIST_DIR}/callee_saved_test.cpp)
endif()
velkor_add_test_program(velkor_windows_abi_tests all "Windows." ${_velkor_win_linked})
target_include_directories(velkor_windows_abi_tests PRIVATE ${VELKOR_EXPORTS_DIR})
add_dependencies(velkor_windows_abi_tests velkor)
