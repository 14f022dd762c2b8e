# Every .cpp of this subsystem's folder is part of the internal object library,
# but the load / unload hooks (linked into the shared library only) and the
# platform layer of the other system.
file(GLOB _velkor_sub_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER _velkor_sub_sources EXCLUDE REGEX "module_hooks\\.cpp$")
if(WIN32)
  list(FILTER _velkor_sub_sources EXCLUDE REGEX "platform_linux\\.cpp$")
else()
  list(FILTER _velkor_sub_sources EXCLUDE REGEX "platform_windows\\.cpp$")
endif()
list(APPEND VELKOR_SOURCES ${_velkor_sub_sources})
