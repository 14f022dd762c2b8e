// The low-level FIR operations with every array and record against an
// inaccessible page: taps (tapsLen floats) and the source of new taps, the
// delay array (tapsLen floats single-rate, ceil(tapsLen / U) multi-rate), the
// history handed to tovsFirlSetDlyl (dlylLen - 1 single-rate, dlylLen
// multi-rate), the blocks (numIters, numIters * D in and numIters or
// numIters * U out) and both records; single-rate, decimating and general
// multi-rate at every phase; both sides, every misalignment, every register
// width.  Two blocks each, so that the delay array is shifted and reloaded;
// outputs and delay array must equal, bit for bit, the same filter on
// ordinary arrays.  byteMove, which shifts the delay array, is run on its own
// at every byte misalignment, overlapping both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/guard_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedPageFloats;
using test::GuardedRecord;
using test::GuardPageBuffer;
using test::GuardSide;

struct Rate {
    int32_t U, Pu, D, Pd;
    bool multi() const { return !(U == 1 && D == 1); }
};

std::vector<Rate> rates() {
    std::vector<Rate> r{{1, 0, 1, 0}};
    for (int32_t D = 2; D <= 4; ++D)
        for (int32_t Pd = 0; Pd < D; ++Pd) r.push_back({1, 0, D, Pd});
    for (int32_t U = 2; U <= 3; ++U)
        for (int32_t Pu = 0; Pu < U; ++Pu)
            for (int32_t D = 1; D <= 3; ++D)
                for (int32_t Pd = 0; Pd < D; ++Pd) r.push_back({U, Pu, D, Pd});
    return r;
}

constexpr int32_t kTapLengths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 31};
constexpr int32_t kIters[] = {1, 2, 3, 5, 8, 13, 33};

struct Arrays {
    float *taps, *newTaps, *dly, *hist, *src, *dst;
    FirTapState* ts;
    FirDlyState* ds;
};

// Set-up and two blocks; returns both outputs and the delay array.
std::vector<float> runFilter(const Arrays& a, int32_t tapsLen, const Rate& r, int32_t iters, size_t outCount) {
    ErrorRecorder rec;
    tovsFirlInit(a.taps, tapsLen, a.ts);
    tovsFirlSetTaps(a.newTaps, a.ts);
    if (r.multi()) {
        test::setMultiRate(*a.ts, r.U, r.Pu, r.D, r.Pd);
    }
    tovsFirlInitDlyl(a.ts, a.dly, a.ds);
    tovsFirlSetDlyl(a.ts, a.hist, a.ds);
    std::vector<float> got;
    for (int block = 0; block < 2; ++block) {
        tovsbFirl(a.ts, a.ds, a.src, a.dst, iters);
        got.insert(got.end(), a.dst, a.dst + outCount);
    }
    got.insert(got.end(), a.dly, a.dly + a.ds->dlylLen);
    EXPECT_TRUE(rec.empty());
    return got;
}

TEST(GuardPages, FirStaysInsideItsArraysAndRecords) {
    size_t cases = 0;
    test::forEachKernelWidth([&](KernelWidth) {
        for (const Rate& r : rates())
            for (int32_t N : kTapLengths)
                for (int32_t iters : kIters) {
                    const size_t taps = static_cast<size_t>(N);
                    const size_t dlyLen = r.multi() ? static_cast<size_t>((N + r.U - 1) / r.U) : taps;
                    // Single-rate reads one value fewer than the delay array
                    // holds; order 1 then has no history: the pointer must
                    // still be valid, so give it one float that is never read.
                    const size_t histLen = r.multi() ? dlyLen : (dlyLen > 1 ? dlyLen - 1 : 1);
                    const size_t inCount = static_cast<size_t>(iters * r.D);
                    const size_t outCount = static_cast<size_t>(iters * (r.U > 1 ? r.U : 1));
                    const std::vector<float> tapVals = test::uniformFloats(taps, 1u + N, -0.5f, 0.5f),
                                             hist = test::uniformFloats(histLen, 2u + N, -1.0f, 1.0f),
                                             x = test::uniformFloats(inCount, 3u + iters, -1.0f, 1.0f);
                    std::vector<float> pTaps(taps), pNew = tapVals, pDly(dlyLen), pHist = hist, pSrc = x,
                                                    pDst(outCount);
                    FirTapState pts{};
                    FirDlyState pds{};
                    const std::vector<float> want =
                        runFilter({pTaps.data(), pNew.data(), pDly.data(), pHist.data(), pSrc.data(), pDst.data(),
                                   &pts, &pds},
                                  N, r, iters, outCount);
                    for (GuardSide side : {GuardSide::After, GuardSide::Before})
                        for (size_t m = 0; m < 4; ++m) {
                            GuardedPageFloats gTaps(taps, side, (m + 2) % 4), gNew(taps, side, (m + 3) % 4),
                                gDly(dlyLen, side, (m + 1) % 4), gHist(histLen, side, m), gSrc(inCount, side, m),
                                gDst(outCount, side, 3 - m);
                            gNew.fill(tapVals.data(), taps);
                            gHist.fill(hist.data(), histLen);
                            gSrc.fill(x.data(), inCount);
                            GuardedRecord<FirTapState> gTs(side);
                            GuardedRecord<FirDlyState> gDs(side);
                            const std::vector<float> got = runFilter({gTaps.data(), gNew.data(), gDly.data(),
                                                                      gHist.data(), gSrc.data(), gDst.data(),
                                                                      gTs.get(), gDs.get()},
                                                                     N, r, iters, outCount);
                            ++cases;
                            ASSERT_EQ(got.size(), want.size());
                            for (size_t i = 0; i < got.size(); ++i)
                                ASSERT_EQ(test::bitsOf(got[i]), test::bitsOf(want[i]))
                                    << "U " << r.U << " Pu " << r.Pu << " D " << r.D << " Pd " << r.Pd << " taps " << N
                                    << " numIters " << iters << " misalignment " << m << " value " << i;
                        }
                }
    });
    std::printf("FIR against guard pages: %zu runs\n", cases);
}

TEST(GuardPages, ByteMoveStaysInsideItsBuffer) {
    size_t cases = 0;
    for (int32_t count : {1, 7, 8, 31, 32, 33, 64, 100, 257})
        for (size_t shift : {size_t{0}, size_t{1}, size_t{4}, size_t{13}, size_t{64}})
            for (GuardSide side : {GuardSide::After, GuardSide::Before})
                for (size_t mis = 0; mis < 16; ++mis)
                    for (bool towardsStart : {false, true}) {
                        // One buffer of count + shift bytes: the move takes
                        // count bytes from one end to the other.
                        const size_t total = static_cast<size_t>(count) + shift;
                        GuardPageBuffer buf(total, side, mis, 16, 0);
                        auto* b = static_cast<unsigned char*>(buf.data());
                        std::vector<unsigned char> init(total);
                        for (size_t i = 0; i < total; ++i) init[i] = static_cast<unsigned char>(i * 5 + 1);
                        std::memcpy(b, init.data(), total);
                        std::vector<unsigned char> want = init;
                        unsigned char* dst = towardsStart ? b : b + shift;
                        const unsigned char* src = towardsStart ? b + shift : b;
                        std::memmove(want.data() + (dst - b), want.data() + (src - b), static_cast<size_t>(count));
                        byteMove(dst, src, count);
                        ++cases;
                        ASSERT_EQ(std::memcmp(b, want.data(), total), 0)
                            << count << " shift " << shift << " misalignment " << mis;
                    }
    std::printf("byteMove against guard pages: %zu calls\n", cases);
}

}  // namespace
}  // namespace velkor
