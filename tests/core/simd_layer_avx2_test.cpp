// The 256-bit integer part of the SIMD layer (v8i) lane by lane: each
// operation's two 128-bit halves against the scalar twin's v4i operation of
// the same name on that half's data, bit for bit.  Runs where the processor
// and operating system have AVX2.
//
// This file is built without -mavx2; the layer's AVX and AVX2 sections are
// compiled here under a target pragma, in the Avx2 width's own namespace,
// and only the functions below that take and return plain arrays cross into
// it.
#if defined(VELKOR_SIMD_SCALAR)
#undef VELKOR_SIMD_SCALAR
#endif

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "support/wide_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#undef VELKOR_KERNEL_WIDTH
#define VELKOR_KERNEL_WIDTH Avx2
#include "core/simd_scalar.h"

#pragma GCC push_options
#pragma GCC target("avx2")
#define VELKOR_SIMD_V8F 1
#define VELKOR_SIMD_V8I 1
#include "core/simd.h"

namespace {

using velkor::test::Lanes8;
using Wide = Lanes8 (*)(const Lanes8&, const Lanes8&);

namespace avx2 = velkor::simd;

inline avx2::v8i in8(const Lanes8& a) { return _mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(a.data())); }
inline Lanes8 out8(avx2::v8i v) {
    Lanes8 r;
    _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(r.data()), v);
    return r;
}
inline Lanes8 out8(avx2::v8f v) { return out8(avx2::asInt(v)); }

#define VK_WIDE(expr) [](const Lanes8& qa, const Lanes8& qb) { \
    const avx2::v8i a = in8(qa), b = in8(qb);                   \
    (void)a; (void)b;                                           \
    return expr;                                                \
}

// The operations in the order of the table below.
const Wide kWide[] = {
    VK_WIDE(out8(avx2::addInt(a, b))),      VK_WIDE(out8(avx2::subInt(a, b))),
    VK_WIDE(out8(avx2::maxHalves(a, b))),   VK_WIDE(out8(avx2::bitAnd(a, b))),
    VK_WIDE(out8(avx2::bitOr(a, b))),       VK_WIDE(out8(avx2::cmpgtInt(a, b))),
    VK_WIDE(out8(avx2::cmpeqInt(a, b))),    VK_WIDE(out8(avx2::cmpgtHalves(a, b))),
    VK_WIDE(out8(avx2::toFloat(a))),        VK_WIDE(out8(avx2::asFloat(a))),
    VK_WIDE(out8(avx2::splatInt<avx2::v8i>(static_cast<int32_t>(qb[5])))),
    VK_WIDE((Lanes8{static_cast<uint32_t>(avx2::signMask(a)), 0, 0, 0, 0, 0, 0, 0})),
    VK_WIDE(out8(avx2::fromArray(avx2::toArray(a)))),
    VK_WIDE(out8(avx2::shiftLeft64<62>(a))),     VK_WIDE(out8(avx2::shiftLeft64<13>(a))),
    VK_WIDE(out8(avx2::spreadEach2<avx2::v8i>(_mm256_castsi256_si128(a)))),
};

// gather<v4d>: the table's entries at the four int lanes of j, as 64-bit
// patterns.
std::array<uint64_t, 4> gathered(const double* table, const std::array<int32_t, 4>& j) {
    const avx2::v4d d = avx2::gather<avx2::v4d>(table, _mm_loadu_si128(reinterpret_cast<const __m128i_u*>(j.data())));
    std::array<uint64_t, 4> r;
    _mm256_storeu_pd(reinterpret_cast<double*>(r.data()), d);
    return r;
}

}  // namespace

#pragma GCC pop_options

namespace {

namespace twin = velkor::simd_scalar;
using velkor::test::halfOf;
using velkor::test::lanesAt;
using velkor::test::Quad;

twin::v4i t4(const Quad& q) {
    twin::v4i v;
    std::memcpy(v.b, q.data(), 16);
    return v;
}
Quad q4(twin::v4i v) {
    Quad q;
    std::memcpy(q.data(), v.b, 16);
    return q;
}
Quad q4(twin::v4f v) { return q4(twin::asInt(v)); }

using Narrow = Quad (*)(const Quad&, const Quad&);
#define VK_HALF(expr) [](const Quad& qa, const Quad& qb) { \
    const twin::v4i a = t4(qa), b = t4(qb);                 \
    (void)a; (void)b;                                       \
    return expr;                                            \
}

struct WideCase {
    const char* name;
    Narrow half;  // what each half computes; null where the whole result is checked below
};

