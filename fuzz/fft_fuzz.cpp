// The real and packed-spectrum transforms: random order up to 14, random data
// and alignment, every flag combination.  Each result is checked against a
// double-precision DFT within the tests' bound (FLT_EPSILON * log2 n relative
// RMS), the misaligned call against the aligned one bit for bit, the packed
// spectrum's zero imaginary parts, the floats the packed-spectrum transform
// must leave alone, and the round trip through both operations.
#include <cfloat>
#include <complex>

#include "fft/fft_reference.h"
#include "fuzz_support.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::Floats;
using test::cd;

namespace {

double bound(int order) { return FLT_EPSILON * (order < 1 ? 1 : order); }

// The full spectrum of a CCS layout (n/2 + 1 values, imaginary parts of the
// ends taken as zero), extended by symmetry.
std::vector<cd> fullSpectrum(const float* ccs, size_t n) {
    std::vector<cd> X(n);
    for (size_t k = 0; k <= n / 2; ++k) {
        const bool end = k == 0 || 2 * k == n;
        X[k] = cd(ccs[2 * k], end ? 0.0 : ccs[2 * k + 1]);
        if (k > 0 && k < n - k) X[n - k] = std::conj(X[k]);
    }
    return X;
}

double relativeRmsReal(const float* got, const std::vector<cd>& want) {
    std::vector<cd> g(want.size());
    for (size_t i = 0; i < want.size(); ++i) g[i] = cd(got[i], 0.0);
    return test::relativeRms(g, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int order = in.ConsumeIntegralInRange<int>(0, 14);
    const size_t misalign = in.ConsumeIntegralInRange<size_t>(0, 3);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const bool ccs = mode & 1, inverse = mode & 2, unscaled = mode & 4;
    const int32_t flags = (inverse ? FFT_INVERSE : FFT_FORWARD) | (inverse && unscaled ? FFT_UNSCALED : 0);
    const size_t n = size_t{1} << order;
    const size_t floats = order == 0 ? 2 : n + 2;
    std::vector<float> x(floats);
    for (float& v : x) v = fuzz::unitValue(in);
    const double scale = inverse && !unscaled ? 1.0 / static_cast<double>(n) : 1.0;
    const int sign = inverse ? +1 : -1;

    fuzz::Recorder rec;
    Floats aligned(floats, 0), shifted(floats, misalign);
    aligned.assign(x);
    shifted.assign(x);
    void (*op)(float*, int32_t, int32_t) = ccs ? tovsCcsFft : tovsRealFft;
    op(aligned.data(), order, flags);
    op(shifted.data(), order, flags);
    FUZZ_CHECK(rec.empty(), "a valid transform reported (order %d flags %d)", order, flags);
    FUZZ_CHECK(fuzz::sameBits(aligned.data(), shifted.data(), floats), "misalignment %zu changed the result",
               misalign);

    if (!ccs) {
        std::vector<cd> xc(n);
        for (size_t i = 0; i < n; ++i) xc[i] = cd(x[i], 0.0);
        std::vector<cd> want = test::referenceDft(xc, sign);
        want.resize(n / 2 + 1);
        for (cd& v : want) v *= scale;
        std::vector<cd> got(n / 2 + 1);
        for (size_t k = 0; k <= n / 2; ++k) got[k] = cd(aligned[2 * k], aligned[2 * k + 1]);
        const double err = test::relativeRms(got, want);
        FUZZ_CHECK(err <= bound(order), "tovsRealFft order %d flags %d: relative RMS error %g > %g", order, flags,
                   err, bound(order));
        FUZZ_CHECK(fuzz::bitsOf(aligned[1]) == 0 && fuzz::bitsOf(aligned[order == 0 ? 1 : n + 1]) == 0,
                   "imaginary parts of X[0] / X[n/2] not +0.0");
        // The forward spectrum goes back through the packed-spectrum inverse.
        if (!inverse) {
            Floats back(n + 1, (misalign + 1) % 4);
            std::memcpy(back.data(), aligned.data(), (n + 1) * 4);
            const float kept = back[n];
            tovsCcsFft(back.data(), order, FFT_INVERSE);
            FUZZ_CHECK(rec.empty(), "round trip reported");
            if (order > 0) FUZZ_CHECK(fuzz::bitsOf(back[n]) == fuzz::bitsOf(kept), "float n written");
            const double rt = relativeRmsReal(back.data(), xc);
            FUZZ_CHECK(rt <= 2 * bound(order), "round trip order %d: relative RMS error %g", order, rt);
        }
    } else {
        if (order == 0) {
            // Reads and writes nothing.
            FUZZ_CHECK(fuzz::sameBits(aligned.data(), x.data(), floats), "order 0 packed transform wrote");
            return 0;
        }
        std::vector<cd> want = test::referenceDft(fullSpectrum(x.data(), n), sign);
        for (cd& v : want) v *= scale;
        const double err = relativeRmsReal(aligned.data(), want);
        FUZZ_CHECK(err <= bound(order), "tovsCcsFft order %d flags %d: relative RMS error %g > %g", order, flags, err,
                   bound(order));
        FUZZ_CHECK(fuzz::sameBits(aligned.data() + n, x.data() + n, 2), "floats n, n+1 written");
    }
    return 0;
}
