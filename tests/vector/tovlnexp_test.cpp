#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <climits>
#include <numbers>
#include <cmath>
#include <random>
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
using test::ShiftedFloats;
using test::ulpError;

// The budgets of the two paths; ulp_budget_test.cpp says where they come from.
constexpr double kVectorBudget = 7.0;
constexpr double kScalarBudget = 1.0;

constexpr uint32_t kMinusInf = 0xFF800000u;
constexpr uint32_t kDefaultNaN = 0xFFC00000u;

// The vector path's arithmetic step by step, for a positive normal x, evaluated here with
// this processor's own reciprocal estimate (which differs between processors).
float vectorPathLn(float x) {
    const uint32_t b = bitsOf(x);
    const uint32_t m = b & 0x7FFFFFu;
    const int32_t e = static_cast<int32_t>(b >> 23);
    const bool upper = m >= 0x3504F2u;
    const float f = floatOf(m | (upper ? 126u << 23 : 127u << 23));
    const int32_t k = upper ? e - 126 : e - 127;
    volatile float fPlus1 = f + 1.0f;
    volatile float fMinus1 = f - 1.0f;
    const float r0 = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(fPlus1)));
    volatile float t = fPlus1 * r0;
    volatile float r = r0 * (2.0f - t);
    volatile float s = r * fMinus1;
    volatile float z = s * s;
    volatile float p = floatOf(0x3E7353DAu) * z + floatOf(0x3E920CCAu);
    p = p * z + floatOf(0x3ECCCD95u);
    p = p * z + floatOf(0x3F2AAAAAu);
    volatile float q = (p * z + 2.0f) * s;
    volatile float kl = static_cast<float>(k) * floatOf(0x3F317218u);
    return kl + q;
}

double refLn(float x) { return std::log(static_cast<double>(x)); }

// Runs tovsbLn2 on bit patterns and hands back the result patterns.
std::vector<uint32_t> lnOfBits(const std::vector<uint32_t>& in) {
    std::vector<float> src(in.size()), dst(in.size());
    std::memcpy(src.data(), in.data(), in.size() * 4);
    tovsbLn2(src.data(), dst.data(), static_cast<int32_t>(in.size()));
    std::vector<uint32_t> out(in.size());
    std::memcpy(out.data(), dst.data(), in.size() * 4);
    return out;
}

TEST(Ln2, WorkedGroupOfFour) {
    GuardedFloats src(4), dst(4);
    src.fill({1.0f, static_cast<float>(std::numbers::e), 0.5f, 2.0f});
    ErrorRecorder rec;
    tovsbLn2(src.data(), dst.data(), 4);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(bitsOf(dst[0]), 0u);  // f = 1, s = 0, k = 0
    EXPECT_LE(ulpError(dst[1], refLn(src[1])), kVectorBudget) << dst[1];
    // f = 1, s = 0 and k = -1, +1: exactly -ln2 and ln2 as floats.
    EXPECT_EQ(bitsOf(dst[2]), 0xBF317218u);
    EXPECT_EQ(bitsOf(dst[3]), 0x3F317218u);
    EXPECT_TRUE(dst.guardsIntact());
}

