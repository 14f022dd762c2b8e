/*
 * Tests the conversions between interleaved (re, im) pairs and separate magnitude and phase
 * arrays, in both directions. The helpers toPolar and toCartesian allocate the outputs and make
 * the library call; results are then held either to exact bits or to a double-precision reference
 * within kBudget ulp. Further tests require that an element's bits do not depend on its place,
 * that overlapping outputs end in a fixed state, and that bad arguments are reported in order with
 * the outputs left alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "vector/vector_checks.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::GuardedFloats;
using test::ulpError;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Pi rounded to float, about 3.14159274 and so slightly above the true value. It is the exact
// phase expected for a negative re with a zero im.
constexpr uint32_t kPiBits = 0x40490FDBu;

// Both conversions must be within 1 ulp of the double result rounded once.
constexpr double kBudget = 1.0;

// Computed in double because squares of floats can leave the float range: 2e38 squared is 4e76 and
// 1e-30 squared is 1e-60, yet both magnitudes fit in a float.
double refMag(float re, float im) { return std::hypot(static_cast<double>(re), static_cast<double>(im)); }
double refPhase(float re, float im) { return std::atan2(static_cast<double>(im), static_cast<double>(re)); }

// Entry i of both vectors belongs to pair i of the interleaved input, and the two have the same
// length.
struct Polar {
    std::vector<float> mag, phase;
};
// The element count is half the input size, so a trailing unpaired float would be ignored. Callers
// pass at least one pair, since a count of 0 is an argument error to the library.
Polar toPolar(const std::vector<float>& interleaved) {
    const int32_t n = static_cast<int32_t>(interleaved.size() / 2);
    Polar out{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    tovcbCartToPolar(interleaved.data(), out.mag.data(), out.phase.data(), n);
    return out;
}
// The count comes from mag alone, so phase must have at least as many entries.
std::vector<float> toCartesian(const std::vector<float>& mag, const std::vector<float>& phase) {
    std::vector<float> out(mag.size() * 2);
    tovcbPolarToCart(mag.data(), phase.data(), out.data(), static_cast<int32_t>(mag.size()));
    return out;
}

// A spread of values: random sign, exponent over the whole float range
// (subnormals included) and fraction.
float anyFiniteFloat(std::mt19937& gen) {
    // The upper bound is the pattern of the largest finite float; the next one, 0x7F800000, is
    // infinity. Drawing patterns rather than values spreads the results over the exponents, and
    // the sign bit comes from a separate draw, so neither infinity nor NaN can appear.
    std::uniform_int_distribution<uint32_t> bits(0u, 0x7F7FFFFFu);
    uint32_t b = bits(gen) | (gen() & 0x80000000u);
    return floatOf(b);
}

// ---- Cartesian to polar ---------------------------------------------------

TEST(CartToPolar, WorkedCasesAtEveryPositionOfAVector) {
    // mag and phase: exact bits where the case fixes them (nanBits: any NaN).
    constexpr uint32_t kAnyNaN = 0xFFFFFFFFu, kNear = 0xFFFFFFFEu;  // kNear: within budget of the reference
    // The two markers are themselves NaN patterns, so they cannot be mistaken for an expected
    // number or infinity. Several rows deliberately differ from atan2 and so give exact bits: (-2,
    // -0) expects +pi where atan2 gives -pi, and a zero re with a zero im expects phase 0 whatever
    // the signs. A NaN im next to an ordinary re counts as zero, so (-5, NaN) gives 5 and pi,
    // while (NaN, 1) gives NaN twice.
    struct Case {
        float re, im;
        uint32_t mag, phase;
    } cases[] = {
        {3.0f, 4.0f, 0x40A00000u, kNear},
        {-2.0f, 0.0f, 0x40000000u, kPiBits},
        {-2.0f, -0.0f, 0x40000000u, kPiBits},
        {0.0f, 0.0f, 0u, 0u},
        {-0.0f, 0.0f, 0u, 0u},
        {-0.0f, -0.0f, 0u, 0u},
        {kNaN, 0.0f, 0u, 0u},
        {kNaN, kNaN, 0u, 0u},
        {5.0f, kNaN, 0x40A00000u, 0u},
        {-5.0f, kNaN, 0x40A00000u, kPiBits},
        {7.25f, -0.0f, 0x40E80000u, 0u},
        {0x1p-149f, 0.0f, 0x00000001u, 0u},  // re bit for bit
        {-kInf, 0.0f, 0x7F800000u, kPiBits},
        {0.0f, -1.0f, 0x3F800000u, kNear},
        {-0.0f, 1.0f, 0x3F800000u, kNear},
        {2e38f, 2e38f, kNear, kNear},
        {1e-30f, 1e-30f, kNear, kNear},
        {-3e38f, 1e-45f, kNear, kNear},
        {1e-45f, -1e-45f, kNear, kNear},
        {-1.0f, 1.0f, kNear, kNear},
        {kNaN, 1.0f, kAnyNaN, kAnyNaN},
        {1.0f, kInf, 0x7F800000u, kNear},
        {kInf, -2.0f, 0x7F800000u, kNear},
        {-kInf, -kInf, 0x7F800000u, kNear},
    };
    for (const Case& c : cases) {
        // Each case is tried in all seven places among ordinary pairs, from (1, -0.5) to (7,
        // -3.5), so it is met at the start, in the middle and in the last elements of a vector.
        for (int at = 0; at < 7; ++at) {
            std::vector<float> in(14);
            for (int i = 0; i < 7; ++i) in[2 * i] = 1.0f + static_cast<float>(i), in[2 * i + 1] = -0.5f * static_cast<float>(i + 1);
            in[2 * at] = c.re;
            in[2 * at + 1] = c.im;
            ErrorRecorder rec;
            Polar out = toPolar(in);
            // Infinities, NaNs and zeros are valid data here and must not raise a report.
            EXPECT_TRUE(rec.empty());
            const float mag = out.mag[static_cast<size_t>(at)], phase = out.phase[static_cast<size_t>(at)];
            std::ostringstream whereText;
            whereText << "(" << c.re << ", " << c.im << ") @" << at;
            const std::string where = whereText.str();
            // The markers are tested before the bit comparison, which would otherwise take them as
            // literal results. NaN is checked with isnan because the table leaves its payload
            // open.
            if (c.mag == kAnyNaN) EXPECT_TRUE(std::isnan(mag)) << where;
            else if (c.mag == kNear) EXPECT_LE(ulpError(mag, refMag(c.re, c.im)), kBudget) << where << ": " << mag;
            else EXPECT_EQ(bitsOf(mag), c.mag) << where;
            if (c.phase == kAnyNaN) EXPECT_TRUE(std::isnan(phase)) << where;
            else if (c.phase == kNear) EXPECT_LE(ulpError(phase, refPhase(c.re, c.im)), kBudget) << where << ": " << phase;
            else EXPECT_EQ(bitsOf(phase), c.phase) << where;
            // The ordinary pairs must stay accurate too, which catches a special value that
            // disturbs elements converted along with it.
            for (int i = 0; i < 7; ++i) {
                if (i == at) continue;
                EXPECT_LE(ulpError(out.mag[static_cast<size_t>(i)], refMag(in[2 * i], in[2 * i + 1])), kBudget) << where;
                EXPECT_LE(ulpError(out.phase[static_cast<size_t>(i)], refPhase(in[2 * i], in[2 * i + 1])), kBudget) << where;
            }
        }
    }
}

TEST(CartToPolar, SpotValues) {
    // Spot checks against values worked out by hand.
    Polar out = toPolar({3.0f, 4.0f, 0.0f, -1.0f, 2e38f, 2e38f, 1e-30f, 1e-30f});
    EXPECT_NEAR(out.phase[0], 0.9272952f, 1e-7f);
    EXPECT_FLOAT_EQ(out.phase[1], -1.5707964f);
    // Dividing by the expected value first turns the tolerance into a relative one. For the 1e-30
    // pair an absolute tolerance of 1e-6 would accept even zero.
    EXPECT_NEAR(out.mag[2] / 2.828427e38f, 1.0f, 1e-6f);
    EXPECT_NEAR(out.mag[3] / 1.4142136e-30f, 1.0f, 1e-6f);
}

TEST(CartToPolar, EachElementGivesTheSameBitsWhereverItStands) {
    // An element's result depends on its value only, not on its neighbours,
    // its index or the buffer's alignment.
    std::mt19937 gen(23);
    std::vector<float> in(2 * 37);
    for (float& x : in) x = anyFiniteFloat(gen);
    // Index 10 is the re of element 5, and index 23 below is the im of element 11.
    in[10] = kNaN;   // a neighbour that is done by itself
    in[23] = 0.0f;
    Polar whole = toPolar(in);
    for (size_t i = 0; i < 37; ++i) {
        // A call with a single pair has no neighbours, so its bits serve as the reference. The
        // comparison is by bits, so a NaN result must also carry the same pattern in both calls.
        Polar one = toPolar({in[2 * i], in[2 * i + 1]});
        ASSERT_EQ(bitsOf(one.mag[0]), bitsOf(whole.mag[i])) << i;
        ASSERT_EQ(bitsOf(one.phase[0]), bitsOf(whole.phase[i])) << i;
    }
}

TEST(CartToPolar, MagnitudeIsStoredBeforePhase) {
    // Outputs sharing addresses end as if element i wrote mag[i], then
    // phase[i], in index order.
    std::mt19937 gen(24);
    const int32_t n = 11;
    std::vector<float> in(2 * n);
    for (float& x : in) x = anyFiniteFloat(gen);
    Polar separate = toPolar(in);
    // The buffer holds 33 floats with mag at 11 to 21, so the shifts from -3 to 5 keep phase
    // inside it, between 8 and 26. Small positive shifts catch results stored in groups: at shift
    // 1, storing four magnitudes and then four phases would leave phase[0] in mag[1], where the
    // later mag[1] belongs.
    for (int32_t shift : {0, 1, 2, 3, 5, -1, -3}) {
        std::vector<float> buf(3 * n, 0.0f);
        float* mag = buf.data() + n;
        float* phase = mag + shift;
        tovcbCartToPolar(in.data(), mag, phase, n);
        std::vector<float> want(3 * n, 0.0f);
        // Replays the stores one element at a time. At shift 0 every slot ends with the phase; at
        // shift 1 each phase but the last is overwritten by the next magnitude; at shift -1 each
        // magnitude but the last is overwritten by the next phase. Slots that nothing writes stay
        // 0, so stray stores show as well.
        for (int32_t i = 0; i < n; ++i) {
            want[static_cast<size_t>(n + i)] = separate.mag[static_cast<size_t>(i)];
            want[static_cast<size_t>(n + shift + i)] = separate.phase[static_cast<size_t>(i)];
        }
        for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(bitsOf(buf[i]), bitsOf(want[i])) << "shift " << shift << " @" << i;
    }
}

// ---- polar to Cartesian ---------------------------------------------------

double refRe(float m, float x) { return std::cos(static_cast<double>(x)) * static_cast<double>(m); }
// The angle is taken at the exact value of the float, not at the rounder number it may stand for,
// so a phase just above pi/2 has a small negative cosine and not zero.
double refIm(float m, float x) { return std::sin(static_cast<double>(x)) * static_cast<double>(m); }

TEST(PolarToCart, WorkedCasesAtEveryPositionOfAVector) {
    constexpr uint32_t kAnyNaN = 0xFFFFFFFFu, kNear = 0xFFFFFFFEu;
    const float halfPi = 1.57079637f;  // the float nearest to pi/2, just above it
    // Exact bits stand where rounding leaves one answer: at the float next to pi/2 the sine rounds
    // to 1, so im is exactly 2, while re is tiny and only held near the reference. A phase of -0
    // must give an im of -0. The large phases, up to 3e30, still have to meet the budget, so the
    // reduction to one turn may not lose accuracy.
    struct Case {
        float mag, phase;
        uint32_t re, im;
    } cases[] = {
        {2.0f, 0.0f, 0x40000000u, 0u},
        {2.0f, -0.0f, 0x40000000u, 0x80000000u},
        {2.0f, halfPi, kNear, 0x40000000u},
        {2.0f, -halfPi, kNear, 0xC0000000u},
        {1.0f, floatOf(kPiBits), 0xBF800000u, kNear},
        {0.0f, 1.0f, 0u, 0u},
        {3.0f, kNaN, kAnyNaN, kAnyNaN},
        {3.0f, kInf, kAnyNaN, kAnyNaN},
        {3.0f, -kInf, kAnyNaN, kAnyNaN},
        {kNaN, 1.0f, kAnyNaN, kAnyNaN},
        {kInf, 0.5f, 0x7F800000u, 0x7F800000u},
        {1.5f, 65536.0f, kNear, kNear},
        {1.5f, 65536.0078f, kNear, kNear},
        {1.5f, -1e6f, kNear, kNear},
        {1.5f, 3e30f, kNear, kNear},
        {3e38f, 0.7853982f, kNear, kNear},
        {1e-40f, 2.5f, kNear, kNear},
    };
    for (const Case& c : cases) {
        for (int at = 0; at < 6; ++at) {
            std::vector<float> mag(6), phase(6);
            // The neighbours take phases from -2 to 1.5 in steps of 0.7 and magnitudes from 0.5 to
            // 5.5, all ordinary values.
            for (int i = 0; i < 6; ++i) mag[static_cast<size_t>(i)] = 0.5f + static_cast<float>(i), phase[static_cast<size_t>(i)] = -2.0f + 0.7f * static_cast<float>(i);
            mag[static_cast<size_t>(at)] = c.mag;
            phase[static_cast<size_t>(at)] = c.phase;
            ErrorRecorder rec;
            std::vector<float> out = toCartesian(mag, phase);
            EXPECT_TRUE(rec.empty());
            std::ostringstream whereText;
            whereText << "(" << c.mag << ", " << c.phase << ") @" << at;
            const std::string where = whereText.str();
            const float re = out[2 * static_cast<size_t>(at)], im = out[2 * static_cast<size_t>(at) + 1];
            if (c.re == kAnyNaN) EXPECT_TRUE(std::isnan(re)) << where;
            else if (c.re == kNear) EXPECT_LE(ulpError(re, refRe(c.mag, c.phase)), kBudget) << where << ": " << re;
            else EXPECT_EQ(bitsOf(re), c.re) << where;
            if (c.im == kAnyNaN) EXPECT_TRUE(std::isnan(im)) << where;
            else if (c.im == kNear) EXPECT_LE(ulpError(im, refIm(c.mag, c.phase)), kBudget) << where << ": " << im;
            else EXPECT_EQ(bitsOf(im), c.im) << where;
            // A huge or NaN phase in one place must leave the other five results within the
            // budget.
            for (int i = 0; i < 6; ++i) {
                if (i == at) continue;
                EXPECT_LE(ulpError(out[2 * static_cast<size_t>(i)], refRe(mag[static_cast<size_t>(i)], phase[static_cast<size_t>(i)])), kBudget) << where;
                EXPECT_LE(ulpError(out[2 * static_cast<size_t>(i) + 1], refIm(mag[static_cast<size_t>(i)], phase[static_cast<size_t>(i)])), kBudget) << where;
            }
        }
    }
    // The float just above pi/2: cos is about -4.371139e-8.
    std::vector<float> out = toCartesian({2.0f}, {halfPi});
    // The expected value is near zero, so the ratio is tested and not the difference. Taking the
    // phase as exactly pi/2 would give a ratio of 0, and a wrong sign a ratio of -1; both fail.
    EXPECT_NEAR(out[0] / -8.742278e-8f, 1.0f, 1e-6f);
}

TEST(PolarToCart, EachElementGivesTheSameBitsWhereverItStands) {
    std::mt19937 gen(32);
    // The range covers a little over three turns, so the phases fall in every quadrant with both
    // signs, while the magnitudes run over the whole finite range.
    std::uniform_real_distribution<float> phases(-10.0f, 10.0f);
    std::vector<float> mag(37), phase(37);
    for (size_t i = 0; i < 37; ++i) mag[i] = anyFiniteFloat(gen), phase[i] = phases(gen);
    phase[5] = 1e20f;  // a neighbour that is done by itself
    phase[30] = kNaN;
    std::vector<float> whole = toCartesian(mag, phase);
    for (size_t i = 0; i < 37; ++i) {
        std::vector<float> one = toCartesian({mag[i]}, {phase[i]});
        ASSERT_EQ(bitsOf(one[0]), bitsOf(whole[2 * i])) << i;
        ASSERT_EQ(bitsOf(one[1]), bitsOf(whole[2 * i + 1])) << i;
    }
}

// ---- checks ---------------------------------------------------------------

TEST(ConversionChecks, InOrderAndNothingWritten) {
    // Where a pointer is null, the later ones in the row are null too, so the expected context
    // shows which check comes first. The order is length, then the pointers as they stand in the
    // argument list. Rows with a negative length pass real buffers, where a store would be seen.
    struct Case {
        bool toPolar;
        int32_t length;
        bool null1, null2, null3;  // the three pointers in argument order
        const char* context;
    } cases[] = {
        {true, 0, true, true, true, "length<=0"},     {true, -2, false, false, false, "length<=0"},
        {true, INT_MIN, false, false, false, "length<=0"}, {true, 3, true, true, true, "src==0"},
        {true, 3, false, true, true, "mag==0"},       {true, 3, false, false, true, "phase==0"},
        {false, 0, true, true, true, "length<=0"},    {false, INT_MIN, false, false, false, "length<=0"},
        {false, 3, true, true, true, "mag==0"},       {false, 3, false, true, true, "phase==0"},
        {false, 3, false, false, true, "dst==0"},
    };
    for (const Case& c : cases) {
        // Six floats hold the three interleaved pairs of the longest case, and are more than
        // enough for three magnitudes or phases.
        GuardedFloats a(6), b(6), d(6);
        a.fill({1, 2, 3, 4, 5, 6});
        b.fillMarker();
        d.fillMarker();
        ErrorRecorder rec;
        const char* name = c.toPolar ? "tovcbCartToPolar" : "tovcbPolarToCart";
        if (c.toPolar) {
            tovcbCartToPolar(c.null1 ? nullptr : a.data(), c.null2 ? nullptr : b.data(), c.null3 ? nullptr : d.data(),
                             c.length);
        } else {
            // Towards Cartesian, d changes from an output to the phase input, so its markers are
            // replaced by data and b alone receives results.
            d.fill({1, 2, 3, 4, 5, 6});
            tovcbPolarToCart(c.null1 ? nullptr : a.data(), c.null2 ? nullptr : d.data(), c.null3 ? nullptr : b.data(),
                             c.length);
        }
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, name, c.context, "tovcvrts")) << name << " " << c.context;
        for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(b.untouched(i)) << name << " " << c.context;
        // d carries markers just in the polar direction, so only there can it be asked whether it
        // was untouched.
        if (c.toPolar) {
            for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(d.untouched(i)) << name << " " << c.context;
        }
        EXPECT_TRUE(b.guardsIntact() && d.guardsIntact());
    }
}

}  // namespace
}  // namespace velkor
