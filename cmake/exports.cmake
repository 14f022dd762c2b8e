# The export list (cmake/exports.txt) and what is made from it.

# velkor_read_exports(<var>): the names of exports.txt, in its order.
function(velkor_read_exports out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/exports.txt lines REGEX "^[A-Za-z_][A-Za-z0-9_]*$")
  set(${out} ${lines} PARENT_SCOPE)
endfunction()

# Writes, into ${CMAKE_BINARY_DIR}/exports/: velkor.map (the version script),
# velkor.def (the module-definition file: names sorted by their bytes, as
# ordinals 1 to N) and velkor_exports.h (VELKOR_EXPORTS(X) applies X to each
# name, in the list's order, and VELKOR_EXPORT_COUNT), for the tests.
function(velkor_write_export_files)
  velkor_read_exports(names)
  list(LENGTH names count)
  set(dir ${CMAKE_BINARY_DIR}/exports)

  set(map "VELKOR_1 {\n  global:\n")
  foreach(n ${names})
    string(APPEND map "    ${n};\n")
  endforeach()
  string(APPEND map "  local: *;\n};\n")

  set(sorted ${names})
  # CMake's STRING sort compares the bytes of the names: upper case first.
  list(SORT sorted COMPARE STRING CASE SENSITIVE)
  set(def "; The export directory of velkor.dll: the operations, undecorated,\n")
  string(APPEND def "; sorted by the byte values of their names, as ordinals 1 to ${count}.\n")
  string(APPEND def "LIBRARY velkor.dll\nEXPORTS\n")
  set(k 1)
  foreach(n ${sorted})
    string(APPEND def "  ${n} @${k}\n")
    math(EXPR k "${k} + 1")
  endforeach()

  set(hdr "// Made from cmake/exports.txt at configure time.\n#pragma once\n")
  string(APPEND hdr "#define VELKOR_EXPORT_COUNT ${count}\n#define VELKOR_EXPORTS(X)")
  foreach(n ${names})
    string(APPEND hdr " X(${n})")
  endforeach()
  string(APPEND hdr "\n")

  # Written only when changed, so that a new configure relinks nothing.
  foreach(pair "velkor.map;map" "velkor.def;def" "velkor_exports.h;hdr")
    list(GET pair 0 file)
    list(GET pair 1 var)
    set(old "")
    if(EXISTS ${dir}/${file})
      file(READ ${dir}/${file} old)
    endif()
    if(NOT old STREQUAL "${${var}}")
      file(WRITE ${dir}/${file} "${${var}}")
    endif()
  endforeach()
  set(VELKOR_EXPORT_COUNT ${count} PARENT_SCOPE)
  set(VELKOR_EXPORTS_DIR ${dir} PARENT_SCOPE)
endfunction()