TEST(Ln2, SpecialValuesOnEachPath) {
    // Index 0 of a 5-element vector takes the scalar path, index 4 the
    // vector path; the other elements are 1.0.
    struct Case {
        const char* what;
        uint32_t in;
        uint32_t scalar;
        uint32_t vector;
    } cases[] = {
        {"+0.0", 0x00000000u, kMinusInf, kMinusInf},
        {"-0.0", 0x80000000u, kMinusInf, kDefaultNaN},
        {"-1.0", 0xBF800000u, kDefaultNaN, kDefaultNaN},
        {"-inf", 0xFF800000u, kDefaultNaN, kDefaultNaN},
        {"-denormal", 0x80000001u, kDefaultNaN, kDefaultNaN},
        {"-NaN", 0xFFC12345u, 0xFFC12345u, kDefaultNaN},
        {"-sNaN", 0xFF800001u, 0xFFC00001u, kDefaultNaN},
        // Left open for the vector path; it gives what the scalar path gives.
        {"+inf", 0x7F800000u, 0x7F800000u, 0x7F800000u},
        {"NaN", 0x7FC0ABCDu, 0x7FC0ABCDu, 0x7FC0ABCDu},
        {"sNaN", 0x7F800001u, 0x7FC00001u, 0x7FC00001u},
    };
    for (const Case& c : cases) {
        for (int at : {0, 4}) {
            std::vector<uint32_t> in(5, 0x3F800000u);
            in[static_cast<size_t>(at)] = c.in;
            ErrorRecorder rec;
            std::vector<uint32_t> out = lnOfBits(in);
            EXPECT_TRUE(rec.empty()) << c.what;
            EXPECT_EQ(out[static_cast<size_t>(at)], at == 0 ? c.scalar : c.vector)
                << c.what << " at index " << at << std::hex << ": got " << out[static_cast<size_t>(at)];
            for (int i = 0; i < 5; ++i) {
                if (i == at) continue;
                EXPECT_EQ(out[static_cast<size_t>(i)], 0u) << c.what << " @" << i;
            }
        }
    }
}

TEST(Ln2, SubnormalsGetTheirLogarithmOnEachPath) {
    for (uint32_t b : {0x00000001u, 0x00000F00u, 0x00400000u, 0x007FFFFFu}) {
        for (int at : {0, 4}) {
            std::vector<uint32_t> in(5, 0x40000000u);
            in[static_cast<size_t>(at)] = b;
            std::vector<uint32_t> out = lnOfBits(in);
            EXPECT_LE(ulpError(floatOf(out[static_cast<size_t>(at)]), refLn(floatOf(b))), kScalarBudget)
                << std::hex << b << " at " << at;
        }
    }
}

TEST(Ln2, SplitsTheExponentAtFraction3504F2) {
    // Fraction 0x3504F1 keeps f = x, k = 0; fraction 0x3504F2 takes f = x/2,
    // k = 1.  Each side shows in the bits of the vector path's arithmetic, and
    // both lie within the budget of ln x (about 0.3465734).
    for (uint32_t b : {0x3FB504F1u, 0x3FB504F2u, 0x3F3504F1u, 0x3F3504F2u, 0x4F3504F1u, 0x4F3504F2u}) {
        std::vector<uint32_t> out = lnOfBits({b, b, b, b});
        const float x = floatOf(b);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[static_cast<size_t>(i)], bitsOf(vectorPathLn(x))) << std::hex << b;
            EXPECT_LE(ulpError(floatOf(out[static_cast<size_t>(i)]), refLn(x)), kVectorBudget) << std::hex << b;
        }
    }
}

TEST(Ln2, VectorPathFollowsItsArithmeticOverAllPositiveNormals) {
    // Every 127th positive normal pattern and every 7th one in [0.5, 2), in
    // vectors of 2^20 (a multiple of 4: no element takes the scalar path).
    std::vector<uint32_t> patterns;
    for (uint32_t b = 0x00800000u; b < 0x7F800000u; b += 127) patterns.push_back(b);
    for (uint32_t b = 0x3F000000u; b < 0x40000000u; b += 7) patterns.push_back(b);
    const size_t chunk = 1u << 20;
    for (size_t start = 0; start < patterns.size(); start += chunk) {
        size_t n = std::min(chunk, patterns.size() - start) & ~size_t{3};
        std::vector<uint32_t> in(patterns.begin() + static_cast<ptrdiff_t>(start),
                                 patterns.begin() + static_cast<ptrdiff_t>(start + n));
        std::vector<uint32_t> out = lnOfBits(in);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], bitsOf(vectorPathLn(floatOf(in[i])))) << "ln(" << floatOf(in[i]) << ")";
    }
}

