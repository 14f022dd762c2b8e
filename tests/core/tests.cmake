file(GLOB _velkor_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_test.cpp)
if(WIN32)
  # The Windows module has its own export and loader tests (tests/windows).
  list(FILTER _velkor_test_sources EXCLUDE REGEX "exports_test\\.cpp$")
endif()
velkor_add_tests(velkor_core_tests core ${_velkor_test_sources})
target_compile_definitions(velkor_core_tests PRIVATE
  VELKOR_SHARED_LIB_PATH="$<TARGET_FILE:velkor>"
  VELKOR_NM="${CMAKE_NM}")
target_include_directories(velkor_core_tests PRIVATE ${VELKOR_EXPORTS_DIR})
add_dependencies(velkor_core_tests velkor)

# The public header compiles as strict C99 and links against the shared library.
add_executable(velkor_c_header_check ${CMAKE_CURRENT_LIST_DIR}/c_header_check.c)
set_target_properties(velkor_c_header_check PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(velkor_c_header_check PRIVATE -pedantic-errors -Werror)
target_link_libraries(velkor_c_header_check PRIVATE velkor)
add_test(NAME CHeader.CompilesAsC99AndLinks COMMAND velkor_c_header_check)

# A host's function of an operation's name does not replace the library's
# own calls of it (ELF only: Windows binds a module's calls at link time).
if(NOT WIN32)
  add_executable(velkor_interposition_check ${CMAKE_CURRENT_LIST_DIR}/interposition_check.c)
  target_include_directories(velkor_interposition_check PRIVATE ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(velkor_interposition_check PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(velkor_interposition_check PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(velkor_interposition_check velkor)
  add_test(NAME Exports.HostFunctionsDoNotReplaceTheLibrarysOwnCalls
    COMMAND velkor_interposition_check $<TARGET_FILE:velkor>)
endif()
