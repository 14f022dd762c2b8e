// The complex-data cascade on the library's tables against a model of its
// sample step written here in plain float arithmetic, bit for bit, at every
// register width: cascades of 1 to 20 sections (one run of sections, runs of
// eight with a shorter one after), every block length up to 70 (the sample
// steps, the crossover to the wavefront, its fill and drain) and a few long
// ones, one signal split into blocks at several points, the arrays at every
// misalignment of 0-3 floats and in place.  The model is one sample at a
// time through every section, so a kernel that lets its step form, its block
// split, a run boundary or the width change a single operation fails here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "iir/complex_reference.h"
#include "iir/toviirl.h"
#include "iir/vekiirl.h"
#include "iir/vekiirl_kernels.h"
#include "support/buffers.h"
#include "support/guard_pages.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::GuardedFloats;

// The sample step of every section, each part alone, in the order the kernel
// documents: w = (v - a1'd1) - a2'd2, output = (v - c2 d2) - c1 d1 with
// c2 = a2'-b2', c1 = a1'-b1'; v = G x at the input.
class SampleStepModel {
  public:
    SampleStepModel(const float* packedTaps, int32_t sections) : g_(packedTaps[0]), q_(sections) {
        for (int32_t k = 0; k < sections; ++k) {
            const float* c = packedTaps + 1 + 4 * k;  // a1' a2' b1' b2'
            a1_.push_back(c[0]);
            a2_.push_back(c[1]);
            c2_.push_back(c[1] - c[3]);
            c1_.push_back(c[0] - c[2]);
        }
        d_.assign(4 * static_cast<size_t>(sections), 0.0f);  // d1 re, d1 im, d2 re, d2 im per section
    }

    // Interleaved samples through the cascade; the delay line carries on.
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        for (size_t i = 0; i < in.size() / 2; ++i)
            for (size_t part = 0; part < 2; ++part) {
                float v = g_ * in[2 * i + part];
                for (int32_t k = 0; k < q_; ++k) {
                    float& d1 = d_[4 * k + part];
                    float& d2 = d_[4 * k + 2 + part];
                    const float p1 = a1_[k] * d1;
                    const float u = v - p1;
                    const float p2 = a2_[k] * d2;
                    const float w = u - p2;
                    const float r2 = c2_[k] * d2;
                    const float o = v - r2;
                    const float r1 = c1_[k] * d1;
                    v = o - r1;
                    d2 = d1;
                    d1 = w;
                }
                out[2 * i + part] = v;
            }
        return out;
    }
    const std::vector<float>& delayLine() const { return d_; }

  private:
    float g_;
    int32_t q_;
    std::vector<float> a1_, a2_, c1_, c2_, d_;
};

// A cascade set up by the library on its own tables.
class TableCascade {
  public:
    explicit TableCascade(int32_t sections)
        : sections_(sections), raw_(test::randomBiquadFilter(sections, 900u + static_cast<uint32_t>(sections))) {
        float* var = raw_.data();
        tovsIirlInitBq(IIR_TYPE_LIBRARY_COPY, &var, sections, &ts_);
        buffer_ = var;
    }
    ~TableCascade() { alignedFree(buffer_); }
    TableCascade(const TableCascade&) = delete;
    TableCascade& operator=(const TableCascade&) = delete;

    bool takesTheTableSingleCascade() const {
        return iir::chooseComplexKernel(ts_.layout, ts_.order) == iir::ComplexKernelId::CascadeTableSingle;
    }

    // The model over the whole signal: outputs, then the delay line.
    std::vector<uint32_t> expected(const std::vector<float>& signal) const {
        SampleStepModel m(ts_.taps, sections_);
        return words(m.run(signal), m.delayLine());
    }

