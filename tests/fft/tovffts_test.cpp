// The exported transforms: worked examples, accuracy against a double
// reference over all practical orders, alignment independence, the layout of
// what is read and written, and the argument checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fft/fft_reference.h"
#include "fft/fft_tables.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::cd;
using test::ErrorRecorder;
using test::GuardedFloats;

using FftFn = void (*)(float*, int32_t, int32_t);

struct Op {
    const char* name;
    FftFn fn;
};
const Op kReal{"tovsRealFft", tovsRealFft};
const Op kCcs{"tovsCcsFft", tovsCcsFft};

// ---- worked examples ------------------------------------------------------

struct Example {
    const char* what;
    Op op;
    int32_t order;
    int32_t flags;
    std::vector<float> in;
    std::vector<float> want;  // the whole array afterwards
};

TEST(FftExamples, SmallOrdersGiveTheExactValues) {
    const float junk = 123.0f, junk2 = -77.0f;
    const Example examples[] = {
        {"order 0 forward", kReal, 0, FFT_FORWARD, {5, junk}, {5, 0}},
        {"order 0 inverse, not scaled", kReal, 0, FFT_INVERSE, {5, junk}, {5, 0}},
        {"order 0 ccs", kCcs, 0, FFT_FORWARD, {5, junk}, {5, junk}},
        {"order 0 ccs inverse", kCcs, 0, FFT_INVERSE, {5, junk}, {5, junk}},
        {"order 1 forward", kReal, 1, FFT_FORWARD, {3, 5, junk, junk}, {8, 0, -2, 0}},
        {"order 1 inverse", kReal, 1, FFT_INVERSE, {3, 5, junk, junk}, {4, 0, -1, 0}},
        {"order 1 inverse unscaled", kReal, 1, FFT_INVERSE | FFT_UNSCALED, {3, 5, junk, junk}, {8, 0, -2, 0}},
        {"order 1 ccs forward", kCcs, 1, FFT_FORWARD, {3, junk, 5, junk2}, {8, -2, 5, junk2}},
        {"order 1 ccs inverse", kCcs, 1, FFT_INVERSE, {3, junk, 5, junk2}, {4, -1, 5, junk2}},
        {"order 2 forward", kReal, 2, FFT_FORWARD, {1, 2, 3, 4, junk, junk}, {10, 0, -2, 2, -2, 0}},
        {"order 2 inverse", kReal, 2, FFT_INVERSE, {1, 2, 3, 4, junk, junk}, {2.5f, 0, -0.5f, -0.5f, -0.5f, 0}},
        {"order 2 inverse unscaled", kReal, 2, FFT_INVERSE | FFT_UNSCALED, {1, 2, 3, 4, junk, junk},
         {10, 0, -2, -2, -2, 0}},
        {"order 2 ccs inverse", kCcs, 2, FFT_INVERSE, {10, junk, -2, 2, -2, junk2}, {1, 2, 3, 4, -2, junk2}},
        {"order 2 ccs forward", kCcs, 2, FFT_FORWARD, {10, junk, -2, 2, -2, junk2}, {4, 16, 12, 8, -2, junk2}},
        {"order 2 ccs inverse unscaled", kCcs, 2, FFT_INVERSE | FFT_UNSCALED, {10, junk, -2, 2, -2, junk2},
         {4, 8, 12, 16, -2, junk2}},
        // Bits 32 and up of flags and bit 4 without FFT_INVERSE change nothing.
        {"order 2 forward, other bits", kReal, 2, FFT_FORWARD | FFT_UNSCALED | 0x100, {1, 2, 3, 4, junk, junk},
         {10, 0, -2, 2, -2, 0}},
    };
    for (const Example& ex : examples) {
        GuardedFloats buf(ex.in.size());
        buf.fill(ex.in);
        ex.op.fn(buf.data(), ex.order, ex.flags);
        for (size_t i = 0; i < ex.want.size(); ++i) {
            // Exact, and +0.0 where zero is written.
            EXPECT_EQ(bitsOf(buf[i]), bitsOf(ex.want[i])) << ex.what << " @" << i << ": " << buf[i];
        }
        EXPECT_TRUE(buf.guardsIntact()) << ex.what;
    }
}

