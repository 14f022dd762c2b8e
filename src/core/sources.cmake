# Built elsewhere: the load / unload hooks go into the shared library only
# (the test programs drive the hook through a fake platform), and each
# system's platform layer is built on that system alone.
set(VELKOR_EXCLUDED module_hooks.cpp)
if(WIN32)
  list(APPEND VELKOR_EXCLUDED platform_linux.cpp)
else()
  list(APPEND VELKOR_EXCLUDED platform_windows.cpp)
endif()
