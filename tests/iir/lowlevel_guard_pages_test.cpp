// The low-level IIR operations with every array and record they touch
// against an inaccessible page: the coefficient array (2N + 2 floats, or 6Q
// for biquads; for the library copy also the caller's pointer variable), the
// delay line (order floats, twice that for complex data), the input and
// output blocks (in place too) and both records; real data, and complex data
// through the cascades (sample steps and wavefronts).  Every misalignment of the blocks, both sides, every register
// width; outputs and delay line must equal, bit for bit, the same filter run
// on ordinary arrays.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/memory.h"
#include "iir/complex_reference.h"
#include "iir/toviirl.h"
#include "iir/vekiirl.h"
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

struct Design {
    bool biquad;
    int32_t size;  // order, or number of sections
    bool complex = false;
    size_t floatsPerSample() const { return complex ? 2 : 1; }
};

std::vector<Design> designs() {
    std::vector<Design> d;
    for (int32_t n = 0; n <= 12; ++n) d.push_back({false, n});
    for (int32_t q = 1; q <= 9; ++q) d.push_back({true, q});  // one 256-bit wavefront, and a run after it
    for (int32_t q = 1; q <= 9; ++q) d.push_back({true, q, true});
    return d;
}

constexpr int32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 13, 32, 41};

std::vector<float> coefficients(const Design& d) {
    return d.biquad ? test::randomBiquadFilter(d.size, 40u + static_cast<uint32_t>(d.size))
                    : test::randomArbitraryFilter(d.size, 80u + static_cast<uint32_t>(d.size));
}

// Set-up, delay line and one block on caller-provided storage; returns the
// output and the delay line.  `varSlot` holds the pointer variable for the
// library copy.
struct FilterRun {
    std::vector<float> out, delay;
};

FilterRun filterOn(const Design& d, int32_t iirType, float* taps, float** varSlot, IirTapState* ts, IirDlyState* ds,
             float* dly, const float* in, float* out, int32_t n) {
    ErrorRecorder rec;
    void* tapsArg = taps;
    if (iirType == IIR_TYPE_LIBRARY_COPY) {
        *varSlot = taps;
        tapsArg = varSlot;
    }
    if (d.biquad)
        tovsIirlInitBq(iirType, tapsArg, d.size, ts);
    else
        tovsIirlInit(iirType, tapsArg, d.size, ts);
    const size_t per = d.floatsPerSample();
    if (d.complex) {
        iir::tovcIirlInitDlyl(ts, dly, ds);
        iir::tovcsbIirl(ts, ds, in, out, n);
    } else {
        tovsIirlInitDlyl(ts, dly, ds);
        tovsbIirl(ts, ds, in, out, n);
    }
    EXPECT_TRUE(rec.empty());
    FilterRun r{std::vector<float>(out, out + per * static_cast<size_t>(n)),
                std::vector<float>(dly, dly + per * static_cast<size_t>(ts->order))};
    if (iirType == IIR_TYPE_LIBRARY_COPY) alignedFree(*varSlot);
    return r;
}

TEST(GuardPages, LowLevelIirStaysInsideItsArraysAndRecords) {
    size_t cases = 0;
    const auto placements = test::allGuardPlacements(2);  // input and output blocks
    test::forEachKernelWidth([&](KernelWidth) {
        for (const Design& d : designs())
            for (int32_t iirType : {IIR_TYPE_IN_PLACE, IIR_TYPE_LIBRARY_COPY})
                for (int32_t n : kLengths)
                    for (bool inPlace : {false, true}) {
                        const std::vector<float> coeffs = coefficients(d);
                        const int32_t order = d.biquad ? 2 * d.size : d.size;
                        const size_t dlyFloats = d.floatsPerSample() * static_cast<size_t>(order);
                        const std::vector<float> x =
                            test::randomSignal(d.floatsPerSample() * static_cast<size_t>(n), 7u);
                        // The same filter on ordinary arrays.
                        std::vector<float> taps = coeffs, dly(dlyFloats + 1), in = x, out(x.size());
                        float* var = nullptr;
                        IirTapState ts{};
                        IirDlyState ds{};
                        const FilterRun want = filterOn(d, iirType, taps.data(), &var, &ts, &ds, dly.data(), in.data(),
                                                  inPlace ? in.data() : out.data(), n);
                        for (const auto& p : placements) {
                            if (inPlace && p.misalign[1] != 0) continue;  // one array: one misalignment
                            GuardedPageFloats gTaps(coeffs.size(), p.side, (p.misalign[0] + 1) % 4);
                            gTaps.fill(coeffs.data(), coeffs.size());
                            // Order 0 has no delay line: the pointer may be null.
                            std::unique_ptr<GuardedPageFloats> gDly;
                            if (order > 0)
                                gDly = std::make_unique<GuardedPageFloats>(dlyFloats, p.side,
                                                                           (p.misalign[1] + 3) % 4);
                            GuardedPageFloats gIn(x.size(), p.side, p.misalign[0]);
                            gIn.fill(x.data(), x.size());
                            std::unique_ptr<GuardedPageFloats> gOut;
                            if (!inPlace) gOut = std::make_unique<GuardedPageFloats>(x.size(), p.side, p.misalign[1]);
                            GuardedRecord<float*> gVar(p.side);
                            GuardedRecord<IirTapState> gTs(p.side);
                            GuardedRecord<IirDlyState> gDs(p.side);
                            float* outPtr = inPlace ? gIn.data() : gOut->data();
                            const FilterRun got = filterOn(d, iirType, gTaps.data(), gVar.get(), gTs.get(), gDs.get(),
                                                     gDly ? gDly->data() : nullptr, gIn.data(), outPtr, n);
                            ++cases;
                            ASSERT_EQ(got.out.size(), want.out.size());
                            for (size_t k = 0; k < got.out.size(); ++k)
                                ASSERT_EQ(test::bitsOf(got.out[k]), test::bitsOf(want.out[k]))
                                    << (d.complex ? "complex " : "") << (d.biquad ? "sections " : "order ") << d.size
                                    << " iirType " << iirType
                                    << " n " << n << (inPlace ? " in place" : "") << " sample " << k;
                            for (size_t k = 0; k < got.delay.size(); ++k)
                                ASSERT_EQ(test::bitsOf(got.delay[k]), test::bitsOf(want.delay[k]))
                                    << "delay line " << k;
                        }
                    }
    });
    std::printf("low-level IIR against guard pages: %zu runs\n", cases);
}

}  // namespace
}  // namespace velkor
