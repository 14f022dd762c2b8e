# The kernels that gain from wider registers are built once per register
# width (see the top CMakeLists.txt); vector_dispatch.cpp picks the build.
set(VELKOR_WIDTH_SOURCES tovlnexp_kernels.cpp tovvec_kernels.cpp tovcvrts_kernels.cpp tovarith_scale_kernels.cpp)
