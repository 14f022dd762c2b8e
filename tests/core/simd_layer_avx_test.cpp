// The 256-bit part of the SIMD layer (v8f) lane by lane: each operation's
// two 128-bit halves against the scalar twin's v4f operation of the same name
// on that half's data, bit for bit, and the moves between halves.  Runs where
// the processor and operating system have AVX.
//
// This file is built without -mavx; the layer's AVX section is compiled here
// under a target pragma, in the AVX width's own namespace, and only the
// functions below that take and return plain arrays cross into it.
#if defined(VELKOR_SIMD_SCALAR)
#undef VELKOR_SIMD_SCALAR
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/dispatch.h"
#include "support/wide_lanes.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#undef VELKOR_KERNEL_WIDTH
#define VELKOR_KERNEL_WIDTH Avx
#include "core/simd_scalar.h"

#pragma GCC push_options
#pragma GCC target("avx")
#define VELKOR_SIMD_V8F 1
#include "core/simd.h"

namespace {

using velkor::test::Lanes8;
using Wide = Lanes8 (*)(const Lanes8&, const Lanes8&, const Lanes8&);

namespace avx = velkor::simd;

inline avx::v8f in8(const Lanes8& a) { return avx::loadu<avx::v8f>(reinterpret_cast<const float*>(a.data())); }
inline Lanes8 out8(avx::v8f v) {
    Lanes8 r;
    avx::storeu(reinterpret_cast<float*>(r.data()), v);
    return r;
}
inline Lanes8 outInt(int m) { return Lanes8{static_cast<uint32_t>(m), 0, 0, 0, 0, 0, 0, 0}; }

#define VK_WIDE(expr) [](const Lanes8& qa, const Lanes8& qb, const Lanes8& qm) { \
    const avx::v8f a = in8(qa), b = in8(qb), m = in8(qm);                        \
    (void)a; (void)b; (void)m;                                                   \
    return expr;                                                                 \
}

// The operations in the order of the table below.
const Wide kWide[] = {
    VK_WIDE(out8(avx::add(a, b))),          VK_WIDE(out8(avx::sub(a, b))),
    VK_WIDE(out8(avx::mul(a, b))),          VK_WIDE(out8(avx::div(a, b))),
    VK_WIDE(out8(avx::sqrt(a))),            VK_WIDE(out8(avx::min(a, b))),
    VK_WIDE(out8(avx::max(a, b))),          VK_WIDE(out8(avx::negate(a))),
    VK_WIDE(out8(avx::cmpgt(a, b))),        VK_WIDE(out8(avx::cmpge(a, b))),
    VK_WIDE(out8(avx::cmplt(a, b))),        VK_WIDE(out8(avx::cmple(a, b))),
    VK_WIDE(out8(avx::cmpeq(a, b))),        VK_WIDE(out8(avx::bitAnd(a, b))),
    VK_WIDE(out8(avx::bitOr(a, b))),        VK_WIDE(out8(avx::bitXor(a, b))),
    VK_WIDE(out8(avx::bitAndNot(a, b))),    VK_WIDE(out8(avx::select(m, a, b))),
    VK_WIDE((out8(avx::pick<1, 3, 0, 2>(a, b)))), VK_WIDE((out8(avx::pick<3, 3, 1, 0>(a, b)))),
    VK_WIDE(out8(avx::reverse(a))),         VK_WIDE(out8(avx::swapPairs(a))),
    VK_WIDE(out8(avx::swapHalves(a))),      VK_WIDE(out8(avx::lowHalves(a, b))),
    VK_WIDE(out8(avx::highHalves(a, b))),   VK_WIDE(out8(avx::interleaveLo(a, b))),
    VK_WIDE(out8(avx::interleaveHi(a, b))), VK_WIDE(out8(avx::evenLanes(a, b))),
    VK_WIDE(out8(avx::oddLanes(a, b))),     VK_WIDE(outInt(avx::signMask(a))),
    VK_WIDE(out8(avx::splat<avx::v8f>(avx::lane<2>(avx::lowHalf(a))))),
    VK_WIDE(out8(avx::zero<avx::v8f>())),
    // lowHalf / highHalf / combine: b's halves swapped and put back together
    VK_WIDE(out8(avx::combine(avx::highHalf(b), avx::lowHalf(b)))),
    VK_WIDE(out8(avx::intBitsToFloat(a))),
    VK_WIDE(out8(avx::cmpgeQuiet(a, b))),   VK_WIDE(out8(avx::cmpleQuiet(a, b))),
};

