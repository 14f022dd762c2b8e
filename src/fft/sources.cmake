# The hot loops are built once per register width (see the top CMakeLists.txt).
set(VELKOR_WIDTH_SOURCES fft_kernels.cpp fft_split.cpp fft_combine.cpp)
# The joining stages evaluate in double, and gain from eight double lanes;
# the radix-4 kernels and split steps keep their 256-bit code there, which
# gains from the 32 vector registers of that build (fewer values spilled).
set(VELKOR_AVX512_SOURCES fft_kernels.cpp fft_split.cpp fft_combine.cpp)
