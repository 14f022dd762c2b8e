# The kernels that gain from wider registers are built once per register
# width (see the top CMakeLists.txt); vekiirl_dispatch.cpp picks the build.
set(VELKOR_WIDTH_SOURCES vekiirl_bq_kernels.cpp vekiirl_complex_bq_kernels.cpp)