// Aligned loads and stores of the wide type move 32 bytes.
Lanes8 alignedRoundTrip(const Lanes8& a) {
    alignas(32) float src[8], dst[8];
    std::memcpy(src, a.data(), 32);
    avx::store(dst, avx::load<avx::v8f>(src));
    Lanes8 r;
    std::memcpy(r.data(), dst, 32);
    return r;
}

// The 256-bit reciprocal estimate of n patterns from `first` on (n a
// multiple of 8).
void wideRcp(uint32_t first, size_t n, uint32_t* out) {
    for (size_t i = 0; i < n; i += 8) {
        alignas(32) uint32_t in[8];
        for (uint32_t l = 0; l < 8; ++l) in[l] = first + static_cast<uint32_t>(i) + l;
        avx::storeu(reinterpret_cast<float*>(out + i), avx::rcpEstimate(avx::loadu<avx::v8f>(reinterpret_cast<const float*>(in))));
    }
}

// Four doubles loaded from and stored to places 8 bytes off the 32-byte
// grid, and one double put into every lane.
std::array<uint64_t, 8> doubleMoves(const std::array<uint64_t, 4>& a) {
    alignas(32) double src[5], dst[5];
    std::memcpy(src + 1, a.data(), 32);
    avx::storeu(dst + 1, avx::loadu<avx::v4d>(src + 1));
    alignas(32) double all[4];
    avx::storeu(all, avx::splat<avx::v4d>(src[2]));  // a[1]
    std::array<uint64_t, 8> r;
    std::memcpy(r.data(), dst + 1, 32);
    std::memcpy(r.data() + 4, all, 32);
    return r;
}

// loadGroups from words with its groups 16 floats apart, and
// loadWidenedStrided<v4d> from words with the given stride.
Lanes8 groupLoad(const uint32_t* words) {
    return out8(avx::loadGroups<avx::v8f>(reinterpret_cast<const float*>(words), 16));
}
std::array<uint64_t, 4> stridedWidening(const float* p, int64_t stride) {
    alignas(32) double lanes[4];
    avx::storeu(lanes, avx::loadWidenedStrided<avx::v4d>(p, stride));
    std::array<uint64_t, 4> r;
    std::memcpy(r.data(), lanes, 32);
    return r;
}

// The groups of four lanes: (b's group 1 | a's group 0) through group and
// fromGroups, groupsUp(a, b), and replaceLane0(a, b) on each half.
std::array<Lanes8, 3> groupMoves(const Lanes8& qa, const Lanes8& qb) {
    const avx::v8f a = in8(qa), b = in8(qb);
    const avx::v4f g[2] = {avx::group<1>(b), avx::group<0>(a)};
    return {out8(avx::fromGroups<avx::v8f>(g)), out8(avx::groupsUp(a, b)), out8(avx::replaceLane0(a, b))};
}

