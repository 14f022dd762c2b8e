# Installation: the public header, the shared library with its version and
# SONAME links (Windows: velkor.dll in bin, its import library in lib), a
# relocatable CMake package (find_package(velkor) -> velkor::velkor) and a
# pkg-config file.  Tests, benchmarks and examples are never installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELKOR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/velkor
  CACHE STRING "Where the CMake package files go, relative to the prefix")

# In the build tree the header comes from the source tree; an installed
# consumer finds it under the prefix it was installed to, wherever that is
# at the time (the exported file computes the prefix from its own location).
set_target_properties(velkor PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>;$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

install(TARGETS velkor EXPORT velkorTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/velkor/velkor.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velkor)

install(EXPORT velkorTargets NAMESPACE velkor:: FILE velkorTargets.cmake
  DESTINATION ${VELKOR_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/velkorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/velkorConfig.cmake
  INSTALL_DESTINATION ${VELKOR_INSTALL_CMAKEDIR})
# 1.x consumers take any 1.y >= x; a 2.0 would change the ABI (the SONAME).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/velkorConfig.cmake ${PROJECT_BINARY_DIR}/velkorConfigVersion.cmake
  DESTINATION ${VELKOR_INSTALL_CMAKEDIR})

# velkor.pc names its prefix relative to its own folder (${pcfiledir}), so
# the installed tree can be moved or unpacked anywhere.  An absolute libdir
# or includedir is used as it stands.
set(VELKOR_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELKOR_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
endif()
set(VELKOR_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VELKOR_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(VELKOR_PC_PREFIX "\${pcfiledir}")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(VELKOR_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  # One ".." for the pkgconfig folder, one per component of the libdir.
  string(REPLACE "/" ";" _velkor_libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(_part ${_velkor_libdir_parts})
    string(APPEND VELKOR_PC_PREFIX "/..")
  endforeach()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/velkor.pc.in ${PROJECT_BINARY_DIR}/velkor.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/velkor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(VELKOR_BUILD_TESTS)
  include(${PROJECT_SOURCE_DIR}/tests/install/tests.cmake)
endif()
