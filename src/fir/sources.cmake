# The kernels that gain from wider registers are built once per register
# width (see the top CMakeLists.txt); fir_dispatch.cpp picks the build.
set(VELKOR_WIDTH_SOURCES fir_direct_path.cpp fir_multi_rate.cpp)
