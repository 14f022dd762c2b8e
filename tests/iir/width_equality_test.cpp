// The avx build of the low-level IIR kernels against the sse2 one, bit
// for bit: arbitrary orders 0-20 and cascades of 1-20 sections (one
// wavefront, a wavefront of every width's size, and runs of eight sections
// with a shorter run after), real and complex data, the library's tables and
// the caller's array, over every block length up to 70 (the pair, single and
// wavefront step forms, four-sample blocks and their tails, the fill and
// drain of every wavefront) and a few long ones, at misalignments of 0-3
// floats of the input, the output and the delay line, and in place; then one
// signal split into blocks at several points, the delay line carried from
// block to block.  Outputs and the delay line after are compared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "iir/complex_reference.h"
#include "iir/toviirl.h"
#include "iir/vekiirl.h"
#include "support/buffers.h"
#include "support/width_equality.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::GuardedFloats;
using test::WidthEquality;

struct Design {
    bool biquad;
    bool complex;
    int32_t size;  // order, or number of sections
    int32_t iirType;
};

std::string nameOf(const Design& d) {
    return std::string(d.complex ? "complex " : "real ") + (d.biquad ? "sections " : "order ") + std::to_string(d.size) +
           (d.iirType == IIR_TYPE_LIBRARY_COPY ? " (tables)" : " (caller's array)");
}

// Every arbitrary order and number of sections from the smallest up to 20
// on the tables; a few on the caller's array, which no wider kernel serves
// (it must still go to the same kernel at both widths).
std::vector<Design> designs() {
    std::vector<Design> d;
    for (bool complex : {false, true}) {
        for (int32_t n = 0; n <= 20; ++n) d.push_back({false, complex, n, IIR_TYPE_LIBRARY_COPY});
        for (int32_t q = 1; q <= 20; ++q) d.push_back({true, complex, q, IIR_TYPE_LIBRARY_COPY});
        for (int32_t s : {2, 8}) {
            d.push_back({false, complex, s, IIR_TYPE_IN_PLACE});
            d.push_back({true, complex, s, IIR_TYPE_IN_PLACE});
        }
    }
    return d;
}