TEST(Ln2, LeadingLenMod4ElementsTakeTheScalarPath) {
    // Values whose vector-path result is more than 1.5 ulp off: a result
    // within 1 ulp shows the scalar path, the step-by-step bits the vector path.
    std::vector<float> pool;
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> d(0.75f, 1.3f);
    while (pool.size() < 64) {
        float x = d(gen);
        if (ulpError(vectorPathLn(x), refLn(x)) > 1.5) pool.push_back(x);
    }
    for (int32_t n = 1; n <= 40; ++n) {
        for (size_t offset = 0; offset < 5; ++offset) {
            GuardedFloats src(static_cast<size_t>(n), offset % 4), dst(static_cast<size_t>(n), (offset + 1) % 4);
            ShiftedFloats srcS(static_cast<size_t>(n), 1), dstS(static_cast<size_t>(n), 3);
            for (int32_t i = 0; i < n; ++i) {
                src[static_cast<size_t>(i)] = pool[static_cast<size_t>(i + n) % pool.size()];
                srcS.set(static_cast<size_t>(i), src[static_cast<size_t>(i)]);
            }
            if (offset < 4) tovsbLn2(src.data(), dst.data(), n);
            else tovsbLn2(srcS.data(), dstS.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                const float x = src[static_cast<size_t>(i)];
                const float got = offset < 4 ? dst[static_cast<size_t>(i)] : dstS.get(static_cast<size_t>(i));
                if (i < n % 4)
                    ASSERT_LE(ulpError(got, refLn(x)), kScalarBudget) << n << "/" << offset << " @" << i;
                else
                    ASSERT_EQ(bitsOf(got), bitsOf(vectorPathLn(x))) << n << "/" << offset << " @" << i;
            }
            ASSERT_TRUE(offset < 4 ? dst.guardsIntact() : dstS.guardsIntact()) << n << "/" << offset;
        }
    }
}

TEST(Ln2, InPlaceGivesTheSameBitsAsSeparateVectors) {
    std::mt19937 gen(9);
    std::uniform_int_distribution<uint32_t> anyBits;
    for (int32_t n = 1; n <= 40; ++n) {
        for (size_t offset = 0; offset < 4; ++offset) {
            GuardedFloats src(static_cast<size_t>(n), offset), dst(static_cast<size_t>(n), 3 - offset);
            // Every kind of pattern, specials included; signalling NaNs are
            // left out, since the copies below go through float values.
            for (int32_t i = 0; i < n; ++i) {
                uint32_t b = anyBits(gen);
                if ((b & 0x7F800000u) == 0x7F800000u) b |= 0x00400000u;
                src[static_cast<size_t>(i)] = floatOf(b);
            }
            std::vector<float> in = src.values();
            tovsbLn2(src.data(), dst.data(), n);
            ASSERT_TRUE(dst.guardsIntact());
            tovsbLn2(src.data(), src.data(), n);
            for (int32_t i = 0; i < n; ++i)
                ASSERT_EQ(bitsOf(src[static_cast<size_t>(i)]), bitsOf(dst[static_cast<size_t>(i)]))
                    << n << "/" << offset << " @" << i << ": ln(" << in[static_cast<size_t>(i)] << ")";
            ASSERT_TRUE(src.guardsIntact());
        }
    }
}

TEST(Ln2, ChecksInOrderAndWritesNothing) {
    struct Case {
        int32_t len;
        bool nullSrc, nullDst;
        const char* context;
    } cases[] = {
        {0, true, true, "len<=0"},    {-4, false, false, "len<=0"}, {INT_MIN, false, false, "len<=0"},
        {4, true, true, "src==0"},    {4, true, false, "src==0"},   {4, false, true, "dst==0"},
    };
    for (const Case& c : cases) {
        GuardedFloats src(4), dst(4);
        src.fill({1.0f, 2.0f, 3.0f, 4.0f});
        dst.fillMarker();
        ErrorRecorder rec;
        tovsbLn2(c.nullSrc ? nullptr : src.data(), c.nullDst ? nullptr : dst.data(), c.len);
        EXPECT_TRUE(test::onlyReportIs(rec, STATUS_BAD_ARGUMENT, "tovsbLn2", c.context, "tovlnexp")) << c.context;
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(dst.untouched(i)) << c.context;
        EXPECT_TRUE(dst.guardsIntact());
    }
}

}  // namespace
}  // namespace velkor
