// The IIR filter objects, real and complex data, with the coefficient array
// (2N + 2 or 6Q floats, only read), the object record and the sample blocks
// (n floats, 2n for complex data; in place too) against an inaccessible
// page, at every misalignment of the blocks, both sides, every register
// width.  Results must equal, bit for bit, the same object on ordinary
// arrays, and the object's buffers must all go back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memory.h"
#include "iir/complex_reference.h"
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

struct ObjectKind {
    const char* name;
    void (*init)(int32_t, const float*, int32_t, IirState*);
    void (*filter)(IirState*, const float*, float*, int32_t);
    bool biquad;
    size_t floatsPerSample;
};

constexpr ObjectKind kKinds[] = {
    {"tovsIirInit", tovsIirInit, tovsbIir, false, 1},
    {"tovsIirInitBq", tovsIirInitBq, tovsbIir, true, 1},
    {"tovcsIirInit", tovcsIirInit, tovcsbIir, false, 2},
    {"tovcsIirInitBq", tovcsIirInitBq, tovcsbIir, true, 2},
};

constexpr int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 13, 32, 41};

std::vector<float> filterWith(const ObjectKind& k, const float* coeffs, int32_t size, IirState* s, const float* in,
                              float* out, int32_t n) {
    ErrorRecorder rec;
    std::memset(s, 0, sizeof *s);
    k.init(0, coeffs, size, s);
    k.filter(s, in, out, n);
    tovIirFree(s);
    EXPECT_TRUE(rec.empty()) << k.name;
    return std::vector<float>(out, out + k.floatsPerSample * static_cast<size_t>(n));
}

TEST(GuardPages, IirObjectsStayInsideTheirArraysAndRecord) {
    size_t cases = 0;
    const auto placements = test::allGuardPlacements(2);  // input and output blocks
    const int64_t liveBefore = alloc_testing::liveBlocks();
    test::forEachKernelWidth([&](KernelWidth) {
        for (const ObjectKind& k : kKinds) {
            // Nine sections: a full 256-bit wavefront and a run after it.
            const int32_t first = k.biquad ? 1 : 0, last = k.biquad ? 9 : 12;
            for (int32_t size = first; size <= last; ++size) {
                const std::vector<float> coeffs = k.biquad ? test::randomBiquadFilter(size, 3u + size)
                                                           : test::randomArbitraryFilter(size, 5u + size);
                for (int32_t n : kLengths)
                    for (bool inPlace : {false, true}) {
                        const size_t floats = k.floatsPerSample * static_cast<size_t>(n);
                        const std::vector<float> x = test::randomSignal(floats, 11u);
                        std::vector<float> in = x, out(floats);
                        IirState plain;
                        const std::vector<float> want =
                            filterWith(k, coeffs.data(), size, &plain, in.data(), inPlace ? in.data() : out.data(), n);
                        for (const auto& p : placements) {
                            if (inPlace && p.misalign[1] != 0) continue;
                            GuardedPageFloats gCoeffs(coeffs.size(), p.side, (p.misalign[0] + 2) % 4);
                            gCoeffs.fill(coeffs.data(), coeffs.size());
                            GuardedPageFloats gIn(floats, p.side, p.misalign[0]);
                            gIn.fill(x.data(), floats);
                            std::unique_ptr<GuardedPageFloats> gOut;
                            if (!inPlace) gOut = std::make_unique<GuardedPageFloats>(floats, p.side, p.misalign[1]);
                            GuardedRecord<IirState> gState(p.side);
                            const std::vector<float> got =
                                filterWith(k, gCoeffs.data(), size, gState.get(), gIn.data(),
                                           inPlace ? gIn.data() : gOut->data(), n);
                            ++cases;
                            for (size_t i = 0; i < floats; ++i)
                                ASSERT_EQ(test::bitsOf(got[i]), test::bitsOf(want[i]))
                                    << k.name << " size " << size << " n " << n << (inPlace ? " in place" : "")
                                    << " float " << i;
                        }
                    }
            }
        }
    });
    EXPECT_EQ(alloc_testing::liveBlocks(), liveBefore);
    std::printf("IIR objects against guard pages: %zu runs\n", cases);
}

}  // namespace
}  // namespace velkor