// The double-lane forms over eight floats, as bit patterns: widenLow and
// widenHigh of a, narrow of the eight doubles d, toDoubles of k, splat of
// d[1], fromGroups of d's pairs in reverse order.
struct EightDoubles {
    std::array<uint64_t, 4> low, high, ints, splatted, groups;
    Lanes8 narrowed;
};
EightDoubles doubleForms(const Lanes8& a, const std::array<uint64_t, 8>& d, const std::array<uint32_t, 4>& k) {
    EightDoubles r;
    const avx::v8f x = in8(a);
    double dd[8];
    std::memcpy(dd, d.data(), 64);
    auto out = [](std::array<uint64_t, 4>& to, avx::v4d v) {
        double t[4];
        avx::storeu(t, v);
        std::memcpy(to.data(), t, 32);
    };
    out(r.low, avx::widenLow(x));
    out(r.high, avx::widenHigh(x));
    out(r.ints, avx::toDoubles<avx::v4d>(_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(k.data()))));
    out(r.splatted, avx::splat<avx::v4d>(dd[1]));
    const avx::v2d pairs[2] = {avx::loadu(dd + 2), avx::loadu(dd)};
    out(r.groups, avx::fromGroups<avx::v4d>(pairs));
    r.narrowed = out8(avx::narrow(avx::loadu<avx::v4d>(dd), avx::loadu<avx::v4d>(dd + 4)));
    return r;
}

}  // namespace

#pragma GCC pop_options

namespace {

namespace twin = velkor::simd_scalar;
using velkor::test::halfOf;
using velkor::test::lanesAt;
using velkor::test::Quad;

twin::v4f t4(const Quad& q) {
    twin::v4f v;
    std::memcpy(v.b, q.data(), 16);
    return v;
}
Quad q4(twin::v4f v) {
    Quad q;
    std::memcpy(q.data(), v.b, 16);
    return q;
}

using Narrow = Quad (*)(const Quad&, const Quad&, const Quad&);
#define VK_HALF(expr) [](const Quad& qa, const Quad& qb, const Quad& qm) { \
    const twin::v4f a = t4(qa), b = t4(qb), m = t4(qm);                    \
    (void)a; (void)b; (void)m;                                             \
    return expr;                                                           \
}

struct WideCase {
    const char* name;
    Narrow half;  // what each half computes; null where the whole result is checked below
    // add and mul: the compiler may swap the instruction's operands, so where
    // both lanes are NaN either one (made quiet) is the result.
    bool bothNaNsEither = false;
};

bool sameUpToWhichNaN(const Lanes8& a, const Lanes8& b, const Lanes8& got, const Lanes8& want) {
    auto nan = [](uint32_t x) { return (x & 0x7FFFFFFFu) > 0x7F800000u; };
    for (int l = 0; l < 8; ++l) {
        if (nan(a[l]) && nan(b[l])) {
            if (got[l] != (a[l] | 0x00400000u) && got[l] != (b[l] | 0x00400000u)) return false;
        } else if (got[l] != want[l]) {
            return false;
        }
    }
    return true;
}

const WideCase kCases[] = {
    {"add", VK_HALF(q4(twin::add(a, b))), true},          {"sub", VK_HALF(q4(twin::sub(a, b)))},
    {"mul", VK_HALF(q4(twin::mul(a, b))), true},          {"div", VK_HALF(q4(twin::div(a, b)))},
    {"sqrt", VK_HALF(q4(twin::sqrt(a)))},           {"min", VK_HALF(q4(twin::min(a, b)))},
    {"max", VK_HALF(q4(twin::max(a, b)))},          {"negate", VK_HALF(q4(twin::negate(a)))},
    {"cmpgt", VK_HALF(q4(twin::cmpgt(a, b)))},      {"cmpge", VK_HALF(q4(twin::cmpge(a, b)))},
    {"cmplt", VK_HALF(q4(twin::cmplt(a, b)))},      {"cmple", VK_HALF(q4(twin::cmple(a, b)))},
    {"cmpeq", VK_HALF(q4(twin::cmpeq(a, b)))},      {"bitAnd", VK_HALF(q4(twin::bitAnd(a, b)))},
    {"bitOr", VK_HALF(q4(twin::bitOr(a, b)))},      {"bitXor", VK_HALF(q4(twin::bitXor(a, b)))},
    {"bitAndNot", VK_HALF(q4(twin::bitAndNot(a, b)))}, {"select", VK_HALF(q4(twin::select(m, a, b)))},
    {"pick<1,3,0,2>", VK_HALF(q4(twin::pick<1, 3, 0, 2>(a, b)))}, {"pick<3,3,1,0>", VK_HALF(q4(twin::pick<3, 3, 1, 0>(a, b)))},
    {"reverse", VK_HALF(q4(twin::reverse(a)))},     {"swapPairs", VK_HALF(q4(twin::swapPairs(a)))},
    {"swapHalves", VK_HALF(q4(twin::swapHalves(a)))}, {"lowHalves", VK_HALF(q4(twin::lowHalves(a, b)))},
    {"highHalves", VK_HALF(q4(twin::highHalves(a, b)))}, {"interleaveLo", VK_HALF(q4(twin::interleaveLo(a, b)))},
    {"interleaveHi", VK_HALF(q4(twin::interleaveHi(a, b)))}, {"evenLanes", VK_HALF(q4(twin::evenLanes(a, b)))},
    {"oddLanes", VK_HALF(q4(twin::oddLanes(a, b)))}, {"signMask", nullptr},
    {"splat", nullptr},                              {"zero", nullptr},
    {"lowHalf/highHalf/combine", nullptr},
    {"intBitsToFloat", VK_HALF(q4(twin::toFloat(twin::asInt(a))))},
    // the quiet compares give the lanes of the signalling ones
    {"cmpgeQuiet", VK_HALF(q4(twin::cmpge(a, b)))}, {"cmpleQuiet", VK_HALF(q4(twin::cmple(a, b)))},
};
static_assert(std::size(kCases) == std::size(kWide));

