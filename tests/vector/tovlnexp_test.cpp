#include <gtest/gtest.h>

#include <climits>
#include <numbers>
#include <cmath>
#include <iterator>
#include <random>
#include <vector>

#include "core/context.h"
#include "core/simd.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/fp_modes.h"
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

// The vector path's arithmetic step by step, for a positive normal or
// subnormal x, evaluated here with the layer's reciprocal estimate (whose bits
// differ between processors).  A subnormal m * 2^-149 is split as
// the float m is, with 149 taken off its exponent.
float vectorPathLn(float x) {
    uint32_t b = bitsOf(x);
    int32_t bias = 0;
    if (b < 0x00800000u) {
        b = bitsOf(static_cast<float>(b));
        bias = 149;
    }
    const uint32_t m = b & 0x7FFFFFu;
    const int32_t e = static_cast<int32_t>(b >> 23);
    const bool upper = m >= 0x3504F2u;
    const float f = floatOf(m | (upper ? 126u << 23 : 127u << 23));
    const int32_t k = (upper ? e - 126 : e - 127) - bias;
    volatile float fPlus1 = f + 1.0f;
    volatile float fMinus1 = f - 1.0f;
    const float r0 = simd::lane<0>(simd::rcpEstimate(simd::splat(static_cast<float>(fPlus1))));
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
    // The scalar path rounds the logarithm once; the vector path runs its
    // own arithmetic, which stays within its budget.
    for (uint32_t b : {0x00000001u, 0x00000F00u, 0x00400000u, 0x007FFFFFu}) {
        for (int at : {0, 4}) {
            std::vector<uint32_t> in(5, 0x40000000u);
            in[static_cast<size_t>(at)] = b;
            std::vector<uint32_t> out = lnOfBits(in);
            const float got = floatOf(out[static_cast<size_t>(at)]);
            if (at == 0)
                EXPECT_EQ(bitsOf(got), bitsOf(static_cast<float>(refLn(floatOf(b))))) << std::hex << b;
            else
                EXPECT_LE(ulpError(got, refLn(floatOf(b))), kVectorBudget) << std::hex << b;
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

// The documented result of one element, from its bit pattern alone, on the
// path it takes: +0.0 gives -inf; a set sign bit the default NaN on the
// vector path, and on the scalar path -inf for -0.0, the NaN made quiet for
// a NaN and the default NaN for any other negative; +inf gives +inf, a NaN
// without the sign bit the same NaN made quiet; a positive subnormal its
// logarithm rounded once on the scalar path; a positive normal or subnormal
// number the vector path's arithmetic (its bits) or its logarithm within the
// scalar path's budget.  Returns false when the result is not one of those.
bool documentedLn(uint32_t in, uint32_t got, bool scalarPath) {
    const bool nan = (in & 0x7FFFFFFFu) > 0x7F800000u;
    if (in == 0) return got == kMinusInf;
    if (in & 0x80000000u) {
        if (!scalarPath) return got == kDefaultNaN;
        if (in == 0x80000000u) return got == kMinusInf;
        return got == (nan ? (in | 0x00400000u) : kDefaultNaN);
    }
    if (in == 0x7F800000u) return got == 0x7F800000u;
    if (nan) return got == (in | 0x00400000u);
    if (in < 0x00800000u && scalarPath) return got == bitsOf(static_cast<float>(refLn(floatOf(in))));
    if (scalarPath) return ulpError(floatOf(got), refLn(floatOf(in))) <= kScalarBudget;
    return got == bitsOf(vectorPathLn(floatOf(in)));
}

// One of every class the vector path's arithmetic does not serve, with
// several subnormals: the smallest, the largest, each side of the split of
// their fraction at 0x3504F2, and ones whose logarithm lies close to the
// midpoint between two floats.
const uint32_t kSpecialClasses[] = {
    0x00000000u, 0x80000000u, 0xBF800000u, 0xFF800000u, 0x80000001u, 0xFFC12345u, 0xFF800001u,
    0x7F800000u, 0x7FC0ABCDu, 0x7F800001u, 0x7FFFFFFFu, 0x00000001u, 0x007FFFFFu, 0x003504F1u,
    0x003504F2u, 0x0002F4DEu, 0x00001234u, 0x00400000u};

// Lengths that give the scalar lead, single groups of four, vectors of
// eight, the sse2 target's turns of 32 and the avx target's of 96, and
// what is left after them.
const int32_t kLnLengths[] = {1, 3, 4, 5, 7, 8, 12, 16, 31, 32, 33, 35, 64, 97, 100, 128, 131, 195, 196};

TEST(Ln2, EverySpecialClassAtEveryPositionAmongNormalValues) {
    // One special element among normal ones: its own result, and no other
    // element's, follows from its class.
    std::mt19937 gen(21);
    std::uniform_real_distribution<float> d(0.3f, 3.0f);
    for (int32_t n : kLnLengths) {
        std::vector<uint32_t> normal(static_cast<size_t>(n));
        for (uint32_t& b : normal) b = bitsOf(d(gen));
        for (uint32_t special : kSpecialClasses) {
            for (int32_t at = 0; at < n; ++at) {
                GuardedFloats src(static_cast<size_t>(n), static_cast<size_t>(at % 4)),
                    dst(static_cast<size_t>(n), static_cast<size_t>(at + 1) % 4);
                std::vector<uint32_t> in = normal;
                in[static_cast<size_t>(at)] = special;
                // Not through float values, which may quieten signalling NaNs.
                for (size_t i = 0; i < in.size(); ++i) std::memcpy(&src[i], &in[i], 4);
                ErrorRecorder rec;
                tovsbLn2(src.data(), dst.data(), n);
                ASSERT_TRUE(rec.empty());
                for (int32_t i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    ASSERT_TRUE(documentedLn(in[k], bitsOf(dst[k]), i < n % 4))
                        << std::hex << "ln(0x" << in[k] << ") = 0x" << bitsOf(dst[k]) << std::dec << ", n " << n
                        << ", special at " << at << ", element " << i;
                    ASSERT_EQ(bitsOf(src[k]), in[k]) << "source changed at " << i;
                }
                ASSERT_TRUE(dst.guardsIntact()) << n << " @" << at;
            }
        }
    }
}

TEST(Ln2, VectorsOfSpecialValuesOnly) {
    // Every class in every lane next to every other, subnormals only (a turn
    // without a normal lane), subnormals with zeros of both signs, and a
    // sparse mixture among normal values; in place and out of place.
    struct Fill {
        const char* what;
        uint32_t (*draw)(std::mt19937&);
    } fills[] = {
        {"any class", [](std::mt19937& g) -> uint32_t { return kSpecialClasses[g() % std::size(kSpecialClasses)]; }},
        {"subnormals", [](std::mt19937& g) -> uint32_t { return 1u + g() % 0x007FFFFFu; }},
        {"subnormals and zeros",
         [](std::mt19937& g) -> uint32_t { return g() % 3 == 0 ? (g() & 0x80000000u) : 1u + g() % 0x007FFFFFu; }},
        {"sparse among normals",
         [](std::mt19937& g) -> uint32_t {
             return g() % 9 == 0 ? kSpecialClasses[g() % std::size(kSpecialClasses)] : 0x3F000000u + g() % 0x01000000u;
         }},
    };
    std::mt19937 gen(22);
    for (const Fill& f : fills) {
        for (int32_t n : kLnLengths) {
            for (bool inPlace : {false, true}) {
                std::vector<uint32_t> in(static_cast<size_t>(n));
                for (uint32_t& b : in) b = f.draw(gen);
                GuardedFloats src(static_cast<size_t>(n), static_cast<size_t>(n) % 4), dst(static_cast<size_t>(n), 2);
                // Not through float values, which may quieten signalling NaNs.
                for (size_t i = 0; i < in.size(); ++i) std::memcpy(&src[i], &in[i], 4);
                tovsbLn2(src.data(), inPlace ? src.data() : dst.data(), n);
                const GuardedFloats& out = inPlace ? src : dst;
                for (int32_t i = 0; i < n; ++i) {
                    const size_t k = static_cast<size_t>(i);
                    ASSERT_TRUE(documentedLn(in[k], bitsOf(out[k]), i < n % 4))
                        << std::hex << f.what << ": ln(0x" << in[k] << ") = 0x" << bitsOf(out[k]) << std::dec
                        << ", n " << n << ", element " << i << (inPlace ? ", in place" : "");
                }
                ASSERT_TRUE(out.guardsIntact()) << f.what << ", n " << n;
            }
        }
    }
}

TEST(Ln2, EverySubnormalGetsItsLogarithmOnEachPath) {
    // All 2^23 - 1 positive subnormals and their negatives.  On the vector
    // path (one call, a multiple of 4 long) each gives the bits of the
    // arithmetic and lies within its budget; on the scalar path (calls of
    // three, which the vector path never sees) each gives its logarithm
    // rounded once.
    const uint32_t count = 0x007FFFFFu;
    std::vector<uint32_t> in;
    in.reserve(2 * (count + 1));
    for (uint32_t m = 1; m <= count; ++m) in.push_back(m);
    for (uint32_t m = 1; m <= count; ++m) in.push_back(0x80000000u | m);
    in.push_back(0x00000001u);
    in.push_back(0x80000001u);
    ASSERT_EQ(in.size() % 4, 0u);
    const std::vector<uint32_t> out = lnOfBits(in);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] & 0x80000000u) {
            ASSERT_EQ(out[i], kDefaultNaN) << std::hex << "ln(0x" << in[i] << ") = 0x" << out[i];
            continue;
        }
        ASSERT_EQ(out[i], bitsOf(vectorPathLn(floatOf(in[i])))) << std::hex << "ln(0x" << in[i] << ") = 0x" << out[i];
        worst = std::max(worst, ulpError(floatOf(out[i]), refLn(floatOf(in[i]))));
    }
    EXPECT_LE(worst, kVectorBudget);

    float src[3], dst[3];
    for (uint32_t m = 1; m <= count; m += 3) {
        const uint32_t last = std::min(m + 2, count);
        const int32_t n = static_cast<int32_t>(last - m + 1);
        for (int32_t j = 0; j < n; ++j) src[j] = floatOf(m + static_cast<uint32_t>(j));
        tovsbLn2(src, dst, n);
        for (int32_t j = 0; j < n; ++j)
            ASSERT_EQ(bitsOf(dst[j]), bitsOf(static_cast<float>(refLn(src[j])))) << std::hex << "ln(0x" << m + j << ")";
    }
}

