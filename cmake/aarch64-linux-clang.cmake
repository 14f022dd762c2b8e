# Cross build for 64-bit ARM Linux (aarch64) with clang and lld, against
# Debian's aarch64 C and C++ runtimes in /usr/aarch64-linux-gnu; the test
# programs run under qemu's user-mode emulator.  clang rather than the
# aarch64 cross GCC, whose packages cannot be installed beside the x86
# multilib GCC the 32-bit build needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VELKOR_CROSS_TRIPLE aarch64-linux-gnu)
set(VELKOR_CROSS_SYSROOT /usr/${VELKOR_CROSS_TRIPLE})
find_program(CMAKE_C_COMPILER NAMES clang REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES clang++ REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${VELKOR_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VELKOR_CROSS_TRIPLE})
# The aarch64 binutils: objdump reads the library for the fused multiply-add
# test, nm its exports.
find_program(CMAKE_OBJDUMP NAMES ${VELKOR_CROSS_TRIPLE}-objdump llvm-objdump)
find_program(CMAKE_NM NAMES ${VELKOR_CROSS_TRIPLE}-nm llvm-nm)
find_program(CMAKE_AR NAMES llvm-ar ${VELKOR_CROSS_TRIPLE}-ar)
find_program(CMAKE_RANLIB NAMES llvm-ranlib ${VELKOR_CROSS_TRIPLE}-ranlib)
find_program(CMAKE_STRIP NAMES ${VELKOR_CROSS_TRIPLE}-strip llvm-strip)

set(CMAKE_FIND_ROOT_PATH ${VELKOR_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Packages may come from anywhere: the install test's consumer finds the
# freshly installed tree through CMAKE_PREFIX_PATH.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# clang's default -ffp-contract=on fuses a product and a sum within one
# statement into one rounding.  The library's own flags turn that off; these
# turn it off for every other program built here as well (the tests'
# references, the examples' checks, the demo, GoogleTest, the install
# test's consumers), so that each computes what its source says.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-fuse-ld=lld")

find_program(VELKOR_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static)
if(VELKOR_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VELKOR_QEMU_AARCH64} -L ${VELKOR_CROSS_SYSROOT})
endif()