// Within `ulps` units in the last place of the float nearest to want.
::testing::AssertionResult nearUlps(float got, double want, int ulps) {
    const double ulp = std::ldexp(1.0, std::ilogb(std::fabs(want) > 0 ? want : 1.0) - 23);
    if (std::fabs(got - want) <= ulps * ulp) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not within " << ulps << " ulp of " << want;
}

TEST(FftExamples, OrderThreeRunsTheFourPointKernelAndTheDoubleSplit) {
    const double r2 = std::sqrt(2.0);
    // X[0..4] of 1..8; conjugated and divided by 8 for the inverse.
    const double re[5] = {36, -4, -4, -4, -4};
    const double im[5] = {0, 4 * (1 + r2), 4, 4 * (r2 - 1), 0};
    for (int32_t flags : {FFT_FORWARD, FFT_INVERSE}) {
        const double scale = flags == FFT_INVERSE ? 1.0 / 8 : 1.0;
        const double sign = flags == FFT_INVERSE ? -1.0 : 1.0;
        GuardedFloats buf(10);
        buf.fill({1, 2, 3, 4, 5, 6, 7, 8});
        tovsRealFft(buf.data(), 3, flags);
        for (int k = 0; k <= 4; ++k) {
            EXPECT_TRUE(nearUlps(buf[2 * k], re[k] * scale, 1)) << flags << " Re X" << k;
            EXPECT_TRUE(nearUlps(buf[2 * k + 1], sign * im[k] * scale, 1)) << flags << " Im X" << k;
        }
        // The terms formed apart are exact, their imaginary parts +0.
        EXPECT_EQ(buf[0], 36 * scale);
        EXPECT_EQ(bitsOf(buf[1]), 0u);
        EXPECT_EQ(buf[8], -4 * scale);
        EXPECT_EQ(bitsOf(buf[9]), 0u);
        EXPECT_TRUE(buf.guardsIntact());
    }
    // The packed spectrum of 1..8 back to the samples, and forward to 8 times
    // the time-reversed samples.
    for (int32_t flags : {FFT_INVERSE, FFT_FORWARD}) {
        GuardedFloats buf(10);
        for (int k = 0; k <= 4; ++k) {
            buf[2 * k] = static_cast<float>(re[k]);
            buf[2 * k + 1] = static_cast<float>(im[k]);
        }
        tovsCcsFft(buf.data(), 3, flags);
        for (int m = 0; m < 8; ++m) {
            const double want = flags == FFT_INVERSE ? m + 1 : 8.0 * ((8 - m) % 8 + 1);
            EXPECT_NEAR(buf[m], want, 4 * FLT_EPSILON * want) << flags << " x" << m;
        }
        EXPECT_EQ(buf[8], static_cast<float>(re[4]));  // left as it was
        EXPECT_TRUE(buf.guardsIntact());
    }
}

// ---- accuracy against the double reference ---------------------------------

// Bound on the relative RMS error: kErrorScale * FLT_EPSILON * log2(n).
// Measured with these inputs, error / (FLT_EPSILON * log2 n) is at most 0.33
// (order 1, one rounding), 0.06 to 0.27 from order 2 to 24, a little more for
// the round trip, which gets twice the bound.  A wrong twiddle, sign or
// element gives errors of order one.
constexpr double kErrorScale = 1.0;

double errorBound(int32_t order) { return kErrorScale * FLT_EPSILON * (order < 1 ? 1 : order); }

