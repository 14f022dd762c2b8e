// The vector subsystem's per-target kernels, one line each (the format is in
// core/width_kernels.h).  Every build of a kernel gives the same bits; the
// kernels check nothing, their fronts do.  No include guard: the kernel
// headers include this list inside namespace velkor to declare the kernels,
// vector_dispatch.cpp to define their plain names.

// dst[i] *= val, i = 0 .. n-1, n >= 1, working from the top down; every
// element is one single-precision product whichever step covers it.
VELKOR_WIDTH_KERNEL(scaleKernel, Avx, tovarith_scale_kernels, void, (float val, float* dst, int32_t n), (val, dst, n))

// Clears the sign bit of v[0..n-1], n >= 1, any byte address.
VELKOR_WIDTH_KERNEL(absKernel, Avx, tovvec_kernels, void, (float* v, int32_t n), (v, n))

// v[i] = sqrt(v[i]) in place, n >= 1.  Each group of the walk (single, pair,
// group of four, block of eight) takes the estimate path when all its lanes
// are positive normal numbers, else the exact path.  Returns the OR of the
// sign masks of the groups that took the exact path: non-zero exactly when
// some element had its sign bit set.
VELKOR_WIDTH_KERNEL(sqrtKernel, Avx2, tovvec_kernels, int, (float* v, int32_t n), (v, n))

// clipBelow: v[i] = v[i] > level ? v[i] : level, else v[i] = v[i] < level ?
// v[i] : level; a NaN element or level gives level.
VELKOR_WIDTH_KERNEL(threshKernel, Avx, tovvec_kernels, void, (float* v, int32_t n, float level, bool clipBelow), (v, n, level, clipBelow))

// dst[i] = ln(src[i]), n >= 1, dst == src allowed.  From the top down, groups
// of four take the vector path; the leading n mod 4 elements take the
// scalar path (lnScalar).
VELKOR_WIDTH_KERNEL(lnKernel, Avx2, tovlnexp_kernels, void, (const float* src, float* dst, int32_t n), (src, dst, n))

// mag[i] = |src[i]|, phase[i] = arg src[i] for n >= 1 complex elements,
// both evaluated in double and rounded once; mag[i] is stored before
// phase[i] (so the phase wins where the two outputs share an address).
VELKOR_WIDTH_KERNEL(cartToPolarKernel, Avx2, tovcvrts_kernels, void, (const float* src, float* mag, float* phase, int32_t n), (src, mag, phase, n))

// dst[i] = (cos(phase[i]) * mag[i], sin(phase[i]) * mag[i]), evaluated in
// double and rounded once per part, n >= 1.
VELKOR_WIDTH_KERNEL(polarToCartKernel, Avx2, tovcvrts_kernels, void, (const float* mag, const float* phase, float* dst, int32_t n), (mag, phase, dst, n))