std::vector<uint32_t> patterns() {
    std::vector<uint32_t> v = {0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x7F800000, 0xFF800000,
                               0x7FC00000, 0xFFC00000, 0x7FC12345, 0x7F800001, 0xFF9ABCDE, 0x00000001,
                               0x807FFFFF, 0x00800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x40200000, 0x3DCCCCCD};
    return velkor::test::withRandomWords(v, 77);
}

class WideLanes : public ::testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    }
};

TEST_P(WideLanes, EachHalfComputesWhatTheTwinComputesOnIt) {
    const WideCase& c = kCases[GetParam()];
    const std::vector<uint32_t> t = patterns();
    int failures = 0;
    for (size_t i = 0; i < t.size() && failures < 5; ++i)
        for (size_t j = 0; j < t.size() && failures < 5; ++j) {
            const Lanes8 a = lanesAt(t, i), b = lanesAt(t, j + 1), m = lanesAt(t, i + j + 2);
            const Lanes8 got = kWide[GetParam()](a, b, m);
            Lanes8 want{};
            if (c.half) {
                for (int h = 0; h < 2; ++h) {
                    const Quad w = c.half(halfOf(a, h), halfOf(b, h), halfOf(m, h));
                    std::copy(w.begin(), w.end(), want.begin() + 4 * h);
                }
            } else if (std::string(c.name) == "signMask") {
                want[0] = static_cast<uint32_t>(twin::signMask(t4(halfOf(a, 0))) | twin::signMask(t4(halfOf(a, 1))) << 4);
            } else if (std::string(c.name) == "splat") {
                want.fill(a[2]);
            } else if (std::string(c.name) == "lowHalf/highHalf/combine") {
                for (int l = 0; l < 4; ++l) want[l] = b[4 + l], want[4 + l] = b[l];
            }
            if (got != want && !(c.bothNaNsEither && sameUpToWhichNaN(a, b, got, want))) {
                ++failures;
                ADD_FAILURE() << c.name << " differs at inputs " << i << ", " << j;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(SimdLayer, WideLanes, ::testing::Range<size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string s = kCases[info.param].name;
                             for (char& ch : s)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return s;
                         });

TEST(SimdLayerWide, AlignedLoadAndStoreMoveAllEightLanes) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    const std::vector<uint32_t> t = patterns();
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(alignedRoundTrip(lanesAt(t, i)), lanesAt(t, i));
}

// The 128-bit estimate, in this file's own (SSE) encoding.
void narrowRcp(uint32_t first, size_t n, uint32_t* out) {
    for (size_t i = 0; i < n; i += 4) {
        alignas(16) uint32_t in[4];
        for (uint32_t l = 0; l < 4; ++l) in[l] = first + static_cast<uint32_t>(i) + l;
        _mm_storeu_ps(reinterpret_cast<float*>(out + i), _mm_rcp_ps(_mm_loadu_ps(reinterpret_cast<const float*>(in))));
    }
}

// The logarithm's avx build takes its reciprocal estimate in the 256-bit
// form and counts on it giving every lane the bits the 128-bit form gives on
// the same processor.  Every pattern of magnitude from 1/8 to 8 (the
// kernel's f + 1 lies in [1.7, 2.5)), both signs, every 251st chunk of the
// rest, and the chunks at zero, the infinities and the top NaNs.
TEST(SimdLayerWide, ReciprocalEstimateGivesTheBitsOfThe128BitForm) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    constexpr size_t kChunk = 4096;
    std::vector<uint32_t> wide(kChunk), narrow(kChunk);
    int failures = 0;
    auto compare = [&](uint32_t first) {
        wideRcp(first, kChunk, wide.data());
        narrowRcp(first, kChunk, narrow.data());
        if (wide != narrow && failures++ < 5) {
            size_t i = 0;
            while (wide[i] == narrow[i]) ++i;
            ADD_FAILURE() << std::hex << "pattern 0x" << first + i << ": 0x" << wide[i] << " vs 0x" << narrow[i];
        }
    };
    for (uint32_t sign : {0u, 0x80000000u})
        for (uint32_t e = 0x7C; e <= 0x81; ++e)
            for (uint32_t m = 0; m < (1u << 23); m += kChunk) compare(sign | e << 23 | m);
    for (uint64_t first = 0; first < (uint64_t{1} << 32); first += 251 * kChunk) compare(static_cast<uint32_t>(first));
    for (uint32_t first : {0u, 0x7F800000u - 2048u, 0x7FFFF000u, 0x80000000u, 0xFF800000u - 2048u, 0xFFFFF000u})
        compare(first);
}

