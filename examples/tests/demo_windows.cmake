# The Windows demo under an emulator: the default run writes a spectrum plot
# with its four curves and reports the attenuation; a missing input file and an
# unknown option end with exit code 2 and one line on stderr.
# Usage: cmake -DEMULATOR=wine -DDEMO=velkor_demo.exe -DWORK=dir -P demo_windows.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${DEMO} --svg spectrum.svg WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "default run: exit ${rc}\n${out}\n${err}")
endif()
if(NOT out MATCHES "dB")
  message(FATAL_ERROR "default run printed no attenuation:\n${out}")
endif()
file(READ ${WORK}/spectrum.svg svg)
if(NOT svg MATCHES "^<\\?xml" OR NOT svg MATCHES "</svg>[ \r\n]*$")
  message(FATAL_ERROR "spectrum.svg is not a whole SVG document")
endif()
string(REGEX MATCHALL "<polyline" curves "${svg}")
list(LENGTH curves curveCount)
if(curveCount LESS 4)
  message(FATAL_ERROR "spectrum.svg has ${curveCount} curves, expected before and after filtering, the output and the design")
endif()

foreach(args "missing-file.wav" "--no-such-option")
  execute_process(COMMAND ${EMULATOR} ${DEMO} ${args} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(STRIP "${err}" err)
  string(REGEX MATCHALL "\n" breaks "${err}")
  list(LENGTH breaks lines)
  if(NOT rc EQUAL 2 OR err STREQUAL "" OR lines GREATER 0)
    message(FATAL_ERROR "'${args}': exit ${rc}, stderr '${err}' (expected exit 2 and one line)")
  endif()
endforeach()
message(STATUS "demo: default run and refusals as expected")