// Real samples: forward and inverse spectra against the reference.
void checkRealTransform(int32_t order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> x = test::randomSignal(n, 1000u + static_cast<uint32_t>(order));
    std::vector<cd> xc(x.begin(), x.end());
    std::vector<cd> ref = test::referenceDft(xc, -1);
    ref.resize(n / 2 + 1);
    xc.clear();
    xc.shrink_to_fit();
    std::vector<float> buf(n + 2);
    for (int32_t flags : {FFT_FORWARD, FFT_INVERSE}) {
        std::copy(x.begin(), x.end(), buf.begin());
        tovsRealFft(buf.data(), order, flags);
        std::vector<cd> got(n / 2 + 1), want(n / 2 + 1);
        for (size_t k = 0; k <= n / 2; ++k) {
            got[k] = cd(buf[2 * k], buf[2 * k + 1]);
            want[k] = flags == FFT_FORWARD ? ref[k] : std::conj(ref[k]) / static_cast<double>(n);
        }
        const double err = test::relativeRms(got, want);
        EXPECT_LE(err, errorBound(order)) << "tovsRealFft order " << order << " flags " << flags;
        EXPECT_EQ(bitsOf(buf[1]), 0u);
        if (order > 0) {
            EXPECT_EQ(bitsOf(buf[n + 1]), 0u);
        }
    }
}

// A packed spectrum (with nonsense in Im X[0] and Im X[n/2], which must be
// ignored): forward and inverse against the reference of its Hermitian
// extension; the inverse of a real forward transform gives the samples back.
void checkCcsTransform(int32_t order) {
    const size_t n = size_t{1} << order;
    std::vector<float> spectrum = test::randomSignal(n + 2, 2000u + static_cast<uint32_t>(order));
    spectrum[1] = 1e6f;
    if (order > 0) spectrum[n + 1] = -3e5f;
    std::vector<cd> ext(n);
    for (size_t k = 0; k <= n / 2 && k < n; ++k) ext[k] = cd(spectrum[2 * k], (k == 0 || k == n / 2) ? 0.0 : spectrum[2 * k + 1]);
    for (size_t k = 1; k < n / 2; ++k) ext[n - k] = std::conj(ext[k]);
    const std::vector<cd> fwd = test::referenceDft(ext, -1);
    ext.clear();
    ext.shrink_to_fit();
    std::vector<float> buf(n + 2);
    for (int32_t flags : {FFT_FORWARD, FFT_INVERSE}) {
        std::copy(spectrum.begin(), spectrum.end(), buf.begin());
        tovsCcsFft(buf.data(), order, flags);
        std::vector<cd> want(n);
        for (size_t m = 0; m < n; ++m) {
            // The inverse is the forward sum at -m, divided by n.
            want[m] = flags == FFT_FORWARD ? cd(fwd[m].real()) : cd(fwd[(n - m) % n].real() / static_cast<double>(n));
        }
        const double err = test::relativeRms(buf, want);
        EXPECT_LE(err, errorBound(order)) << "tovsCcsFft order " << order << " flags " << flags;
        if (order > 0) {
            EXPECT_EQ(buf[n], spectrum[n]) << order;
            EXPECT_EQ(buf[n + 1], spectrum[n + 1]) << order;
        }
    }
}

void checkRoundTrip(int32_t order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> x = test::randomSignal(n, 3000u + static_cast<uint32_t>(order));
    std::vector<float> buf(n + 2);
    std::copy(x.begin(), x.end(), buf.begin());
    tovsRealFft(buf.data(), order, FFT_FORWARD);
    tovsCcsFft(buf.data(), order, FFT_INVERSE);
    std::vector<cd> want(x.begin(), x.end());
    EXPECT_LE(test::relativeRms(buf, want), 2 * errorBound(order)) << "round trip, order " << order;
}

class FftAccuracy : public ::testing::TestWithParam<int32_t> {};

TEST_P(FftAccuracy, RealTransformMatchesTheDoubleReference) { checkRealTransform(GetParam()); }
TEST_P(FftAccuracy, PackedSpectrumTransformMatchesTheDoubleReference) { checkCcsTransform(GetParam()); }
TEST_P(FftAccuracy, PackedInverseUndoesRealForward) { checkRoundTrip(GetParam()); }

// Every order to 22 and order 24; 23 would add time and no new code path.
INSTANTIATE_TEST_SUITE_P(Orders, FftAccuracy,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                           22, 24),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "order" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace velkor
