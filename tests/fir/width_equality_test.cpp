// The avx build of the per-target FIR kernels against the sse2 one, bit for
// bit: single-rate filters of several tap counts over every block length up
// to 70 and a few large ones (every split of the direct path into vectors of
// eight, groups of four and the double-precision tail), at misalignments
// of 0-3 floats, in one call and in split blocks; the delay array after.
// The multi-rate kernel likewise, for decimation, interpolation and mixed
// rates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dispatch.h"
#include "fir/fir_reference.h"
#include "fir/tovfirl_kernels.h"
#include "support/buffers.h"
#include "support/width_equality.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::GuardedFloats;

std::vector<int32_t> blockLengths() { return test::lengthsAcrossGroups(); }

using test::WidthEquality;

// One single-rate filter over guarded arrays, run on a signal in the given
// block lengths; hands back the outputs and then the delay array.
// Rates of a multi-rate filter: up and down factors and phases.
struct Rates {
    int32_t U, Pu, D, Pd;
};
constexpr Rates kSingleRate = {1, 0, 1, 0};

std::vector<uint32_t> filterInBlocks(const std::vector<float>& taps, const std::vector<float>& hist,
                                     const std::vector<float>& signal, const std::vector<int32_t>& blocks,
                                     size_t offset, const Rates& rates = kSingleRate) {
    const int32_t N = static_cast<int32_t>(taps.size());
    const bool multi = rates.U != 1 || rates.D != 1;
    const size_t dlyLen = multi ? static_cast<size_t>((N + rates.U - 1) / rates.U) : taps.size();
    size_t outLen = 0;
    for (int32_t b : blocks) outLen += static_cast<size_t>(b) * static_cast<size_t>(rates.U);
    GuardedFloats tapArr(taps.size(), offset), dly(dlyLen, (offset + 1) % 4);
    GuardedFloats src(signal.size(), (offset + 2) % 4), dst(outLen, (offset + 3) % 4);
    tapArr.fill(taps);
    src.fill(signal);
    FirTapState ts;
    FirDlyState ds;
    tovsFirlInit(tapArr.data(), N, &ts);
    if (multi) {
        test::setMultiRate(ts, rates.U, rates.Pu, rates.D, rates.Pd);
    }
    tovsFirlInitDlyl(&ts, dly.data(), &ds);
    tovsFirlSetDlyl(&ts, hist.data(), &ds);
    size_t in = 0, out = 0;
    for (int32_t b : blocks) {
        tovsbFirl(&ts, &ds, src.data() + in, dst.data() + out, b);
        in += static_cast<size_t>(b) * static_cast<size_t>(rates.D);
        out += static_cast<size_t>(b) * static_cast<size_t>(rates.U);
    }
    EXPECT_TRUE(dst.guardsIntact());
    EXPECT_TRUE(dly.guardsIntact());
    const size_t kept = multi ? dly.size() : dly.size() - 1;  // not the single-rate scratch element
    std::vector<uint32_t> words;
    for (size_t i = 0; i < dst.size(); ++i) words.push_back(bitsOf(dst[i]));
    for (size_t i = 0; i < kept; ++i) words.push_back(bitsOf(dly[i]));
    return words;
}

// Tap counts: below one vector, odd and even (the odd tap left over), the
// benchmarked 64 and 256.
TEST_F(WidthEquality, SingleRateOneCallAndSplitBlocks) {
    for (int32_t N : {1, 2, 3, 5, 8, 13, 64, 256}) {
        const std::vector<float> taps = test::uniformFloats(static_cast<size_t>(N), 100u + N, -1.0f, 1.0f);
        const std::vector<float> hist = test::uniformFloats(static_cast<size_t>(N), 200u + N, -1.0f, 1.0f);
        for (int32_t n : blockLengths()) {
            const std::vector<float> x = test::uniformFloats(static_cast<size_t>(n), 300u + n, -1.0f, 1.0f);
            for (size_t offset = 0; offset < 4; ++offset) {
                const std::string at =
                    "N " + std::to_string(N) + ", n " + std::to_string(n) + ", offset " + std::to_string(offset);
                expectSameBits("one call, " + at, [&] { return filterInBlocks(taps, hist, x, {n}, offset); });
                // Uneven pieces: each block runs its own shift path, direct
                // path and tail.
                std::vector<int32_t> pieces;
                for (int32_t left = n, p = 1; left > 0; p = p % 11 + 3) {
                    const int32_t b = left < p ? left : p;
                    pieces.push_back(b);
                    left -= b;
                }
                expectSameBits("split blocks, " + at, [&] { return filterInBlocks(taps, hist, x, pieces, offset); });
            }
        }
    }
}

