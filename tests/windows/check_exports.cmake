# The module's export directory: named velkor.dll, exactly the 27 operations,
# undecorated, sorted by the byte values of their names, ordinals 1 to 27;
# and it imports nothing but KERNEL32.dll and msvcrt.dll.
# Usage: cmake -DOBJDUMP=... -DMODULE=velkor.dll -DDEF=velkor.def -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${MODULE} failed (${rc})")
endif()

set(expected tovsRealFft tovsCcsFft tovsIirlInit tovsIirlInitBq tovsIirlInitDlyl tovsbIirl
  tovsIirInit tovsIirInitBq tovsbIir tovIirFree tovcsIirInit tovcsIirInitBq tovcsbIir
  tovsFirlInit tovsFirlSetTaps tovsFirlInitDlyl tovsFirlSetDlyl tovsbFirl
  tovsUpSample tovsDownSample tovsbMpy1 tovsbAbs1 tovsbSqrt1 tovsbThresh1 tovsbLn2
  tovcbCartToPolar tovcbPolarToCart)
# CMake's STRING sort compares the bytes of the names: upper case first.
list(SORT expected COMPARE STRING CASE SENSITIVE)
list(LENGTH expected count)
if(NOT count EQUAL 27)
  message(FATAL_ERROR "the check itself lists ${count} operations")
endif()

set(failures "")
if(NOT dump MATCHES "Name[ \t]+[0-9a-fA-F]+[ \t]+velkor\\.dll")
  list(APPEND failures "the export directory does not name the module velkor.dll")
endif()
if(NOT dump MATCHES "Ordinal Base 1\n")
  list(APPEND failures "the ordinal base is not 1")
endif()

# "[Ordinal/Name Pointer] Table" lines: "[   k] name", k from 0, in name order.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  list(APPEND failures "no name table in the export directory")
else()
  string(SUBSTRING "${dump}" ${at} -1 table)
  string(REGEX MATCHALL "\n\t\\[ *[0-9]+\\] [^\n]+" rows "${table}")
  set(names "")
  foreach(row ${rows})
    string(REGEX REPLACE "\n\t\\[ *([0-9]+)\\] ([^\n]+)" "\\1;\\2" pair "${row}")
    list(GET pair 0 index)
    list(GET pair 1 name)
    string(STRIP "${name}" name)
    list(LENGTH names position)
    if(NOT index EQUAL position)
      list(APPEND failures "name row ${position} carries index ${index}")
    endif()
    list(APPEND names ${name})
  endforeach()
  if(NOT names STREQUAL expected)
    list(APPEND failures "exported names:\n  ${names}\nexpected:\n  ${expected}")
  endif()
endif()

# Export Address Table rows: "[   k] +base[  k+1] rva Export RVA" - exactly 27,
# ordinals 1..27, every one a real entry point.
string(REGEX MATCHALL "\\[ *[0-9]+\\] \\+base\\[ *[0-9]+\\] [0-9a-f]+ Export RVA" addresses "${dump}")
list(LENGTH addresses addressCount)
if(NOT addressCount EQUAL 27)
  list(APPEND failures "${addressCount} entries in the export address table, not 27")
endif()
set(ordinal 1)
foreach(row ${addresses})
  string(REGEX REPLACE "\\[ *[0-9]+\\] \\+base\\[ *([0-9]+)\\].*" "\\1" got "${row}")
  if(NOT got EQUAL ordinal)
    list(APPEND failures "export address row ${ordinal} has ordinal ${got}")
  endif()
  math(EXPR ordinal "${ordinal} + 1")
endforeach()

# The module-definition file must say the same (it is what a reader checks).
file(STRINGS ${DEF} defRows REGEX "^  tov")
list(LENGTH defRows defCount)
if(NOT defCount EQUAL 27)
  list(APPEND failures "the module-definition file lists ${defCount} exports, not 27")
else()
  set(k 0)
  foreach(row ${defRows})
    math(EXPR ordinal "${k} + 1")
    list(GET expected ${k} name)
    if(NOT row STREQUAL "  ${name} @${ordinal}")
      list(APPEND failures "module-definition row ${ordinal} reads '${row}', expected '  ${name} @${ordinal}'")
    endif()
    set(k ${ordinal})
  endforeach()
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(importNames "")
foreach(row ${imports})
  string(REGEX REPLACE "DLL Name: *" "" dll "${row}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND importNames ${dll})
endforeach()
list(SORT importNames)
if(NOT importNames STREQUAL "kernel32.dll;msvcrt.dll")
  list(APPEND failures "imports ${importNames}, expected only KERNEL32.dll and msvcrt.dll")
endif()

if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "export directory check failed:\n${text}")
endif()
message(STATUS "velkor.dll: 27 exports, ordinals 1-27 in name order; imports ${importNames}")