// The grouped load's high half is the four words 16 on; the strided
// widening load's four lanes are the words `stride` apart, widened exactly
// (the v2d form's lanes, which the twin checks, over four lanes).
TEST(SimdLayerWide, GroupAndStridedWideningLoadsTakeTheirLanesFromMemory) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    uint32_t words[80];
    for (int i = 0; i < 80; ++i) words[i] = 0x7F800001u + 0x10101u * static_cast<uint32_t>(i);
    for (int at : {0, 1, 5}) {
        const Lanes8 got = groupLoad(words + at);
        for (int l = 0; l < 8; ++l) EXPECT_EQ(got[l], words[at + (l < 4 ? l : 12 + l)]) << "at " << at << " lane " << l;
    }
    float values[80];
    for (int i = 0; i < 80; ++i) values[i] = 0.5f + 0.25f * static_cast<float>(i);
    for (int64_t stride : {1, 2, 3, 9, -1, -5}) {
        const int64_t at = stride < 0 ? 79 : 2;
        const std::array<uint64_t, 4> got = stridedWidening(values + at, stride);
        for (int l = 0; l < 4; ++l) {
            const double want = values[at + l * stride];
            uint64_t wantBits;
            std::memcpy(&wantBits, &want, 8);
            EXPECT_EQ(got[l], wantBits) << "stride " << stride << " lane " << l;
        }
    }
}

// Whole groups of four lanes move as they stand (signalling NaNs too), and
// replaceLane0 takes lane 0 of each half from its second operand.
TEST(SimdLayerWide, GroupsOfFourLanesMoveWhole) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    const Lanes8 a = {0x7F800001u, 1, 2, 3, 4, 5, 6, 0xFF812345u}, b = {0xFF800001u, 11, 12, 13, 14, 15, 16, 17};
    const auto [fromGroups, up, replaced] = groupMoves(a, b);
    EXPECT_EQ(fromGroups, (Lanes8{14, 15, 16, 17, 0x7F800001u, 1, 2, 3}));
    EXPECT_EQ(up, (Lanes8{0x7F800001u, 1, 2, 3, 0xFF800001u, 11, 12, 13}));
    EXPECT_EQ(replaced, (Lanes8{0xFF800001u, 1, 2, 3, 14, 5, 6, 0xFF812345u}));
}