// The caller's floating-point control word, put back however the test ends.
class ControlWord {
  public:
    explicit ControlWord(unsigned int mode) : saved_(test::fpControl()) {
        test::setFpControl((saved_ & ~(test::kFlushToZero | test::kDenormalsAreZero)) | mode);
    }
    ~ControlWord() { test::setFpControl(saved_); }
    static unsigned int controlBits() { return test::fpControl() & ~test::kFpStatusBits; }  // all but the flags

  private:
    unsigned int saved_;
};

TEST(Ln2, LeavesTheCallersFlushModesAndHonoursThem) {
    // With subnormal operands read as zero (the caller's choice), a
    // subnormal is the zero the processor reads, on either path: -inf; the
    // control word is the caller's afterwards, whatever the mode.
    using test::kDenormalsAreZero;
    for (unsigned int mode : test::flushModes()) {
        for (int32_t n : {5, 40, 101, 200}) {
          for (int32_t every : {1, 3}) {  // subnormals only, or every third element
            std::vector<uint32_t> in(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                in[static_cast<size_t>(i)] = i % every == 0 ? 0x00012345u + static_cast<uint32_t>(i) : 0x3FC00000u;
            ControlWord cw(mode);
            const unsigned int before = ControlWord::controlBits();
            const std::vector<uint32_t> out = lnOfBits(in);
            const unsigned int after = ControlWord::controlBits();
            ASSERT_EQ(after, before) << "mode " << std::hex << mode;
            for (int32_t i = 0; i < n; ++i) {
                const size_t k = static_cast<size_t>(i);
                if (in[k] != 0x3FC00000u && (mode & kDenormalsAreZero))
                    ASSERT_EQ(out[k], kMinusInf) << "mode " << std::hex << mode << std::dec << ", n " << n << " @" << i;
                else
                    ASSERT_TRUE(documentedLn(in[k], out[k], i < n % 4))
                        << "mode " << std::hex << mode << std::dec << ", n " << n << " @" << i;
            }
          }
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
