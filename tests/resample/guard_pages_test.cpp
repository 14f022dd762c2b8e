// Up- and down-sampling on arrays of exactly the documented sizes against an
// inaccessible page: srcLen in, srcLen * factor out when up-sampling, the kept
// count out when down-sampling, in place as well, with the length and phase
// words in guarded pages too; every factor up to 5 at every phase, both
// sides, every misalignment, every register width.  Results equal the same
// call on ordinary arrays bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/guard_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedPageFloats;
using test::GuardedRecord;
using test::GuardSide;

struct Resampler {
    const char* name;
    void (*op)(const float*, int32_t, float*, int32_t*, int32_t, int32_t*);
    bool up;
};
constexpr Resampler kOps[] = {{"tovsUpSample", tovsUpSample, true}, {"tovsDownSample", tovsDownSample, false}};

size_t outputCount(const Resampler& r, int32_t srcLen, int32_t factor, int32_t phase) {
    if (r.up) return static_cast<size_t>(srcLen) * static_cast<size_t>(factor);
    return phase < srcLen ? static_cast<size_t>((srcLen - 1 - phase) / factor + 1) : 0;
}

TEST(GuardPages, ResamplersStayInsideTheirArrays) {
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 40; ++n) lengths.push_back(n);
    lengths.push_back(1001);
    size_t cases = 0;
    test::forEachKernelWidth([&](KernelWidth) {
        for (const Resampler& r : kOps)
            for (int32_t factor = 1; factor <= 5; ++factor)
                for (int32_t phase = 0; phase < factor; ++phase)
                    for (int32_t srcLen : lengths)
                        for (bool inPlace : {false, true}) {
                            const size_t outCount = outputCount(r, srcLen, factor, phase);
                            // In place the one array must hold the larger of input and output.
                            const size_t inCount = static_cast<size_t>(srcLen);
                            const size_t shared = std::max(inCount, outCount);
                            const std::vector<float> x = test::uniformFloats(inCount, 9u + srcLen, -1.0f, 1.0f);
                            std::vector<float> pIn(inPlace ? shared : inCount), pOut(outCount + 1);
                            std::copy(x.begin(), x.end(), pIn.begin());
                            int32_t pLen = -7, pPhase = phase;
                            float* pDst = inPlace ? pIn.data() : pOut.data();
                            {
                                ErrorRecorder rec;
                                r.op(pIn.data(), srcLen, pDst, &pLen, factor, &pPhase);
                                ASSERT_TRUE(rec.empty());
                            }
                            ASSERT_EQ(static_cast<size_t>(pLen), outCount) << r.name;
                            const std::vector<float> want(pDst, pDst + outCount);
                            for (GuardSide side : {GuardSide::After, GuardSide::Before})
                                for (size_t m = 0; m < 4; ++m) {
                                    GuardedPageFloats gIn(inPlace ? shared : inCount, side, m);
                                    gIn.fill(x.data(), inCount);
                                    std::unique_ptr<GuardedPageFloats> gOut;
                                    // A kept count of 0 still needs a valid pointer.
                                    if (!inPlace)
                                        gOut = std::make_unique<GuardedPageFloats>(outCount ? outCount : 1, side,
                                                                                   3 - m);
                                    GuardedRecord<int32_t> gLen(side), gPhase(side);
                                    *gPhase = phase;
                                    float* dst = inPlace ? gIn.data() : gOut->data();
                                    ErrorRecorder rec;
                                    r.op(gIn.data(), srcLen, dst, gLen.get(), factor, gPhase.get());
                                    ++cases;
                                    ASSERT_TRUE(rec.empty());
                                    ASSERT_EQ(*gLen, pLen);
                                    ASSERT_EQ(*gPhase, pPhase);
                                    for (size_t i = 0; i < outCount; ++i)
                                        ASSERT_EQ(test::bitsOf(dst[i]), test::bitsOf(want[i]))
                                            << r.name << " factor " << factor << " phase " << phase << " srcLen "
                                            << srcLen << (inPlace ? " in place" : "") << " misalignment " << m;
                                }
                        }
    });
    std::printf("resamplers against guard pages: %zu calls\n", cases);
}

}  // namespace
}  // namespace velkor