// Each pair of double lanes of the v8f and v4d forms holds what the twin's
// v2d form computes on the same pair: the conversions exact or rounded once
// as they are (signalling NaNs made quiet, payloads kept), the moves bit for
// bit.
TEST(SimdLayerWide, DoubleLaneFormsAreTheTwinsOnEachPair) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    const std::vector<uint32_t> t = patterns();
    auto words = [](twin::v2d v) { return std::array<uint64_t, 2>{v.b[0], v.b[1]}; };
    auto pair = [](const std::array<uint64_t, 8>& d, int p) { return twin::v2d{{d[2 * p], d[2 * p + 1]}}; };
    for (size_t i = 0; i < t.size(); ++i) {
        const Lanes8 a = lanesAt(t, i);
        std::array<uint64_t, 8> d;
        for (size_t l = 0; l < 8; ++l) d[l] = uint64_t{t[(i + l) % t.size()]} << 32 | t[(i + 5 * l + 1) % t.size()];
        const std::array<uint32_t, 4> k = {t[i], t[(i + 1) % t.size()], t[(i + 2) % t.size()], t[(i + 3) % t.size()]};
        const EightDoubles got = doubleForms(a, d, k);
        const twin::v4f lo = t4(halfOf(a, 0)), hi = t4(halfOf(a, 1));
        const twin::v4i kk = twin::asInt(t4(k));
        const double d1 = twin::lanes::f64(d[1]);
        const std::array<uint64_t, 2> want[][2] = {
            {words(twin::widenLow(lo)), words(twin::widenHigh(lo))},
            {words(twin::widenLow(hi)), words(twin::widenHigh(hi))},
            {words(twin::toDoubles<twin::v2d>(kk)), words(twin::toDoubles<twin::v2d>(twin::highLanes2(kk)))},
            {words(twin::splat<twin::v2d>(d1)), words(twin::splat<twin::v2d>(d1))},
            {words(pair(d, 1)), words(pair(d, 0))},
        };
        const std::array<uint64_t, 4>* forms[] = {&got.low, &got.high, &got.ints, &got.splatted, &got.groups};
        const char* names[] = {"widenLow", "widenHigh", "toDoubles", "splat", "fromGroups"};
        for (int f = 0; f < 5; ++f)
            for (int p = 0; p < 2; ++p)
                for (int l = 0; l < 2; ++l)
                    EXPECT_EQ((*forms[f])[2 * p + l], want[f][p][l]) << names[f] << " at input " << i << " lane " << 2 * p + l;
        const Quad n0 = q4(twin::narrow(pair(d, 0), pair(d, 1))), n1 = q4(twin::narrow(pair(d, 2), pair(d, 3)));
        for (int l = 0; l < 4; ++l) {
            EXPECT_EQ(got.narrowed[l], n0[l]) << "narrow at input " << i << " lane " << l;
            EXPECT_EQ(got.narrowed[4 + l], n1[l]) << "narrow at input " << i << " lane " << 4 + l;
        }
    }
}

TEST(SimdLayerWide, DoubleLanesMoveAndSplat) {
    if (!velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) GTEST_SKIP() << "no AVX on this machine or build";
    const std::array<uint64_t, 4> a = {0x3FF0000000000001u, 0x8000000000000000u, 0x7FF8000000001234u,
                                       0x0000000000000001u};
    const std::array<uint64_t, 8> got = doubleMoves(a);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(got[l], a[l]) << "lane " << l;
    for (int l = 0; l < 4; ++l) EXPECT_EQ(got[4 + l], a[1]) << "splat lane " << l;
}

}  // namespace

#endif  // x86
