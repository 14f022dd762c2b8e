# The Python package (python/): built into a virtual environment with the
# library just built inside it, and tested there with pytest against numpy
# and scipy.  Included from tests/CMakeLists.txt.
set(VELKOR_PYTHON /usr/bin/python3 CACHE FILEPATH
  "Interpreter with Debian's numpy, scipy and pytest, for the Python package's tests")

set(_velkor_py_skip "")
if(WIN32 OR CMAKE_CROSSCOMPILING)
  set(_velkor_py_skip "not a native build")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_SHARED_LINKER_FLAGS MATCHES "-fsanitize")
  set(_velkor_py_skip "a sanitizer build cannot be loaded into a plain interpreter")
elseif(NOT EXISTS "${VELKOR_PYTHON}")
  set(_velkor_py_skip "${VELKOR_PYTHON} not found")
else()
  execute_process(
    COMMAND "${VELKOR_PYTHON}" -c
      "import struct, setuptools, wheel, numpy, scipy.signal, pytest, venv, ensurepip, pip; print(struct.calcsize('P'))"
    OUTPUT_VARIABLE _velkor_py_pointer RESULT_VARIABLE _velkor_py_rc
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT _velkor_py_rc EQUAL 0 OR NOT _velkor_py_pointer MATCHES "^[0-9]+$")
    set(_velkor_py_skip "${VELKOR_PYTHON} lacks numpy, scipy, pytest, venv, pip, setuptools or wheel "
      "(apt-get install python3-numpy python3-scipy python3-pytest python3-venv python3-pip python3-setuptools python3-wheel)")
  elseif(NOT _velkor_py_pointer EQUAL CMAKE_SIZEOF_VOID_P)
    set(_velkor_py_skip "${VELKOR_PYTHON} has ${_velkor_py_pointer}-byte pointers, this build ${CMAKE_SIZEOF_VOID_P}")
  endif()
endif()

if(_velkor_py_skip)
  string(JOIN "" _velkor_py_skip ${_velkor_py_skip})
  message(STATUS "Python package tests skipped: ${_velkor_py_skip}")
  return()
endif()

add_test(NAME Python.PackageInstallsAndPassesItsTests
  COMMAND "${VELKOR_PYTHON}" ${PROJECT_SOURCE_DIR}/python/run_tests.py
    --library $<TARGET_FILE:velkor> --work ${CMAKE_BINARY_DIR}/python)
set_tests_properties(Python.PackageInstallsAndPassesItsTests PROPERTIES TIMEOUT 900)
