# Two programs, so that the low-level interface and the filter object /
# complex-data forms can be worked on independently.  The width-equality
# tests go with the low-level ones.
file(GLOB _velkor_iir_low CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/lowlevel_*_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/width_*_test.cpp)
file(GLOB _velkor_iir_obj CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/object_*_test.cpp
                                            ${CMAKE_CURRENT_LIST_DIR}/complex_*_test.cpp)
if(_velkor_iir_low)
  velkor_add_tests(velkor_iir_tests iir FORCED_WIDTHS Sse2 SOURCES ${_velkor_iir_low})
endif()
if(_velkor_iir_obj)
  velkor_add_tests(velkor_iir_object_tests iir FORCED_WIDTHS Sse2 SOURCES ${_velkor_iir_obj})
endif()
