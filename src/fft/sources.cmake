# The hot loops are built once per register width (see the top CMakeLists.txt).
set(VELKOR_WIDTH_SOURCES fft_kernels.cpp fft_split.cpp fft_combine.cpp)