    // The signal through tovcsbIirl in blocks of `blocks`, from a cleared
    // delay line, the arrays `inOffset` / `outOffset` / `dlyOffset` floats
    // past a 32-byte boundary; in place runs the output over the input.
    std::vector<uint32_t> filtered(const std::vector<float>& signal, const std::vector<int32_t>& blocks,
                                   size_t inOffset, size_t outOffset, size_t dlyOffset, bool inPlace) {
        GuardedFloats src(signal.size(), inOffset);
        GuardedFloats dst(signal.size(), outOffset);
        GuardedFloats dly(4 * static_cast<size_t>(sections_), dlyOffset);
        src.fill(signal);
        IirDlyState ds{};
        iir::tovcIirlInitDlyl(&ts_, dly.data(), &ds);
        float* out = inPlace ? src.data() : dst.data();
        size_t at = 0;
        for (int32_t len : blocks) {
            iir::tovcsbIirl(&ts_, &ds, src.data() + at, out + at, len);
            at += 2 * static_cast<size_t>(len);
        }
        EXPECT_TRUE(src.guardsIntact() && dst.guardsIntact() && dly.guardsIntact()) << sections_ << " sections";
        return words(std::vector<float>(out, out + at), dly.values());
    }

  private:
    static std::vector<uint32_t> words(const std::vector<float>& out, const std::vector<float>& dly) {
        std::vector<uint32_t> w;
        for (float x : out) w.push_back(bitsOf(x));
        for (float x : dly) w.push_back(bitsOf(x));
        return w;
    }

    int32_t sections_;
    std::vector<float> raw_;
    float* buffer_ = nullptr;
    IirTapState ts_{};
};

std::string widthName(KernelWidth w) { return w == KernelWidth::Sse2 ? "sse2" : "avx"; }

// After a short first block (which leaves a delay line that is not clear),
// one block of each length, every misalignment, in place.
TEST(ComplexCascadeWavefront, EveryBlockLengthGivesTheSampleStepBits) {
    std::vector<int32_t> lengths;
    for (int32_t n = 1; n <= 70; ++n) lengths.push_back(n);
    for (int32_t n : {127, 500, 1031}) lengths.push_back(n);
    for (int32_t q = 1; q <= 20; ++q) {
        TableCascade c(q);
        ASSERT_TRUE(c.takesTheTableSingleCascade()) << q << " sections";
        for (int32_t n : lengths) {
            const std::vector<float> x = test::randomSignal(2 * static_cast<size_t>(n + 5), 41u + static_cast<uint32_t>(n));
            const std::vector<uint32_t> want = c.expected(x);
            test::forEachKernelWidth([&](KernelWidth w) {
                for (size_t mis = 0; mis < 4; ++mis)
                    for (bool inPlace : {false, true}) {
                        if (inPlace && mis % 2 == 1) continue;
                        ASSERT_EQ(c.filtered(x, {5, n}, mis, (mis + 1) % 4, (mis + 2) % 4, inPlace), want)
                            << q << " sections, " << n << " samples, " << widthName(w) << ", misalignment " << mis
                            << (inPlace ? ", in place" : "");
                    }
            });
        }
    }
}

// One signal in blocks that end inside a wavefront's fill or drain, on both
// sides of the sample-step crossover, and lone samples between long blocks.
TEST(ComplexCascadeWavefront, SplitSignalGivesTheSampleStepBits) {
    const std::vector<std::vector<int32_t>> splits = {
        {1, 599},           {3, 4, 5, 6, 7, 575}, {7, 8, 9, 576},   {15, 16, 17, 552},
        {23, 24, 25, 528},  {31, 32, 33, 504},    {299, 2, 299},    {128, 1, 129, 2, 127, 213},
        {9, 1, 10, 1, 579},
    };
    for (int32_t q = 1; q <= 20; ++q) {
        TableCascade c(q);
        const std::vector<float> x = test::randomSignal(2 * 600, 53u);
        const std::vector<uint32_t> want = c.expected(x);
        test::forEachKernelWidth([&](KernelWidth w) {
            for (size_t s = 0; s < splits.size(); ++s)
                for (size_t mis : {0, 3})
                    for (bool inPlace : {false, true})
                        ASSERT_EQ(c.filtered(x, splits[s], mis, 3 - mis, (mis + 1) % 4, inPlace), want)
                            << q << " sections, split " << s << ", " << widthName(w) << ", misalignment " << mis
                            << (inPlace ? ", in place" : "");
        });
    }
}

}  // namespace
}  // namespace velkor
