// The per-target kernels of a subsystem, from one list.
//
// A subsystem whose hot loops are built once per target keeps one list,
// src/<subsystem>/width_kernels.h, with one line per kernel:
//
//   VELKOR_WIDTH_KERNEL(name, Widest, file, ret, (parameters), (arguments))
//
// name      the kernel's plain name, which runs the build the load-time
//           choice picked; nameAt<W> is the build for target W;
// Widest    the widest target it has a build for (Avx, Avx2 or Avx512):
//           every kernel has sse2 and avx builds, and one for Widest where
//           that is wider (a kernel has either an avx2 or an avx512 build);
// file      the source file (without .cpp) that defines it, compiled once
//           per target up to the widest of its kernels (CMake reads the list);
// ret, (parameters), (arguments)   its signature, and the parameter names
//           again as the call passes them on.
//
// The list has no include guard: the subsystem's kernel header includes it
// with VELKOR_WIDTH_KERNEL defined as VELKOR_WIDTH_KERNEL_DECLARATION, which
// declares both names of every kernel, and its dispatch file with
// VELKOR_WIDTH_KERNEL_DISPATCHER, which defines every plain name:
//
//   #define VELKOR_WIDTH_KERNEL VELKOR_WIDTH_KERNEL_DECLARATION
//   #include "vector/width_kernels.h"
//   #undef VELKOR_WIDTH_KERNEL
//
// The file a kernel names defines the build of its target as an explicit
// specialization,
//
//   template <> ret nameAt<kBuildWidth>(parameters) { ... }
//
// so adding a kernel is its definition and its line in the list.
#pragma once

#include "core/dispatch.h"

#define VELKOR_WIDTH_KERNEL_DECLARATION(name, widest, file, ret, params, args) \
    ret name params;                                                      \
    template <::velkor::KernelWidth W>                                    \
    ret name##At params;

#define VELKOR_WIDTH_KERNEL_DISPATCHER(name, widest, file, ret, params, args)                  \
    ret name params {                                                                        \
        return ::velkor::onActiveWidth<::velkor::KernelWidth::widest>(                       \
            [&]<::velkor::KernelWidth W>() -> ret { return name##At<W> args; });            \
    }
