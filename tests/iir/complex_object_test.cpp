// The complex-data filter object: worked examples, agreement with the
// real-data object run on each part alone, the double reference, block
// splits and in-place filtering.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iir/complex_reference.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;

// An initialised object, freed at the end of the scope.
class Object {
  public:
    // size counts sections when biquad is set and is the filter order otherwise, so tapVals must
    // hold 6 * size or 2 * size + 2 floats.
    Object(bool complexData, bool biquad, const std::vector<float>& tapVals, int32_t size) : s_{} {
        ErrorRecorder rec;
        if (complexData) (biquad ? tovcsIirInitBq : tovcsIirInit)(0, tapVals.data(), size, &s_);
        else (biquad ? tovsIirInitBq : tovsIirInit)(0, tapVals.data(), size, &s_);
        // A constructor can't use the fatal ASSERT form, which returns from the function, so a
        // failed set-up is recorded here and the test runs on.
        EXPECT_TRUE(rec.empty());
        complex_ = complexData;
    }
    ~Object() { tovIirFree(&s_); }
    // A copy would hold the same state record, and both destructors would then free it.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    IirState* state() { return &s_; }

    // Filters `in` in blocks of `lengths` samples (complex or real).
    std::vector<float> run(const std::vector<float>& in, const std::vector<int32_t>& lengths, bool inPlace = false) {
        // The fill value shows up in the comparison if a kernel leaves an output sample unwritten.
        std::vector<float> out(in.size(), -9.0f);
        std::vector<float> buf = in;
        size_t at = 0;
        for (int32_t len : lengths) {
            float* dst = inPlace ? buf.data() + at : out.data() + at;
            (complex_ ? tovcsbIir : tovsbIir)(&s_, buf.data() + at, dst, len);
            // A complex sample is two floats: with lengths {3, 1} the second block starts at float
            // 6 for complex data and at float 3 for real data.
            at += (complex_ ? 2 : 1) * static_cast<size_t>(len);
        }
        return inPlace ? buf : out;
    }

  private:
    IirState s_;
    bool complex_ = false;
};

size_t samplesIn(const std::vector<int32_t>& lengths) {
    size_t n = 0;
    for (int32_t len : lengths) n += static_cast<size_t>(len);
    return n;
}

// The filter is y[n] = x[n] + 0.5 y[n-1] on each part, so the impulse 1 + 2i gives 1, 0.5, 0.25,
// 0.125 in the real parts and twice that in the imaginary ones. These values are exact in float,
// which allows plain equality.
TEST(ComplexIirObject, FirstOrderImpulseResponseIsTheSameInEverySplit) {
    const std::vector<float> tapVals = {1, 0, 1, -0.5f};
    const std::vector<float> in = {1, 2, 0, 0, 0, 0, 0, 0};
    const std::vector<float> want = {1, 2, 0.5f, 1, 0.25f, 0.5f, 0.125f, 0.25f};
    for (const std::vector<int32_t>& lengths : std::vector<std::vector<int32_t>>{{4}, {1, 1, 1, 1}, {1, 3}, {3, 1}, {2, 2}}) {
        Object f(true, false, tapVals, 1);
        EXPECT_EQ(f.run(in, lengths), want) << lengths.size() << " blocks";
    }
}

// Each part receives an impulse of 1: y0 = 1 / 2, y1 = (2 - 0.5 * 0.5) / 2 = 0.875 and y2 = (1 -
// 0.5 * 0.875 - 0.25 * 0.5) / 2 = 0.21875.
TEST(ComplexIirObject, BiquadExampleGivesItsOutputsAndDelayEntries) {
    const std::vector<float> tapVals = {1, 2, 1, 2, 0.5f, 0.25f};
    for (const std::vector<int32_t>& lengths : std::vector<std::vector<int32_t>>{{3}, {1, 2}, {2, 1}}) {
        Object f(true, true, tapVals, 1);
        EXPECT_EQ(f.run({1, 1, 0, 0, 0, 0}, lengths),
                  (std::vector<float>{0.5f, 0.5f, 0.875f, 0.875f, 0.21875f, 0.21875f}));
        // The line holds the newest state and then the one before it, real part first. With a1' =
        // 0.25 and a2' = 0.125 the state runs 0.5, then -0.25 * 0.5 = -0.125, then 0.25 * 0.125 -
        // 0.125 * 0.5 = -0.03125.
        const float* d = f.state()->dlyState.dlyl;
        EXPECT_EQ(std::vector<float>(d, d + 4), (std::vector<float>{-0.03125f, -0.03125f, -0.125f, -0.125f}));
    }
}

struct FilterCase {
    bool biquad;
    int32_t size;
};

std::vector<FilterCase> filterCases() {
    std::vector<FilterCase> v;
    for (int32_t order = 0; order <= 8; ++order) v.push_back({false, order});
    for (int32_t q : {1, 2, 3, 5}) v.push_back({true, q});
    return v;
}

std::string describe(const FilterCase& c) {
    return (c.biquad ? "sections " : "order ") + std::to_string(c.size);
}

