// The FFT kernels built once per target (see core/width_kernels.h), in the
// notation of fft/fft_core.h, which declares them from this list inside
// velkor::fft; fft_dispatch.cpp defines their plain names.  Every target's
// build gives the same bits.
//
// Every FFT kernel has an avx512 build: the joining stages evaluate in
// double and gain from eight double lanes; the radix-4 kernels and split
// steps keep their avx code there, which gains from the 32 vector registers
// of that target (fewer values spilled).
//
// z and work: see fft_core.h (complex values interleaved, real part first;
// the work buffer of N complex values from the aligned allocator).  scale:
// the inverse's factor 1/n, multiplied into every value the kernel writes
// last, or 0 for none.
//
// fftKernelForward / fftKernelInverse: the radix-4 kernels, N = 4 .. 16384
//   (a power of two), on z in bit-reversed order, result in natural order.
//   They run in place when z is aligned for the target's vectors, else their
//   intermediate split blocks live in work.
// permutedKernelForward / permutedKernelInverse: the same for N = 128 ..
//   16384 on z in natural order: the first pass performs the bit-reversal
//   permutation as it reads, into work (required), and the last stage writes
//   the result back to z.  Same numbers as bitReversePermute then the kernel.
// planarKernelForward / planarKernelInverse: the same for N = 128 .. 16384
//   with the input given planar: element m is (re[m], im[m]).  The result
//   goes to z as interleaved pairs; re and im are only read and must not
//   overlap work.
// smallRealForward: the forward real transform's complex part for N = 16 ..
//   kSmallRealMaxPoints as one call: bitReversePermute, the kernel and the
//   forward realSplitStep, the same numbers as those three calls.  (At these
//   sizes each call's own cost is a noticeable part of the transform.)
// radix2Combine: joins len/sub transformed sub-blocks of sub points each
//   (sub >= 16384) into one transform of len points with radix-2 stages in
//   double precision (len and sub powers of two, len <= N).  tw is the long
//   twiddle table of the whole transform of N points.  Two stages per pass,
//   each twiddle formed once per pass and used by every group of it right
//   away.
// realSplitStep: real transform: z holds the N-point transform of the packed
//   real sequence; turns z[1 .. N-1] into X[1 .. N-1] of the 2N-point real
//   transform.  table is the real split table of order log2 N + 1.  scale
//   (inverse only, N >= 8) is applied to the elements written, that is all
//   but z[N/2].
// ccsSplitStep: packed-spectrum transform: from X[1 .. N-1] in src, the
//   elements 1 .. N-1 of the complex sequence whose N-point transform gives
//   the real output.  src and dst may be the same array.  table is the CCS
//   split table.
// ccsSplitPlanar: ccsSplitStep for N >= 8 with its result written planar:
//   element m of the result, m = 1 .. N-1, goes to (re[m], im[m]).  re[0] and
//   im[0] are left alone; re and im must not overlap src.
VELKOR_WIDTH_KERNEL(fftKernelForward, Avx512, fft_kernels, void,
                    (float* z, int64_t N, const float* stageTwiddles, float* work, float scale),
                    (z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(fftKernelInverse, Avx512, fft_kernels, void,
                    (float* z, int64_t N, const float* stageTwiddles, float* work, float scale),
                    (z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(permutedKernelForward, Avx512, fft_kernels, void,
                    (float* z, int64_t N, const float* stageTwiddles, float* work, float scale),
                    (z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(permutedKernelInverse, Avx512, fft_kernels, void,
                    (float* z, int64_t N, const float* stageTwiddles, float* work, float scale),
                    (z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(planarKernelForward, Avx512, fft_kernels, void,
                    (const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles, float* work,
                     float scale),
                    (re, im, z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(planarKernelInverse, Avx512, fft_kernels, void,
                    (const float* re, const float* im, float* z, int64_t N, const float* stageTwiddles, float* work,
                     float scale),
                    (re, im, z, N, stageTwiddles, work, scale))
VELKOR_WIDTH_KERNEL(smallRealForward, Avx512, fft_kernels, void, (float* z, int64_t N, const FftTables& t),
                    (z, N, t))
VELKOR_WIDTH_KERNEL(radix2Combine, Avx512, fft_combine, void,
                    (float* z, int64_t len, int64_t sub, const float* tw, int64_t N, int32_t direction, float scale),
                    (z, len, sub, tw, N, direction, scale))
VELKOR_WIDTH_KERNEL(realSplitStep, Avx512, fft_split, void,
                    (float* z, int64_t N, int32_t direction, const float* table, float scale),
                    (z, N, direction, table, scale))
VELKOR_WIDTH_KERNEL(ccsSplitStep, Avx512, fft_split, void,
                    (const float* src, float* dst, int64_t N, int32_t direction, const float* table),
                    (src, dst, N, direction, table))
VELKOR_WIDTH_KERNEL(ccsSplitPlanar, Avx512, fft_split, void,
                    (const float* src, float* re, float* im, int64_t N, int32_t direction, const float* table),
                    (src, re, im, N, direction, table))
