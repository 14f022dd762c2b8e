# The examples and the demo, run by ctest (included from tests/CMakeLists.txt).
foreach(ex ${VELKOR_EXAMPLES})
  if(TARGET velkor_example_${ex})
    add_test(NAME Examples.${ex} COMMAND velkor_example_${ex})
  endif()
endforeach()

if(TARGET velkor_demo_test AND NOT CMAKE_CROSSCOMPILING)
  find_program(VELKOR_XMLLINT xmllint)
  if(NOT VELKOR_XMLLINT)
    set(VELKOR_XMLLINT "")
  endif()
  # velkor_demo_test <demo> <scratch dir> <case> [xmllint]; exit code 77 means
  # that xmllint is missing (everything else was checked).
  foreach(case Default WavFiles Unmeasurable BadInput)
    add_test(NAME Demo.${case}
      COMMAND velkor_demo_test $<TARGET_FILE:velkor_demo> ${CMAKE_CURRENT_BINARY_DIR}/demo-${case} ${case}
        ${VELKOR_XMLLINT})
    set_tests_properties(Demo.${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endforeach()
endif()

# Windows: the demo under the emulator on its default signal, and two refusals
# (a missing file, an unknown option: exit code 2, one line on stderr).
if(WIN32 AND TARGET velkor_demo AND CMAKE_CROSSCOMPILING_EMULATOR)
  add_test(NAME Demo.WindowsDefaultAndRefusals
    COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}" -DDEMO=$<TARGET_FILE:velkor_demo>
            -DWORK=${CMAKE_CURRENT_BINARY_DIR}/demo-windows -P ${CMAKE_CURRENT_LIST_DIR}/tests/demo_windows.cmake)
  set_tests_properties(Demo.WindowsDefaultAndRefusals PROPERTIES TIMEOUT 300)
endif()
