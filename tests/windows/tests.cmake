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

# Read with the cross toolchain's objdump, on the build machine.
add_test(NAME Windows.ExportDirectory
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DMODULE=$<TARGET_FILE:velkor>
          -DDEF=${VELKOR_EXPORTS_DIR}/velkor.def -DEXPORTS=${PROJECT_SOURCE_DIR}/cmake/exports.txt
          -P ${CMAKE_CURRENT_LIST_DIR}/check_exports.cmake)
