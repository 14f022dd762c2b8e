// The FIR kernels built once per target (see core/width_kernels.h), in the
// notation of fir/tovfirl_kernels.h, which declares them from this list
// inside velkor::fir; fir_dispatch.cpp defines their plain names.  Every
// target's build gives the same bits.
//
// directPathGroups: the single-rate kernel's direct-path outputs
//   y[j] = sum_k taps[k] * x[j + N - 1 - k] for j < count, where count is a
//   multiple of 4: an even-k and an odd-k partial sum per output in float,
//   then E + O.
// multiRateBlock: the multi-rate kernel on the fine grid of U * D * numIters
//   steps: input q sits at step Pu + q U, an output is taken at every step
//   s = Pd + t D and is
//     y[t] = sum over j of taps[b + j U] * v(q - j),   q = floor((s - Pu) / U),
//                                                      b = s - Pu - q U,
//   summed in increasing j in double and rounded once to float.  Reads
//   D * numIters inputs and writes U * numIters outputs.  U = 1 (Pu = 0) is
//   the decimating kernel: y[t] = sum over k of taps[k] * v(Pd + t D - k).
//   The caller guarantees 1 <= U, 1 <= D, 0 <= Pu < U, 0 <= Pd < D.
VELKOR_WIDTH_KERNEL(directPathGroups, Avx, fir_direct_path, void,
                    (const float* taps, int32_t N, const float* x, float* y, int64_t count), (taps, N, x, y, count))
VELKOR_WIDTH_KERNEL(multiRateBlock, Avx, fir_multi_rate, void,
                    (const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D, int32_t Pd,
                     const float* x, float* y, int32_t numIters),
                    (taps, N, d, L, U, Pu, D, Pd, x, y, numIters))
