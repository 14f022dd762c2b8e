# The examples and the demo, run by ctest (included from tests/CMakeLists.txt).
foreach(ex ${VELKOR_EXAMPLES})
  if(TARGET velkor_example_${ex})
    add_test(NAME Examples.${ex} COMMAND velkor_example_${ex})
  endif()
endforeach()

if(TARGET velkor_demo_test AND (NOT CMAKE_CROSSCOMPILING OR (UNIX AND CMAKE_CROSSCOMPILING_EMULATOR)))
  find_program(VELKOR_XMLLINT xmllint)
  if(NOT VELKOR_XMLLINT)
    set(VELKOR_XMLLINT "")
  endif()
  set(_velkor_demo $<TARGET_FILE:velkor_demo>)
  if(CMAKE_CROSSCOMPILING)
    # The driver starts the demo itself, and a program under a user-mode
    # emulator cannot start another of its kind directly: it starts a script
    # that runs the demo under the emulator.
    list(JOIN CMAKE_CROSSCOMPILING_EMULATOR "' '" _velkor_emulator)
    set(_velkor_demo ${CMAKE_CURRENT_BINARY_DIR}/velkor_demo_emulated.sh)
    file(GENERATE OUTPUT ${_velkor_demo}
      CONTENT "#!/bin/sh\nexec '${_velkor_emulator}' '$<TARGET_FILE:velkor_demo>' \"$@\"\n"
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  # velkor_demo_test <demo> <scratch dir> <case> [xmllint]; exit code 77 means
  # that xmllint is missing (everything else was checked).
  foreach(case Default WavFiles Unmeasurable BadInput)
    add_test(NAME Demo.${case}
      COMMAND velkor_demo_test ${_velkor_demo} ${CMAKE_CURRENT_BINARY_DIR}/demo-${case} ${case}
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
