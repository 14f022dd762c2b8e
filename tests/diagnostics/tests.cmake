# A failed check in a host that installs no handler: exit code 1 and nothing
# on stderr, or, in a build with VELKOR_DIAGNOSTICS (the diagnostics preset),
# exactly one line naming the check.  The program links every subsystem, and
# reads the modules' sources to see that each line names its real check.
velkor_add_tests(velkor_diagnostics_tests all ${CMAKE_CURRENT_LIST_DIR}/failed_check_line_test.cpp)
target_compile_definitions(velkor_diagnostics_tests PRIVATE
  VELKOR_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  VELKOR_SHARED_LIB_PATH="$<TARGET_FILE:velkor>")
add_dependencies(velkor_diagnostics_tests velkor)

# The diagnostics preset builds no other test program, so in a diagnostics
# build this one carries the core tests of the error frame (the default
# handler's line, or silence) and of the exports (the same 27 operations),
# under names of their own.
if(VELKOR_DIAGNOSTICS)
  set(_velkor_diag_core ${PROJECT_SOURCE_DIR}/tests/core/context_test.cpp)
  if(NOT WIN32)
    list(APPEND _velkor_diag_core ${PROJECT_SOURCE_DIR}/tests/core/exports_test.cpp)
  endif()
  velkor_add_tests(velkor_diagnostics_core_tests core PREFIX "Diagnostics." ${_velkor_diag_core})
  target_compile_definitions(velkor_diagnostics_core_tests PRIVATE
    VELKOR_SHARED_LIB_PATH="$<TARGET_FILE:velkor>"
    VELKOR_NM="${CMAKE_NM}")
  target_include_directories(velkor_diagnostics_core_tests PRIVATE ${VELKOR_EXPORTS_DIR})
  add_dependencies(velkor_diagnostics_core_tests velkor)
endif()