// A set-up tap record (and the library's buffer it may own).
class Filter {
  public:
    explicit Filter(const Design& d)
        : d_(d),
          coeffs_(d.biquad ? test::randomBiquadFilter(d.size, 300u + static_cast<uint32_t>(d.size))
                           : test::randomArbitraryFilter(d.size, 500u + static_cast<uint32_t>(d.size))) {
        float* var = coeffs_.data();
        void* arg = d.iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs_.data();
        if (d.biquad)
            tovsIirlInitBq(d.iirType, arg, d.size, &ts_);
        else
            tovsIirlInit(d.iirType, arg, d.size, &ts_);
        if (d.iirType == IIR_TYPE_LIBRARY_COPY) buffer_ = var;
    }
    ~Filter() { alignedFree(buffer_); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    size_t floatsPerSample() const { return d_.complex ? 2 : 1; }
    size_t delayFloats() const { return floatsPerSample() * static_cast<size_t>(ts_.order); }

    // The signal through the filter in blocks of `blocks` from a cleared
    // delay line; the outputs, then the delay line.  Offsets in floats past a
    // 32-byte boundary; in place runs the output over the input array.
    std::vector<uint32_t> run(const std::vector<float>& signal, const std::vector<int32_t>& blocks, size_t inOffset,
                              size_t outOffset, size_t dlyOffset, bool inPlace) {
        GuardedFloats src(signal.size(), inOffset);
        GuardedFloats dst(signal.size(), outOffset);
        GuardedFloats dly(delayFloats(), dlyOffset);
        src.fill(signal);
        IirDlyState ds{};
        float* line = ts_.order > 0 ? dly.data() : nullptr;
        if (d_.complex)
            iir::tovcIirlInitDlyl(&ts_, line, &ds);
        else
            tovsIirlInitDlyl(&ts_, line, &ds);
        float* out = inPlace ? src.data() : dst.data();
        size_t at = 0;
        for (int32_t len : blocks) {
            if (d_.complex)
                iir::tovcsbIirl(&ts_, &ds, src.data() + at, out + at, len);
            else
                tovsbIirl(&ts_, &ds, src.data() + at, out + at, len);
            at += floatsPerSample() * static_cast<size_t>(len);
        }
        std::vector<uint32_t> words;
        for (size_t k = 0; k < at; ++k) words.push_back(bitsOf(out[k]));
        for (size_t k = 0; k < delayFloats(); ++k) words.push_back(bitsOf(dly[k]));
        return words;
    }

  private:
    Design d_;
    std::vector<float> coeffs_;
    float* buffer_ = nullptr;
    IirTapState ts_{};
};

// Each block length in one call, at every misalignment of the three arrays
// (each a different one, so that they are never all aligned alike) and in
// place.  A delay line that is not cleared first would come from the run
// before; a short block first leaves one in the middle of a wavefront's
// schedule.
TEST_F(WidthEquality, IirOneBlockOfEveryLength) {
    for (const Design& d : designs()) {
        Filter f(d);
        for (int32_t n : test::lengthsAcrossGroups()) {
            const std::vector<float> x =
                test::randomSignal(f.floatsPerSample() * static_cast<size_t>(n + 3), 17u + static_cast<uint32_t>(n));
            for (size_t mis = 0; mis < 4; ++mis)
                for (bool inPlace : {false, true}) {
                    if (inPlace && mis % 2 == 1) continue;
                    const std::string what = nameOf(d) + ", " + std::to_string(n) + " samples, misalignment " +
                                             std::to_string(mis) + (inPlace ? ", in place" : "");
                    expectSameBits(what, [&] { return f.run(x, {3, n}, mis, (mis + 1) % 4, (mis + 3) % 4, inPlace); });
                }
        }
    }
}

// One signal split into blocks at several points: blocks around every
// group size and wavefront length, fill/drain lengths next to each other,
// and lone samples between long blocks.
TEST_F(WidthEquality, IirSignalSplitIntoBlocks) {
    const std::vector<std::vector<int32_t>> splits = {
        {600},
        {1, 599},
        {7, 8, 9, 576},
        {15, 16, 17, 552},
        {3, 4, 5, 6, 7, 575},
        {31, 1, 33, 1, 64, 470},
        {24, 23, 25, 8, 520},
        {300, 300},
        {299, 2, 299},
        {128, 1, 129, 2, 127, 213},
    };
    for (const Design& d : designs()) {
        Filter f(d);
        const std::vector<float> x = test::randomSignal(f.floatsPerSample() * 600, 23u);
        for (size_t s = 0; s < splits.size(); ++s)
            for (size_t mis : {0, 3}) {
                const std::string what = nameOf(d) + ", split " + std::to_string(s) + ", misalignment " + std::to_string(mis);
                expectSameBits(what, [&] { return f.run(x, splits[s], mis, 3 - mis, (mis + 2) % 4, false); });
            }
    }
}

// The real cascades of two or more sections on the tables give the bits of
// the single steps whatever the split; the 256-bit wavefront's own fill and
// drain must keep that at every width.
TEST_F(WidthEquality, RealCascadeSplitGivesTheUnsplitBits) {
    const std::vector<std::vector<int32_t>> splits = {{1, 599}, {7, 8, 9, 576}, {15, 16, 17, 552}, {299, 2, 299}};
    for (int32_t q = 2; q <= 20; ++q) {
        const Design d{true, false, q, IIR_TYPE_LIBRARY_COPY};
        Filter f(d);
        const std::vector<float> x = test::randomSignal(600, 29u);
        for (KernelWidth w : {KernelWidth::Sse2, KernelWidth::Avx}) {
            ASSERT_TRUE(forceKernelWidth(w));
            const std::vector<uint32_t> whole = f.run(x, {600}, 1, 2, 0, false);
            for (const auto& split : splits)
                ASSERT_EQ(f.run(x, split, 1, 2, 0, false), whole) << nameOf(d) << ", width " << static_cast<int>(w);
        }
    }
}

}  // namespace
}  // namespace velkor
