// Both transforms on arrays of exactly their smallest size (n + 2 floats
// for the real transform, n + 1 for the packed-spectrum one) that sit against
// an inaccessible page, at every misalignment, on both sides, for every
// register width the machine can run: an access past either end faults.  The
// in-place kernels and the path through the work buffer for misaligned
// arrays both run; every result must equal, bit for bit, the same call on an
// aligned array.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/guard_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedPageFloats;
using test::GuardSide;

struct FftCall {
    const char* name;
    void (*op)(float*, int32_t, int32_t);
    int32_t flags;
    int32_t extraFloats;  // the array holds n + extraFloats floats
};

constexpr FftCall kCalls[] = {
    {"tovsRealFft forward", tovsRealFft, FFT_FORWARD, 2},
    {"tovsRealFft inverse", tovsRealFft, FFT_INVERSE, 2},
    {"tovsRealFft inverse unscaled", tovsRealFft, FFT_INVERSE | FFT_UNSCALED, 2},
    {"tovsCcsFft forward", tovsCcsFft, FFT_FORWARD, 1},
    {"tovsCcsFft inverse", tovsCcsFft, FFT_INVERSE, 1},
};

TEST(GuardPages, TransformsStayInsideTheSmallestArrays) {
    size_t cases = 0;
    test::forEachKernelWidth([&](KernelWidth) {
        for (int32_t order = 0; order <= 20; ++order) {
            const size_t n = size_t{1} << order;
            // Every misalignment on both sides up to order 14; beyond it the
            // arrays are long and each side is run flush and at one
            // misalignment.
            const std::vector<size_t> misaligns =
                order <= 14 ? std::vector<size_t>{0, 1, 2, 3} : std::vector<size_t>{0, 1};
            for (const FftCall& c : kCalls) {
                const size_t count = order == 0 ? 2 : n + static_cast<size_t>(c.extraFloats);
                const std::vector<float> data = test::uniformFloats(count, static_cast<uint32_t>(order), -1.0f, 1.0f);
                std::vector<float> expect = data;
                {
                    ErrorRecorder rec;
                    c.op(expect.data(), order, c.flags);
                    ASSERT_TRUE(rec.empty()) << c.name << " order " << order;
                }
                for (GuardSide side : {GuardSide::After, GuardSide::Before})
                    for (size_t m : misaligns) {
                        GuardedPageFloats buf(count, side, m);
                        buf.fill(data.data(), count);
                        ErrorRecorder rec;
                        c.op(buf.data(), order, c.flags);
                        ++cases;
                        ASSERT_TRUE(rec.empty()) << c.name;
                        for (size_t k = 0; k < count; ++k)
                            ASSERT_EQ(test::bitsOf(buf.data()[k]), test::bitsOf(expect[k]))
                                << c.name << " order " << order << " float " << k
                                << (side == GuardSide::After ? " guard after" : " guard before") << " misalignment "
                                << m;
                    }
            }
        }
    }, KernelWidth::Avx512);
    std::printf("transforms against guard pages: %zu calls\n", cases);
}

}  // namespace
}  // namespace velkor
