# Included from cmake/install.cmake, once the install rules exist.
# Install into a temporary prefix, move the installed tree elsewhere (the
# package files must not remember where they were installed), then build and
# run two consumers outside the source tree: C++ through find_package, plain
# C through pkg-config.  The compiler flags of this build (-m32, sanitizers)
# are handed on, so the consumers match the library they link.  A Linux
# cross build hands on its toolchain file and compiler target as well, and
# the consumers run under its emulator.
set(_velkor_install_cross "")
if(CMAKE_CROSSCOMPILING)
  if(WIN32 OR NOT CMAKE_TOOLCHAIN_FILE OR NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(STATUS "velkor: cross-compiling, the install test is not registered")
    return()
  endif()
  # The emulator's command as one argument ("|" between its words).
  string(REPLACE ";" "|" _velkor_emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  get_filename_component(_velkor_toolchain "${CMAKE_TOOLCHAIN_FILE}" ABSOLUTE BASE_DIR "${CMAKE_SOURCE_DIR}")
  set(_velkor_install_cross "-DTOOLCHAIN=${_velkor_toolchain}" "-DEMULATOR=${_velkor_emulator}"
    "-DC_TARGET=${CMAKE_C_COMPILER_TARGET}")
endif()
find_program(VELKOR_PKG_CONFIG pkg-config)
string(TOLOWER "${CMAKE_BUILD_TYPE}" _velkor_install_config)
if(NOT _velkor_install_config)
  set(_velkor_install_config noconfig)
endif()
add_test(NAME Install.ConsumersBuildAgainstTheInstalledTree
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_CURRENT_LIST_DIR}
    -DWORK_DIR=${CMAKE_BINARY_DIR}/tests/install-test
    -DGENERATOR=${CMAKE_GENERATOR}
    -DC_COMPILER=${CMAKE_C_COMPILER}
    -DCXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DC_FLAGS=${CMAKE_C_FLAGS}
    -DCXX_FLAGS=${CMAKE_CXX_FLAGS}
    -DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}
    -DPKG_CONFIG=${VELKOR_PKG_CONFIG}
    -DVERSION=${PROJECT_VERSION}
    -DBUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DCONFIG_NAME=${_velkor_install_config}
    -DLIBDIR=${CMAKE_INSTALL_LIBDIR}
    -DINCLUDEDIR=${CMAKE_INSTALL_INCLUDEDIR}
    -DCMAKEDIR=${VELKOR_INSTALL_CMAKEDIR}
    -DLIB_FILE=$<TARGET_FILE_NAME:velkor>
    -DLIB_SONAME=$<TARGET_SONAME_FILE_NAME:velkor>
    -DLIB_LINKNAME=$<TARGET_LINKER_FILE_NAME:velkor>
    ${_velkor_install_cross}
    -P ${CMAKE_CURRENT_LIST_DIR}/run.cmake)
set_tests_properties(Install.ConsumersBuildAgainstTheInstalledTree PROPERTIES TIMEOUT 300)
