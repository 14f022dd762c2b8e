# Driver of Install.ConsumersBuildAgainstTheInstalledTree (cmake -P); see
# tests.cmake for the variables it is given.
cmake_minimum_required(VERSION 3.20)

function(run what)
  cmake_parse_arguments(R "" "WORKING_DIRECTORY" "COMMAND" ${ARGN})
  if(NOT R_WORKING_DIRECTORY)
    set(R_WORKING_DIRECTORY ${WORK_DIR})
  endif()
  execute_process(COMMAND ${R_COMMAND} WORKING_DIRECTORY ${R_WORKING_DIRECTORY}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${R_COMMAND}\n${out}\n${err}")
  endif()
  set(run_out "${out}" PARENT_SCOPE)
endfunction()

# A cross build: the consumers are configured with its toolchain file,
# compiled for its target and run under its emulator.
set(emulator "")
if(EMULATOR)
  string(REPLACE "|" ";" emulator "${EMULATOR}")
endif()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(staged ${WORK_DIR}/staged)
set(prefix ${WORK_DIR}/moved/velkor-${VERSION})

run("cmake --install" COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${staged})

# Exactly these files, nothing of the tests, benchmarks or examples.
set(expected
  ${INCLUDEDIR}/velkor/velkor.h
  ${LIBDIR}/${LIB_FILE}
  ${LIBDIR}/${LIB_SONAME}
  ${LIBDIR}/${LIB_LINKNAME}
  ${CMAKEDIR}/velkorConfig.cmake
  ${CMAKEDIR}/velkorConfigVersion.cmake
  ${CMAKEDIR}/velkorTargets.cmake
  ${CMAKEDIR}/velkorTargets-${CONFIG_NAME}.cmake
  ${LIBDIR}/pkgconfig/velkor.pc)
list(REMOVE_DUPLICATES expected)
list(SORT expected)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${staged} ${staged}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files differ\n  expected: ${expected}\n  installed: ${installed}")
endif()

# libvelkor.so -> libvelkor.so.1 -> libvelkor.so.1.0.0
if(NOT LIB_LINKNAME STREQUAL LIB_FILE)
  file(READ_SYMLINK ${staged}/${LIBDIR}/${LIB_LINKNAME} link)
  file(READ_SYMLINK ${staged}/${LIBDIR}/${LIB_SONAME} soname)
  if(NOT link STREQUAL LIB_SONAME OR NOT soname STREQUAL LIB_FILE)
    message(FATAL_ERROR "library links: ${LIB_LINKNAME} -> ${link}, ${LIB_SONAME} -> ${soname}")
  endif()
endif()

# Nothing may point back at the place of installation or at the build.
foreach(f ${CMAKEDIR}/velkorTargets.cmake ${CMAKEDIR}/velkorTargets-${CONFIG_NAME}.cmake
          ${CMAKEDIR}/velkorConfig.cmake ${LIBDIR}/pkgconfig/velkor.pc)
  file(READ ${staged}/${f} text)
  foreach(p ${staged} ${BUILD_DIR})
    string(FIND "${text}" "${p}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${f} names ${p}")
    endif()
  endforeach()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR}/moved)
file(RENAME ${staged} ${prefix})

# ---- C++ through find_package -----------------------------------------
set(cfg -G ${GENERATOR} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_CXX_FLAGS=${CXX_FLAGS}
  -DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS} -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  list(APPEND cfg --toolchain ${TOOLCHAIN})
endif()
run("configuring the C++ consumer" COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer_cpp -B ${WORK_DIR}/cpp ${cfg})
string(FIND "${run_out}" "velkor ${VERSION} from ${prefix}/${CMAKEDIR}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "find_package did not find velkor ${VERSION} in ${prefix}:\n${run_out}")
endif()
run("building the C++ consumer" COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/cpp)
run("running the C++ consumer" COMMAND ${emulator} ${WORK_DIR}/cpp/consumer_cpp)
if(NOT run_out MATCHES "consumer_cpp: ok")
  message(FATAL_ERROR "C++ consumer: ${run_out}")
endif()

# The version file: a request for the next major version is refused.
string(REGEX MATCH "^[0-9]+" major "${VERSION}")
math(EXPR next_major "${major} + 1")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer_cpp -B ${WORK_DIR}/cpp-next ${cfg}
  -DVELKOR_REQUEST=${next_major}.0 RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "velkorConfig.cmake, version: ${VERSION}")
  message(FATAL_ERROR "find_package(velkor ${next_major}.0) was not refused by the version file (${rc}):\n${err}")
endif()

# ---- plain C through pkg-config ---------------------------------------
if(NOT PKG_CONFIG)
  message(FATAL_ERROR "pkg-config not found")
endif()
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
run("pkg-config --modversion" COMMAND ${PKG_CONFIG} --modversion velkor)
string(STRIP "${run_out}" modversion)
if(NOT modversion STREQUAL VERSION)
  message(FATAL_ERROR "pkg-config says version ${modversion}, the build is ${VERSION}")
endif()
run("pkg-config --cflags --libs" COMMAND ${PKG_CONFIG} --cflags --libs velkor)
string(STRIP "${run_out}" pc_flags)
separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} ${EXE_LINKER_FLAGS}")
if(C_TARGET)
  list(PREPEND c_flags --target=${C_TARGET})
endif()
run("pkg-config --variable=libdir" COMMAND ${PKG_CONFIG} --variable=libdir velkor)
string(STRIP "${run_out}" pc_libdir)
get_filename_component(pc_libdir "${pc_libdir}" REALPATH)
get_filename_component(want_libdir "${prefix}/${LIBDIR}" REALPATH)
if(NOT pc_libdir STREQUAL want_libdir)
  message(FATAL_ERROR "velkor.pc libdir is ${pc_libdir}, expected ${want_libdir}")
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/c)
run("compiling the C consumer" COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Werror ${c_flags}
  ${SOURCE_DIR}/consumer_c/main.c ${pc_flags} -lm -o ${WORK_DIR}/c/consumer_c)
run("running the C consumer" COMMAND ${CMAKE_COMMAND} -E env LD_LIBRARY_PATH=${pc_libdir} ${emulator} ${WORK_DIR}/c/consumer_c)
if(NOT run_out MATCHES "consumer_c: ok")
  message(FATAL_ERROR "C consumer: ${run_out}")
endif()
message(STATUS "installed tree, find_package consumer and pkg-config consumer: ok")