// Decimation (the strided inputs), interpolation (contiguous inputs, strided
// outputs), and rates with both, each with a tap count that leaves branches
// of unequal length; iteration counts around every group of eight outputs.
TEST_F(WidthEquality, MultiRateOneCallAndSplitBlocks) {
    const Rates rates[] = {{1, 0, 4, 0}, {1, 0, 4, 3}, {1, 0, 2, 1}, {4, 0, 1, 0}, {4, 3, 1, 0}, {3, 1, 2, 1}, {2, 0, 3, 2}};
    for (const Rates& r : rates) {
        for (int32_t N : {1, 7, 64}) {
            const std::vector<float> taps = test::uniformFloats(static_cast<size_t>(N), 600u + N, -1.0f, 1.0f);
            const std::vector<float> hist =
                test::uniformFloats(static_cast<size_t>((N + r.U - 1) / r.U), 700u + N, -1.0f, 1.0f);
            for (int32_t iters : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 40, 100, 257}) {
                const std::vector<float> x =
                    test::uniformFloats(static_cast<size_t>(iters * r.D), 800u + iters, -1.0f, 1.0f);
                for (size_t offset = 0; offset < 4; ++offset) {
                    const std::string at = "U " + std::to_string(r.U) + " D " + std::to_string(r.D) + ", N " +
                                           std::to_string(N) + ", iters " + std::to_string(iters) + ", offset " +
                                           std::to_string(offset);
                    expectSameBits("one call, " + at, [&] { return filterInBlocks(taps, hist, x, {iters}, offset, r); });
                    std::vector<int32_t> pieces;
                    for (int32_t left = iters, p = 1; left > 0; p = p % 9 + 2) {
                        const int32_t b = left < p ? left : p;
                        pieces.push_back(b);
                        left -= b;
                    }
                    expectSameBits("split blocks, " + at,
                                   [&] { return filterInBlocks(taps, hist, x, pieces, offset, r); });
                }
            }
        }
    }
}

// The multi-rate kernel widens the inputs of a piece of outputs to double
// once, by phase, into a buffer of bounded size: counts that end the pieces
// at every kind of remainder (whole groups of 32, groups of four, single
// outputs), branches with the most taps that fit and one more, and
// decimation factors on both sides of the largest whose rows leave room for
// a piece.  The rest keep the older schedule, which must give the same bits
// as well.
TEST_F(WidthEquality, MultiRatePiecesAndLimits) {
    struct Case {
        Rates rates;
        int32_t N;
        std::vector<int32_t> iters;
    };
    const Case cases[] = {
        {{1, 0, 4, 0}, 64, {495, 496, 497, 531, 975, 976, 977, 1001}},  // pieces of 480 after 16 outputs
        {{1, 0, 4, 3}, 64, {497, 530, 979}},
        {{1, 0, 4, 1}, 256, {511, 512, 513, 990}},  // 256 taps: pieces of 448 after 64 outputs
        {{1, 0, 4, 1}, 257, {300, 513}},            // one tap too many
        {{4, 1, 1, 0}, 1024, {1791, 1793, 1900}},   // branches of 256 taps on contiguous inputs
        {{4, 1, 1, 0}, 1028, {300}},                // branches of 257
        {{1, 0, 62, 7}, 3, {33, 40, 70}},           // rows for exactly 32 outputs
        {{1, 0, 63, 7}, 3, {33, 40, 70}},           // too few
        {{2, 1, 3, 2}, 40, {600, 1100}},
    };
    for (const Case& c : cases) {
        const Rates& r = c.rates;
        const std::vector<float> taps = test::uniformFloats(static_cast<size_t>(c.N), 900u + c.N, -1.0f, 1.0f);
        const std::vector<float> hist =
            test::uniformFloats(static_cast<size_t>((c.N + r.U - 1) / r.U), 950u + c.N, -1.0f, 1.0f);
        for (int32_t iters : c.iters) {
            const std::vector<float> x =
                test::uniformFloats(static_cast<size_t>(iters * r.D), 980u + iters, -1.0f, 1.0f);
            for (size_t offset = 0; offset < 4; ++offset) {
                const std::string at = "U " + std::to_string(r.U) + " D " + std::to_string(r.D) + ", N " +
                                       std::to_string(c.N) + ", iters " + std::to_string(iters) + ", offset " +
                                       std::to_string(offset);
                expectSameBits("one call, " + at, [&] { return filterInBlocks(taps, hist, x, {iters}, offset, r); });
                // Two calls, the first ending inside a piece.
                const int32_t first = iters / 3 + 1;
                expectSameBits("two calls, " + at,
                               [&] { return filterInBlocks(taps, hist, x, {first, iters - first}, offset, r); });
            }
        }
    }
}

// The direct path by itself over every count that is a multiple of four, at
// every misalignment of input and output.
TEST_F(WidthEquality, DirectPathGroups) {
    for (int32_t N : {1, 2, 7, 64}) {
        const std::vector<float> taps = test::uniformFloats(static_cast<size_t>(N), 400u + N, -1.0f, 1.0f);
        for (int64_t count = 4; count <= 200; count += 4) {
            const std::vector<float> x =
                test::uniformFloats(static_cast<size_t>(count + N), 500u + static_cast<uint32_t>(count), -4.0f, 4.0f);
            for (size_t offset = 0; offset < 4; ++offset) {
                expectSameBits("direct path, N " + std::to_string(N) + ", count " + std::to_string(count), [&] {
                    GuardedFloats in(x.size(), offset), out(static_cast<size_t>(count), (offset + 1) % 4);
                    in.fill(x);
                    fir::directPathGroups(taps.data(), N, in.data(), out.data(), count);
                    EXPECT_TRUE(out.guardsIntact());
                    std::vector<uint32_t> w;
                    for (size_t i = 0; i < out.size(); ++i) w.push_back(bitsOf(out[i]));
                    return w;
                });
            }
        }
    }
}

}  // namespace
}  // namespace velkor