// The seed depends on the case alone, so repeated calls for one case give the same filter.
std::vector<float> coefficients(const FilterCase& c) {
    return c.biquad ? test::randomBiquadFilter(c.size, 300 + c.size) : test::randomArbitraryFilter(c.size, 200 + c.size);
}

const std::vector<std::vector<int32_t>>& blockSplits() {
    // The last three splits add up to 41 samples, the length of the single block before them, so
    // they cover the same total with boundaries in different places.
    static const std::vector<std::vector<int32_t>> s = {{1}, {8}, {9}, {40}, {41}, {3, 4, 5, 29}, {2, 2, 1, 36}, {1, 1, 39}};
    return s;
}

TEST(ComplexIirObject, EqualsTheRealObjectOnEachPartAlone) {
    for (const FilterCase& c : filterCases()) {
        const std::vector<float> tapVals = coefficients(c);
        for (const std::vector<int32_t>& lengths : blockSplits()) {
            const size_t n = samplesIn(lengths);
            const std::vector<float> in = test::randomSignal(2 * n, 17 + static_cast<uint32_t>(n));
            Object cx(true, c.biquad, tapVals, c.size);
            const std::vector<float> got = cx.run(in, lengths);
            std::vector<float> want(2 * n);
            for (size_t part = 0; part < 2; ++part) {
                std::vector<float> x(n);
                for (size_t i = 0; i < n; ++i) x[i] = in[2 * i + part];
                // A fresh object for each part starts from rest, and passing the same block
                // lengths puts the boundaries where the complex run has them.
                Object re(false, c.biquad, tapVals, c.size);
                const std::vector<float> y = re.run(x, lengths);
                for (size_t i = 0; i < n; ++i) want[2 * i + part] = y[i];
            }
            // Orders 0 to 2 run on the same double-step recurrences for both kinds
            // of data and agree bit for bit; elsewhere the kernels' single-
            // precision steps differ and agree to float rounding.
            if (!c.biquad && c.size <= 2) {
                // Comparing bits also tells +0 from -0, which plain equality would not.
                for (size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << describe(c) << " @" << i;
            } else {
                std::vector<double> wantD(want.begin(), want.end());
                EXPECT_LT(test::relativeError(got, wantD), 2e-5) << describe(c) << ", " << lengths.size() << " blocks";
            }
        }
    }
}

TEST(ComplexIirObject, FollowsTheDoubleReference) {
    for (const FilterCase& c : filterCases()) {
        const std::vector<float> tapVals = coefficients(c);
        for (const std::vector<int32_t>& lengths : blockSplits()) {
            const std::vector<float> in = test::randomSignal(2 * samplesIn(lengths), 5);
            Object f(true, c.biquad, tapVals, c.size);
            // The reference takes the signal in one pass and the split affects only the object, so
            // a delay entry lost at a block boundary shows up as an error.
            const std::vector<double> want = c.biquad ? test::referenceCascade(tapVals, c.size, in)
                                                      : test::referenceArbitrary(tapVals, c.size, in);
            EXPECT_LT(test::relativeError(f.run(in, lengths), want), 2e-5) << describe(c);
        }
    }
}

TEST(ComplexIirObject, InPlaceGivesTheSameBits) {
    for (const FilterCase& c : filterCases()) {
        const std::vector<float> tapVals = coefficients(c);
        for (const std::vector<int32_t>& lengths : blockSplits()) {
            const std::vector<float> in = test::randomSignal(2 * samplesIn(lengths), 6);
            // Two objects are needed because a run advances the delay line: a second run on the
            // same object would not start from rest.
            Object apart(true, c.biquad, tapVals, c.size);
            Object inPlace(true, c.biquad, tapVals, c.size);
            const std::vector<float> a = apart.run(in, lengths);
            const std::vector<float> b = inPlace.run(in, lengths, true);
            for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(bitsOf(a[i]), bitsOf(b[i])) << describe(c) << " @" << i;
        }
    }
}

TEST(ComplexIirObject, RealInputMatchesTheRealObjectWithZeroImaginaryParts) {
    for (const FilterCase& c : filterCases()) {
        const std::vector<float> tapVals = coefficients(c);
        const std::vector<float> x = test::randomSignal(23, 8);
        std::vector<float> in(2 * x.size(), 0.0f);
        for (size_t i = 0; i < x.size(); ++i) in[2 * i] = x[i];
        Object cx(true, c.biquad, tapVals, c.size);
        Object re(false, c.biquad, tapVals, c.size);
        const std::vector<float> got = cx.run(in, {23});
        const std::vector<float> y = re.run(x, {23});
        std::vector<double> wantRe(y.begin(), y.end());
        std::vector<float> gotRe(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            gotRe[i] = got[2 * i];
            // Float equality accepts -0 as zero, so this fails only if something leaks from the
            // real parts into the imaginary ones.
            ASSERT_EQ(got[2 * i + 1], 0.0f) << describe(c) << " @" << i;
        }
        EXPECT_LT(test::relativeError(gotRe, wantRe), 2e-5) << describe(c);
    }
}

}  // namespace
}  // namespace velkor