const WideCase kCases[] = {
    {"addInt", VK_HALF(q4(twin::addInt(a, b)))},          {"subInt", VK_HALF(q4(twin::subInt(a, b)))},
    {"maxHalves", VK_HALF(q4(twin::maxHalves(a, b)))},    {"bitAnd", VK_HALF(q4(twin::bitAnd(a, b)))},
    {"bitOr", VK_HALF(q4(twin::bitOr(a, b)))},            {"cmpgtInt", VK_HALF(q4(twin::cmpgtInt(a, b)))},
    {"cmpeqInt", VK_HALF(q4(twin::cmpeqInt(a, b)))},      {"cmpgtHalves", VK_HALF(q4(twin::cmpgtHalves(a, b)))},
    {"toFloat", VK_HALF(q4(twin::toFloat(a)))},           {"asFloat", VK_HALF(q4(twin::asFloat(a)))},
    {"splatInt", nullptr},                                {"signMask", nullptr},
    {"toArray/fromArray", VK_HALF(q4(a))},
    {"shiftLeft64<62>", VK_HALF(q4(twin::shiftLeft64<62>(a)))},
    {"shiftLeft64<13>", VK_HALF(q4(twin::shiftLeft64<13>(a)))},
    {"spreadEach2", nullptr},
};
static_assert(std::size(kCases) == std::size(kWide));

// Bit patterns around the integer compares' and the 16-bit halves' edges,
// the float classes toFloat meets, and pseudo-random words.
std::vector<uint32_t> patterns() {
    std::vector<uint32_t> v = {0x00000000, 0xFFFFFFFF, 0x00000001, 0x7FFFFFFF, 0x80000000, 0x80000001,
                               0x00007FFF, 0x00008000, 0x7FFF8000, 0x80007FFF, 0x0000FFFF, 0xFFFF0000,
                               0x3F800000, 0x7F800000, 0xFF800000, 0x7FC00000, 0x00800000, 0x007FFFFF,
                               0x01000001, 0xFEFF0000, 0x3F3504F2, 0x4E950000};
    return velkor::test::withRandomWords(v, 91);
}

class WideIntLanes : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx2)) GTEST_SKIP() << "no AVX2 on this machine or build";
    }
};

TEST_P(WideIntLanes, EachHalfComputesWhatTheTwinComputesOnIt) {
    const WideCase& c = kCases[GetParam()];
    const std::vector<uint32_t> t = patterns();
    int failures = 0;
    for (size_t i = 0; i < t.size() && failures < 5; ++i)
        for (size_t j = 0; j < t.size() && failures < 5; ++j) {
            const Lanes8 a = lanesAt(t, i), b = lanesAt(t, j + 1);
            const Lanes8 got = kWide[GetParam()](a, b);
            Lanes8 want{};
            if (c.half) {
                for (int h = 0; h < 2; ++h) {
                    const Quad w = c.half(halfOf(a, h), halfOf(b, h));
                    for (int l = 0; l < 4; ++l) want[4 * h + l] = w[l];
                }
            } else if (std::string(c.name) == "signMask") {
                want[0] = static_cast<uint32_t>(twin::signMask(t4(halfOf(a, 0))) | twin::signMask(t4(halfOf(a, 1))) << 4);
            } else if (std::string(c.name) == "splatInt") {
                want.fill(b[5]);
            } else if (std::string(c.name) == "spreadEach2") {  // the twin's spreadLow2 of each pair of lanes 0-3
                const twin::v4i low = t4(halfOf(a, 0));
                const Quad h0 = q4(twin::spreadLow2(low)), h1 = q4(twin::spreadLow2(twin::highLanes2(low)));
                for (int l = 0; l < 4; ++l) want[l] = h0[l], want[4 + l] = h1[l];
            }
            if (got != want) {
                ++failures;
                ADD_FAILURE() << c.name << " differs at inputs " << i << ", " << j;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(SimdLayer, WideIntLanes, ::testing::Range<size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string s = kCases[info.param].name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(SimdLayerWideInts, GatherLoadsTheTableEntriesUnchanged) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx2)) GTEST_SKIP() << "no AVX2 on this machine or build";
    // Signed zeros, a signalling and a quiet NaN with payloads, a subnormal,
    // an infinity and ordinary values: a load that went through arithmetic
    // would change some of them.
    const uint64_t patterns[] = {0x0000000000000000u, 0x8000000000000000u, 0x7FF0000000000123u, 0xFFF8000000000456u,
                                 0x0000000000000001u, 0x7FF0000000000000u, 0x3FF0000000000001u, 0xC00921FB54442D18u};
    double table[8];
    std::memcpy(table, patterns, sizeof table);
    for (const std::array<int32_t, 4>& j : {std::array<int32_t, 4>{0, 1, 2, 3}, std::array<int32_t, 4>{7, 6, 5, 4},
                                            std::array<int32_t, 4>{2, 2, 0, 7}, std::array<int32_t, 4>{3, 4, 1, 6}}) {
        const std::array<uint64_t, 4> got = gathered(table, j);
        for (int l = 0; l < 4; ++l) EXPECT_EQ(got[l], patterns[j[l]]) << "lane " << l << " index " << j[l];
    }
}

}  // namespace

#endif  // x86
