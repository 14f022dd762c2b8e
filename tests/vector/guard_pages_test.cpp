// The vector functions on buffers that sit against an inaccessible page, at
// every length up to a few SIMD groups past the longest peel, at every
// misalignment of every buffer, on both sides: a load or store beyond either
// end faults.  Each call must also give exactly the bits of the same call on
// ordinary aligned buffers.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "support/guard_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;
using test::GuardedPageFloats;

struct Buffer {
    int perElement;  // floats per element (2 for complex values)
    bool input;      // filled with data; otherwise starts as filler bytes
    float lo, hi;    // range of the data
};

struct VectorOp {
    const char* name;
    std::vector<Buffer> buffers;
    std::function<void(float* const* b, int32_t n)> run;
};

const std::vector<VectorOp>& vectorOps() {
    static const std::vector<VectorOp> ops = {
        {"tovsbMpy1", {{1, true, -4, 4}}, [](float* const* b, int32_t n) { tovsbMpy1(-1.75f, b[0], n); }},
        {"tovsbAbs1", {{1, true, -4, 4}}, [](float* const* b, int32_t n) { tovsbAbs1(b[0], n); }},
        {"tovsbSqrt1", {{1, true, 0, 4}}, [](float* const* b, int32_t n) { tovsbSqrt1(b[0], n); }},
        {"tovsbThresh1 below", {{1, true, -4, 4}},
         [](float* const* b, int32_t n) { tovsbThresh1(b[0], n, 0.5f, CLIP_BELOW); }},
        {"tovsbThresh1 above", {{1, true, -4, 4}},
         [](float* const* b, int32_t n) { tovsbThresh1(b[0], n, 0.5f, CLIP_ABOVE); }},
        {"tovsbLn2", {{1, true, 0.01f, 100}, {1, false, 0, 0}},
         [](float* const* b, int32_t n) { tovsbLn2(b[0], b[1], n); }},
        {"tovsbLn2 in place", {{1, true, 0.01f, 100}}, [](float* const* b, int32_t n) { tovsbLn2(b[0], b[0], n); }},
        {"tovcbCartToPolar", {{2, true, -3, 3}, {1, false, 0, 0}, {1, false, 0, 0}},
         [](float* const* b, int32_t n) { tovcbCartToPolar(b[0], b[1], b[2], n); }},
        {"tovcbPolarToCart", {{1, true, 0, 2}, {1, true, -3, 3}, {2, false, 0, 0}},
         [](float* const* b, int32_t n) { tovcbPolarToCart(b[0], b[1], b[2], n); }},
    };
    return ops;
}

// Lengths: every count through several peels and groups, whole turns of
// the wider logarithm (96 and 192, against both ends), and a few long ones
// (4099 floats run over a page).
std::vector<int32_t> lengths() {
    std::vector<int32_t> n;
    for (int32_t i = 1; i <= 40; ++i) n.push_back(i);
    for (int32_t i : {63, 64, 65, 96, 192, 257, 4099}) n.push_back(i);
    return n;
}

TEST(GuardPages, VectorFunctionsStayInsideTheirBuffers) {
    size_t cases = 0;
    test::forEachKernelWidth([&](KernelWidth) {
        for (const VectorOp& op : vectorOps()) {
            const size_t nb = op.buffers.size();
            const auto placements = test::allGuardPlacements(nb);
            for (int32_t n : lengths()) {
                // The data and the result on ordinary buffers.
                std::mt19937 gen(static_cast<uint32_t>(n));
                std::vector<std::vector<float>> data(nb), expect(nb);
                for (size_t i = 0; i < nb; ++i) {
                    const Buffer& b = op.buffers[i];
                    const size_t count = static_cast<size_t>(n) * static_cast<size_t>(b.perElement);
                    data[i] = b.input ? test::uniformFloats(count, gen(), b.lo, b.hi)
                                      : std::vector<float>(count, test::floatOf(0xA5A5A5A5u));
                    expect[i] = data[i];
                }
                std::vector<float*> plain;
                for (auto& e : expect) plain.push_back(e.data());
                {
                    ErrorRecorder rec;
                    op.run(plain.data(), n);
                    ASSERT_TRUE(rec.empty()) << op.name << " n " << n;
                }
                for (const auto& p : placements) {
                    std::vector<std::unique_ptr<GuardedPageFloats>> bufs;
                    std::vector<float*> ptrs;
                    for (size_t i = 0; i < nb; ++i) {
                        bufs.push_back(std::make_unique<GuardedPageFloats>(data[i].size(), p.side, p.misalign[i]));
                        bufs.back()->fill(data[i].data(), data[i].size());
                        ptrs.push_back(bufs.back()->data());
                    }
                    ErrorRecorder rec;
                    op.run(ptrs.data(), n);
                    ++cases;
                    ASSERT_TRUE(rec.empty()) << op.name;
                    for (size_t i = 0; i < nb; ++i)
                        for (size_t k = 0; k < expect[i].size(); ++k)
                            ASSERT_EQ(test::bitsOf(ptrs[i][k]), test::bitsOf(expect[i][k]))
                                << op.name << " n " << n << " buffer " << i << " element " << k
                                << (p.side == test::GuardSide::After ? " guard after" : " guard before")
                                << " misalignment " << p.misalign[i];
                }
            }
        }
    }, KernelWidth::Avx2);
    std::printf("vector functions against guard pages: %zu calls\n", cases);
}

}  // namespace
}  // namespace velkor
