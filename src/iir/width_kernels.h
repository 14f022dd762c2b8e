// The IIR kernels built once per target (see core/width_kernels.h): the
// table-driven single-precision cascades, real (one, two and any number of
// sections) and complex; vekiirl_kernels.h says what each computes.
VELKOR_WIDTH_KERNEL(cascade1TableSingleKernel, Avx, vekiirl_bq_kernels, void,
                    (const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps, float* outSamps,
                     int32_t numIters),
                    (tapSt, dlySt, inSamps, outSamps, numIters))
VELKOR_WIDTH_KERNEL(cascade2TableSingleKernel, Avx, vekiirl_bq_kernels, void,
                    (const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps, float* outSamps,
                     int32_t numIters),
                    (tapSt, dlySt, inSamps, outSamps, numIters))
VELKOR_WIDTH_KERNEL(cascadeAnyTableSingleKernel, Avx, vekiirl_bq_kernels, void,
                    (const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps, float* outSamps,
                     int32_t numIters),
                    (tapSt, dlySt, inSamps, outSamps, numIters))
VELKOR_WIDTH_KERNEL(complexCascadeTableSingleKernel, Avx, vekiirl_complex_bq_kernels, void,
                    (const IirTapState* tapSt, const IirDlyState* dlySt, const float* inSamps, float* outSamps,
                     int32_t numIters),
                    (tapSt, dlySt, inSamps, outSamps, numIters))
