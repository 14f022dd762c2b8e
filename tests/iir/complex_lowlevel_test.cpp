// The complex-data low-level filter tovcsbIirl and the complex delay-line
// set-up tovcIirlInitDlyl: worked examples, the rounding of every path, the
// double reference, block splits, in place, alignment and the checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/memory.h"
#include "iir/complex_reference.h"
#include "iir/toviirl.h"
#include "iir/vekiirl.h"
#include "iir/vekiirl_kernels.h"
#include "iir/vekiirl_setup.h"
#include "iir/vekiirl_tables.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor::iir {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::GuardedFloats;
using test::reportIs;

// Drives the complex filter and its delay-line set-up over guarded arrays and checks the results
// in several ways: hand-worked values, scalar models that must match bit for bit, and a
// double-precision reference with a tolerance. A Config yields raw coefficients, Taps turns them
// into a tap state through the set-up routines, and runBlocks attaches a cleared delay line and
// feeds the signal block by block. For the bit comparison, chooseComplexKernel names the path and
// modelBlock replays the same blocks with the matching model. The delay line is the only state
// that passes from one block to the next, so set-up, attach and filtering must come in that order.
enum class Form { Arbitrary, Biquad };

// A tap state made by the library's own set-up from raw coefficients, either
// normalised in a caller's array (iirType 0) or copied into the library's
// buffer with its tables (iirType 2).
class Taps {
  public:
    // The library-copy type takes the address of a pointer instead of the array: var goes in
    // pointing at the raw coefficients and is read back afterwards as the library's buffer, which
    // this object then owns. With the other type var stays on array_ and buffer_ stays null, so
    // the vector alone owns the memory.
    Taps(Form form, int32_t iirType, std::vector<float> raw, int32_t size) : array_(std::move(raw)) {
        void* arg = array_.data();
        float* var = array_.data();
        if (iirType == IIR_TYPE_LIBRARY_COPY) arg = &var;
        const TapSetupResult r = form == Form::Arbitrary ? setupArbitraryTaps(iirType, arg, size, &tap_)
                                                         : setupBiquadTaps(iirType, arg, size, &tap_);
        EXPECT_EQ(r, TAPSETUP_OK);
        if (iirType == IIR_TYPE_LIBRARY_COPY) buffer_ = var;
    }
    ~Taps() { alignedFree(buffer_); }
    // A copy would hold the same buffer_ and free it a second time, and its tap state would still
    // point at the first object's coefficients.
    Taps(const Taps&) = delete;
    Taps& operator=(const Taps&) = delete;

    IirTapState* state() { return &tap_; }
    int32_t order() const { return tap_.order; }
    // These are the coefficients after set-up, the ones the kernel reads too. A model fed from
    // here checks the recurrence and its rounding, not the normalisation.
    const float* taps() const { return tap_.taps; }

  private:
    std::vector<float> array_;
    float* buffer_ = nullptr;
    IirTapState tap_{};
};

// ---- a scalar model of each path, one part at a time ------------------------
//
// Written from the documented recurrences and precisions, sample by sample
// and part by part, so that it shares no structure with the vector kernels:
// "double" marks what a step carries in double, "float" what is rounded.

double dbl(float x) { return static_cast<double>(x); }
// Each call marks a point where a model drops from double to float. Moving or merging one changes
// the expected bits even where the algebra stays the same.
float rnd(double x) { return static_cast<float>(x); }

struct PartState {
    // One entry per filter order. The arbitrary models keep partial sums here, with d[0] due in
    // the next output; the cascade models keep two past values per section, the newer one first.
    std::vector<float> d;  // one part of the complex delay line
};

// One single-precision product per sample and no state, so block boundaries cannot affect the
// result.
void modelGain(const float* t, const std::vector<float>& x, std::vector<float>& y) {
    for (size_t i = 0; i < x.size(); ++i) y[i] = t[0] * x[i];
}

// Coefficients lie as b0, b1, a1; the normalised a0 is not stored. With b = (1, 0), a1 = -0.5 and
// input 1 from rest, the output is 1 and the new state is 0 + 0.5 * 1 = 0.5.
void modelFirstOrder(const float* t, PartState& s, const std::vector<float>& x, std::vector<float>& y) {
    for (size_t i = 0; i < x.size(); ++i) {
        const double out = dbl(t[0]) * x[i] + s.d[0];
        y[i] = rnd(out);
        // The feedback takes the unrounded double out, not the float in y[i]. Using y[i] would add
        // a rounding and change the state's last bits.
        s.d[0] = rnd(dbl(t[1]) * x[i] - dbl(t[2]) * out);
    }
}

// Takes two samples per step and rounds the delay line once per pair, so the bits depend on where
// a block starts and ends. Needs n of at least 2, because d[1] and d[n - 2] are addressed.
void modelArbitraryDouble(const float* t, int64_t n, PartState& s, const std::vector<float>& x,
                       std::vector<float>& y) {
    auto b = [&](int64_t k) { return dbl(t[k]); };
    // The b coefficients fill t[0] to t[n] and a_1 follows at t[n + 1], so k must start at 1 here:
    // a(0) would read b_n.
    auto a = [&](int64_t k) { return dbl(t[n + k]); };
    std::vector<float>& d = s.d;
    size_t i = 0;
    for (; i + 2 <= x.size(); i += 2) {
        const double x0 = x[i], x1 = x[i + 1];
        const double y0 = b(0) * x0 + d[0];
        // The terms b1 * x0 - a1 * y0 + d[1] are what a single step would have stored in d[0].
        // Here they go straight into y1 in double, without the rounding that storing them would
        // bring.
        const double y1 = b(0) * x1 + b(1) * x0 - a(1) * y0 + d[1];
        y[i] = rnd(y0);
        y[i + 1] = rnd(y1);
        // Writing in place works because entry k is read while entry k - 2 is written, so no old
        // value is lost. For n = 2 the loop is empty and the two lines after it set the whole
        // delay line.
        for (int64_t k = 2; k < n; ++k)
            d[k - 2] = rnd(d[k] + b(k - 1) * x1 - a(k - 1) * y1 + b(k) * x0 - a(k) * y0);
        // The last two entries have no older entry to add, since d[n] does not exist.
        d[n - 2] = rnd(b(n - 1) * x1 - a(n - 1) * y1 + b(n) * x0 - a(n) * y0);
        d[n - 1] = rnd(b(n) * x1 - a(n) * y1);
    }
    // An odd block ends with one single step that shifts the line by one instead of two. The split
    // {3, 5} thus runs a pair and a single, then two pairs and a single, and rounds differently
    // from one block of 8.
    if (i < x.size()) {
        const double xv = x[i];
        const double yv = b(0) * xv + d[0];
        y[i] = rnd(yv);
        for (int64_t k = 1; k < n; ++k) d[k - 1] = rnd(d[k] + b(k) * xv - a(k) * yv);
        d[n - 1] = rnd(b(n) * xv - a(n) * yv);
    }
}

// Differs from the double model in its feedback: the rounded y0 and y1 go back into the delay
// line. The kernel choice brings only orders from 3 up here.
void modelArbitraryTableSingle(const float* t, int64_t n, PartState& s, const std::vector<float>& x,
                       std::vector<float>& y) {
    auto b = [&](int64_t k) { return t[k]; };
    auto a = [&](int64_t k) { return t[n + k]; };
    std::vector<float>& d = s.d;
    size_t i = 0;
    for (; i + 2 <= x.size(); i += 2) {
        const float x0 = x[i], x1 = x[i + 1];
        const float t0 = b(0) * x0 + d[0];  // single precision: product, then sum
        const float t1 = b(0) * x1 + d[1];
        const float y0 = t0;
        // Only the correction from the previous sample is carried in double; t1 has already been
        // rounded twice, after its product and after its sum.
        const float y1 = rnd(dbl(t1) + (dbl(b(1)) * x0 - dbl(a(1)) * y0));
        y[i] = y0;
        y[i + 1] = y1;
        // v[k][j]: b_k'x_j - a_k'y_j in single precision.
        std::vector<float> v0(n + 1), v1(n + 1);
        // Both products are rounded before they are subtracted. Index 0 stays unused, and v0[1] is
        // not read below because that term has already entered y1 in double.
        for (int64_t k = 1; k <= n; ++k) {
            const float p = b(k) * x0, q = a(k) * y0;
            v0[k] = p - q;
            const float p1 = b(k) * x1, q1 = a(k) * y1;
            v1[k] = p1 - q1;
        }
        // The old line stays whole in d while next is filled. The loop sets entries 0 to n - 3 and
        // the two lines after it set n - 2 and n - 1, so no copied value survives.
        std::vector<float> next(d);
        // Three floats are added in double and rounded once; float additions here would round
        // twice.
        for (int64_t k = 2; k < n; ++k) next[k - 2] = rnd(dbl(v1[k - 1]) + dbl(d[k]) + dbl(v0[k]));
        next[n - 2] = rnd(dbl(v1[n - 1]) + dbl(v0[n]));
        next[n - 1] = v1[n];
        d = next;
    }
    if (i < x.size()) {
        const float xv = x[i];
        // Product and sum are both in double with one rounding, unlike t0 in the pair loop, where
        // the product is rounded first. The same sample may therefore differ in its last bit when
        // a split makes it the odd one out.
        const float yv = rnd(dbl(b(0)) * xv + dbl(d[0]));
        y[i] = yv;
        int64_t k = 1;
        for (; k + 1 < n; ++k) {  // entries that go in pairs: single precision
            const float p = b(k) * xv, q = a(k) * yv;
            const float diff = p - q;
            d[k - 1] = diff + d[k];
        }
        // With N-1 odd the last entry goes alone, in double.
        if ((n - 1) % 2 == 1) {
            // For n = 4 the loop has handled d[0] and d[1] as a pair, which leaves d[2] alone for
            // this line.
            d[n - 2] = rnd((dbl(b(n - 1)) * xv - dbl(a(n - 1)) * yv) + dbl(d[n - 1]));
        } else {
            // For n = 3 the loop has handled only d[0]; d[1] is the second half of that pair and
            // so stays in single precision.
            const float p = b(n - 1) * xv, q = a(n - 1) * yv;
            const float diff = p - q;
            d[n - 2] = diff + d[n - 1];
        }
        // The newest entry has no older one to add and is formed in double, whereas the pair loop
        // stores v1[n] from single-precision products.
        d[n - 1] = rnd(dbl(b(n)) * xv - dbl(a(n)) * yv);
    }
}

// The overall gain is t[0], followed by a1, a2, b1, b2 for each section; a section's leading b is
// 1 because the gain has been taken out. The delay line holds two values per section, so d needs 2
// * q entries.
void modelCascadeDouble(const float* t, int64_t q, PartState& s, const std::vector<float>& x,
                     std::vector<float>& y) {
    std::vector<float>& d = s.d;
    // Hands back the section's output and, through w, the value that enters its delay line. Both
    // stay in double, so rounding is left to the caller.
    auto section = [&](int64_t k, double v, double d1, double d2, double& w) {
        const double a1 = t[4 * k + 1], a2 = t[4 * k + 2], b1 = t[4 * k + 3], b2 = t[4 * k + 4];
        w = v - a1 * d1 - a2 * d2;
        return w + b1 * d1 + b2 * d2;
    };
    size_t i = 0;
    for (; i + 2 <= x.size(); i += 2) {
        double v0 = dbl(t[0]) * x[i], v1 = dbl(t[0]) * x[i + 1];
        for (int64_t k = 0; k < q; ++k) {
            double w0, w1;
            const double d1 = d[2 * k], d2 = d[2 * k + 1];
            v0 = section(k, v0, d1, d2, w0);
            // The second sample sees w0, still unrounded, as its newer delay value and the old d1
            // as its older one. Reading w0 back from the delay line would add a rounding between
            // the two samples.
            v1 = section(k, v1, w0, d1, w1);
            d[2 * k] = rnd(w1);
            d[2 * k + 1] = rnd(w0);
        }
        y[i] = rnd(v0);
        y[i + 1] = rnd(v1);
    }
    // The leftover sample moves each section's line by one place. The older slot must be filled
    // first, or the newer value would be overwritten before it is moved.
    if (i < x.size()) {
        double v = dbl(t[0]) * x[i];
        for (int64_t k = 0; k < q; ++k) {
            double w;
            const double d1 = d[2 * k], d2 = d[2 * k + 1];
            v = section(k, v, d1, d2, w);
            d[2 * k + 1] = d[2 * k];
            d[2 * k] = rnd(w);
        }
        y[i] = rnd(v);
    }
}

// Works sample by sample with a float state, so block lengths do not change its bits. Apart from
// the gain product, which is formed in double and rounded, everything is in single precision.
void modelCascadeTableSingle(const float* t, int64_t q, PartState& s, const std::vector<float>& x,
                     std::vector<float>& y) {
    std::vector<float>& d = s.d;
    for (size_t i = 0; i < x.size(); ++i) {
        float v = rnd(dbl(t[0]) * x[i]);
        for (int64_t k = 0; k < q; ++k) {
            const float a1 = t[4 * k + 1], a2 = t[4 * k + 2], b1 = t[4 * k + 3], b2 = t[4 * k + 4];
            // Combining a and b gives the output without going through w: v - (a2 - b2) * d2 - (a1
            // - b1) * d1. With a1 = 0.25, b1 = 2, v = 0, d1 = 0.5 and d2 = 0 this is 1.75 * 0.5 =
            // 0.875, while w becomes -0.125.
            const float c2 = a2 - b2, c1 = a1 - b1;
            const float d1 = d[2 * k], d2 = d[2 * k + 1];
            const float p1 = a1 * d1, p2 = a2 * d2, r2 = c2 * d2, r1 = c1 * d1;
            // The order of the subtractions is part of the expected result: the output takes off
            // the d2 term first and the d1 term second, while w takes them the other way round.
            const float u = v - p1, o = v - r2;
            const float w = u - p2;
            v = o - r1;
            d[2 * k + 1] = d1;
            d[2 * k] = w;
        }
        y[i] = v;
    }
}

// One block through the model of `path`: both parts, one after the other.
void modelBlock(ComplexKernelId path, const float* t, int64_t n, std::vector<float>& dly,
                const std::vector<float>& in, std::vector<float>& out) {
    const size_t count = in.size() / 2;
    // The coefficients are real, so the two parts never mix: part 0 takes the even floats and part
    // 1 the odd ones, in the signal and in the delay line alike.
    for (size_t part = 0; part < 2; ++part) {
        PartState s;
        for (int64_t k = 0; k < n; ++k) s.d.push_back(dly[2 * k + part]);
        std::vector<float> x(count), y(count);
        for (size_t i = 0; i < count; ++i) x[i] = in[2 * i + part];
        // The cascade models count sections, and each section adds 2 to the order, hence n / 2.
        switch (path) {
            case ComplexKernelId::Gain: modelGain(t, x, y); break;
            case ComplexKernelId::FirstOrder: modelFirstOrder(t, s, x, y); break;
            case ComplexKernelId::ArbitraryDouble: modelArbitraryDouble(t, n, s, x, y); break;
            case ComplexKernelId::ArbitraryTableSingle: modelArbitraryTableSingle(t, n, s, x, y); break;
            case ComplexKernelId::CascadeDouble: modelCascadeDouble(t, n / 2, s, x, y); break;
            case ComplexKernelId::CascadeTableSingle: modelCascadeTableSingle(t, n / 2, s, x, y); break;
        }
        for (size_t i = 0; i < count; ++i) out[2 * i + part] = y[i];
        // The state goes back interleaved into the caller's delay line, which is how the next
        // block picks up from this one.
        for (int64_t k = 0; k < n; ++k) dly[2 * k + part] = s.d[k];
    }
}

// ---- the filters under test ----------------------------------------------------

struct Config {
    Form form;
    int32_t iirType;
    int32_t size;  // order, or number of sections
};

// Labels failure messages, for example "sections 3, iirType 2".
std::string describe(const Config& c) {
    return std::string(c.form == Form::Arbitrary ? "order " : "sections ") + std::to_string(c.size) +
           ", iirType " + std::to_string(c.iirType);
}

std::vector<float> rawCoefficients(const Config& c) {
    // Every configuration gets a seed of its own: order 3 with type 2 gives 314, three sections
    // with type 0 give 350.
    const uint32_t seed = static_cast<uint32_t>(100 * c.size + 7 * c.iirType + (c.form == Form::Biquad ? 50 : 0));
    return c.form == Form::Arbitrary ? test::randomArbitraryFilter(c.size, seed)
                                     : test::randomBiquadFilter(c.size, seed);
}

// Orders 0 to 8 and cascades of 1 to 6 sections, each in a caller's array
// (double-step paths) and in the library's buffer (the table-driven kernels from order 3
// and from one section on).
std::vector<Config> allConfigs() {
    // Nine orders and six cascades for each of two types make 30 configurations.
    std::vector<Config> v;
    for (int32_t type : {0, 2}) {
        for (int32_t order = 0; order <= 8; ++order) v.push_back({Form::Arbitrary, type, order});
        for (int32_t q : {1, 2, 3, 4, 5, 6}) v.push_back({Form::Biquad, type, q});
    }
    return v;
}

// Block-length sequences: single blocks of every length up to 9 plus longer
// ones, and splits mixing odd and even lengths.
const std::vector<std::vector<int32_t>>& splits() {
    // The zero lengths in {0, 4, 0, 3} check that an empty block before or between others leaves
    // the state alone.
    static const std::vector<std::vector<int32_t>> s = {
        {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {17}, {1, 1, 1}, {3, 5}, {2, 2, 2}, {5, 7}, {1, 2, 3, 4}, {0, 4, 0, 3}, {6, 1, 1, 6},
    };
    return s;
}

// Runs `in` through tovcsbIirl in blocks of `lengths`, from a cleared delay
// line, with the arrays at the given float offsets.
struct BlockRun {
    std::vector<float> out;
    // Interleaved like the signal, two floats per order, and empty for order 0.
    std::vector<float> dly;
    bool guardsIntact;
};

// The lengths must add up to exactly the complex samples in `in`, that is totalFloats(lengths) ==
// in.size(). The offsets count floats, and every call attaches a newly cleared delay line, so one
// Taps object can serve many runs.
BlockRun runBlocks(Taps& taps, const std::vector<float>& in, const std::vector<int32_t>& lengths, size_t inOffset = 0,
              size_t outOffset = 0, size_t dlyOffset = 0, bool inPlace = false) {
    const int64_t n = taps.order();
    GuardedFloats src(in.size(), inOffset);
    GuardedFloats dst(in.size(), outOffset);
    GuardedFloats dly(static_cast<size_t>(2 * n), dlyOffset);
    src.fill(in);
    IirDlyState ds{};
    // Order 0 has no delay entries, so null is passed instead of a pointer to an empty array.
    tovcIirlInitDlyl(taps.state(), n > 0 ? dly.data() : nullptr, &ds);
    // In place, the output overwrites src and dst is left out of the run. The result is therefore
    // read through `out`, and the guards of all three arrays are checked either way.
    float* out = inPlace ? src.data() : dst.data();
    size_t at = 0;
    for (int32_t len : lengths) {
        tovcsbIirl(taps.state(), &ds, src.data() + at, out + at, len);
        // A block length counts complex samples and each takes two floats: {3, 1} starts its
        // blocks at floats 0 and 6.
        at += 2 * static_cast<size_t>(len);
    }
    BlockRun r;
    r.out.assign(out, out + in.size());
    r.dly = dly.values();
    r.guardsIntact = src.guardsIntact() && dst.guardsIntact() && dly.guardsIntact();
    return r;
}

size_t totalFloats(const std::vector<int32_t>& lengths) {
    size_t n = 0;
    for (int32_t len : lengths) n += 2 * static_cast<size_t>(len);
    return n;
}

// ---- kernel choice -------------------------------------------------------------

TEST(ComplexIirlPaths, ChosenByLayoutAndOrderAlone) {
    struct Case {
        int32_t layout, order;
        ComplexKernelId path;
    };
    // The table layouts do not always lead to a table kernel: arbitrary filters need order 3 and
    // cascades order 2, and below that the choice falls back to the paths shared with the plain
    // layouts.
    const Case cases[] = {
        {IIR_ARB_PLAIN, 0, ComplexKernelId::Gain},
        {IIR_ARB_PLAIN, 1, ComplexKernelId::FirstOrder},
        {IIR_ARB_PLAIN, 2, ComplexKernelId::ArbitraryDouble},
        {IIR_ARB_PLAIN, 9, ComplexKernelId::ArbitraryDouble},
        {IIR_ARB_TABLES, 0, ComplexKernelId::Gain},
        {IIR_ARB_TABLES, 1, ComplexKernelId::FirstOrder},
        {IIR_ARB_TABLES, 2, ComplexKernelId::ArbitraryDouble},
        {IIR_ARB_TABLES, 3, ComplexKernelId::ArbitraryTableSingle},
        {IIR_ARB_TABLES, 8, ComplexKernelId::ArbitraryTableSingle},
        {IIR_BQ_PLAIN, 2, ComplexKernelId::CascadeDouble},
        {IIR_BQ_PLAIN, 10, ComplexKernelId::CascadeDouble},
        {IIR_BQ_TABLES, 0, ComplexKernelId::CascadeDouble},
        {IIR_BQ_TABLES, 1, ComplexKernelId::CascadeDouble},
        {IIR_BQ_TABLES, 2, ComplexKernelId::CascadeTableSingle},
        {IIR_BQ_TABLES, 10, ComplexKernelId::CascadeTableSingle},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseComplexKernel(c.layout, c.order), c.path) << "layout " << c.layout << " order " << c.order;
}

// ---- worked examples -------------------------------------------------------------

TEST(ComplexIirl, FirstOrderImpulseResponseIsTheSameInEverySplit) {
    // b = (1, 0), a = (1, -0.5): y[n] = x[n] + 0.5 y[n-1].
    const std::vector<float> in = {1, 2, 0, 0, 0, 0, 0, 0};
    // The imaginary input is twice the real one, so each pair is (v, 2v) with v halving every
    // sample. All values are powers of two, so no path rounds and every split must agree exactly.
    const std::vector<float> want = {1, 2, 0.5f, 1, 0.25f, 0.5f, 0.125f, 0.25f};
    for (int32_t type : {0, 2}) {
        for (const std::vector<int32_t>& lengths : std::vector<std::vector<int32_t>>{{4}, {1, 1, 1, 1}, {3, 1}, {1, 3}, {2, 2}}) {
            Taps taps(Form::Arbitrary, type, {1, 0, 1, -0.5f}, 1);
            BlockRun r = runBlocks(taps, in, lengths);
            EXPECT_EQ(r.out, want) << "iirType " << type << ", " << lengths.size() << " blocks";
            // The state is half the last output: 0.5 * 0.125 and 0.5 * 0.25.
            EXPECT_EQ(r.dly, (std::vector<float>{0.0625f, 0.125f}));
            EXPECT_TRUE(r.guardsIntact);
        }
    }
}

TEST(ComplexIirl, BiquadExampleGivesItsOutputsAndDelayEntries) {
    const std::vector<float> in = {1, 1, 0, 0, 0, 0};
    const std::vector<float> want = {0.5f, 0.5f, 0.875f, 0.875f, 0.21875f, 0.21875f};
    for (int32_t type : {0, 2}) {  // double-step cascade, table-driven cascade
        for (const std::vector<int32_t>& lengths : std::vector<std::vector<int32_t>>{{3}, {1, 1, 1}, {2, 1}, {1, 2}}) {
            // The raw section is b = (1, 2, 1), a = (2, 0.5, 0.25). Dividing by a0 and taking out
            // the gain 0.5 leaves b1 = 2, b2 = 1, a1 = 0.25, a2 = 0.125. The second output is then
            // -0.125 + 2 * 0.5 = 0.875.
            Taps taps(Form::Biquad, type, {1, 2, 1, 2, 0.5f, 0.25f}, 1);
            BlockRun r = runBlocks(taps, in, lengths);
            EXPECT_EQ(r.out, want) << "iirType " << type;
            // The newer value of both parts comes first, then the older: -0.25 * -0.125 - 0.125 *
            // 0.5 = -0.03125, and before it -0.25 * 0.5 = -0.125.
            EXPECT_EQ(r.dly, (std::vector<float>{-0.03125f, -0.03125f, -0.125f, -0.125f})) << "iirType " << type;
        }
    }
}

TEST(ComplexIirl, OrderZeroScalesBothPartsByTheNormalisedGain) {
    for (int32_t type : {0, 2}) {
        for (int32_t len : {1, 2, 3, 8, 9}) {
            // The gain is b0 / a0 = 2 / 4 = 0.5.
            Taps taps(Form::Arbitrary, type, {2, 4}, 0);
            const std::vector<float> in = test::randomSignal(2 * static_cast<size_t>(len), 3);
            BlockRun r = runBlocks(taps, in, {len});
            for (size_t i = 0; i < in.size(); ++i) EXPECT_EQ(r.out[i], in[i] * 0.5f) << i;
            EXPECT_TRUE(r.guardsIntact);
        }
    }
}

// ---- rounding and recurrences ------------------------------------------------------

TEST(ComplexIirl, EveryPathRoundsAsDocumentedInEverySplit) {
    for (const Config& c : allConfigs()) {
        Taps taps(c.form, c.iirType, rawCoefficients(c), c.size);
        // The model follows the library's own choice of kernel, so a wrong choice would go
        // unnoticed here; the table of layouts and orders above covers that.
        const ComplexKernelId path = chooseComplexKernel(taps.state()->layout, taps.order());
        for (const std::vector<int32_t>& lengths : splits()) {
            const std::vector<float> in = test::randomSignal(totalFloats(lengths), 11);
            BlockRun r = runBlocks(taps, in, lengths);
            std::vector<float> dly(2 * static_cast<size_t>(taps.order()), 0.0f);
            std::vector<float> want(in.size());
            size_t at = 0;
            for (int32_t len : lengths) {
                // The model must run over the same blocks as the filter, with dly carried along.
                // The double-step paths pair samples from the start of each block, so one pass
                // over the whole signal would round differently.
                std::vector<float> blockIn(in.begin() + at, in.begin() + at + 2 * len), blockOut(blockIn.size());
                modelBlock(path, taps.taps(), taps.order(), dly, blockIn, blockOut);
                std::copy(blockOut.begin(), blockOut.end(), want.begin() + at);
                at += 2 * static_cast<size_t>(len);
            }
            ASSERT_TRUE(r.guardsIntact) << describe(c);
            for (size_t i = 0; i < want.size(); ++i)
                ASSERT_EQ(bitsOf(r.out[i]), bitsOf(want[i])) << describe(c) << ", split of " << lengths.size() << " @" << i;
            for (size_t i = 0; i < dly.size(); ++i)
                ASSERT_EQ(bitsOf(r.dly[i]), bitsOf(dly[i])) << describe(c) << ", delay float " << i;
        }
    }
}

TEST(ComplexIirl, EveryPathFollowsTheDoubleReference) {
    // Each split adds up to 96 samples, so the same seed and length apply to all of them and only
    // the block boundaries differ.
    const std::vector<std::vector<int32_t>> longSplits = {{96}, {1, 30, 7, 58}, {2, 3, 91}};
    for (const Config& c : allConfigs()) {
        const std::vector<float> raw = rawCoefficients(c);
        for (const std::vector<int32_t>& lengths : longSplits) {
            Taps taps(c.form, c.iirType, raw, c.size);
            const std::vector<float> in = test::randomSignal(totalFloats(lengths), 23);
            BlockRun r = runBlocks(taps, in, lengths);
            // The reference starts from the raw coefficients, so it also covers the normalisation
            // in set-up, which the bit-exact models take as given. It carries double precision,
            // hence a tolerance instead of equal bits.
            const std::vector<double> want = c.form == Form::Arbitrary ? test::referenceArbitrary(raw, c.size, in)
                                                                       : test::referenceCascade(raw, c.size, in);
            EXPECT_LT(test::relativeError(r.out, want), 2e-5) << describe(c);
        }
    }
}

TEST(ComplexIirl, RealInputKeepsImaginaryPartsZero) {
    for (const Config& c : allConfigs()) {
        Taps taps(c.form, c.iirType, rawCoefficients(c), c.size);
        std::vector<float> in = test::randomSignal(2 * 21, 5);
        // Odd indices are the imaginary parts. With these inputs and the starting state at zero,
        // anything other than zero there would have leaked from the real part.
        for (size_t i = 1; i < in.size(); i += 2) in[i] = 0.0f;
        BlockRun r = runBlocks(taps, in, {4, 17});
        for (size_t i = 1; i < in.size(); i += 2) ASSERT_EQ(r.out[i], 0.0f) << describe(c) << " @" << i;
    }
}

// ---- in place, alignment, empty blocks --------------------------------------------

TEST(ComplexIirl, InPlaceAndMisalignedArraysGiveTheSameBits) {
    struct Placement {
        size_t in, out, dly;
        bool inPlace;
    };
    const Placement placements[] = {{0, 0, 0, true}, {1, 1, 1, true}, {1, 0, 0, false}, {0, 3, 0, false},
                                    {0, 0, 1, false}, {2, 1, 3, false}, {3, 3, 2, true}};
    for (const Config& c : allConfigs()) {
        // An odd block, an even one and a mixture, so that pairs and the leftover sample both meet
        // every placement.
        for (const std::vector<int32_t>& lengths : std::vector<std::vector<int32_t>>{{11}, {12}, {1, 4, 3}}) {
            Taps taps(c.form, c.iirType, rawCoefficients(c), c.size);
            const std::vector<float> in = test::randomSignal(totalFloats(lengths), 31);
            // The baseline uses separate arrays, all at offset 0; every placement must reproduce
            // its outputs and its delay line.
            const BlockRun base = runBlocks(taps, in, lengths);
            for (const Placement& p : placements) {
                const BlockRun r = runBlocks(taps, in, lengths, p.in, p.out, p.dly, p.inPlace);
                ASSERT_TRUE(r.guardsIntact) << describe(c);
                for (size_t i = 0; i < in.size(); ++i)
                    ASSERT_EQ(bitsOf(r.out[i]), bitsOf(base.out[i])) << describe(c) << " placement " << p.in << p.out << p.dly << p.inPlace;
                for (size_t i = 0; i < base.dly.size(); ++i) ASSERT_EQ(bitsOf(r.dly[i]), bitsOf(base.dly[i])) << describe(c);
            }
        }
    }
}

TEST(ComplexIirl, EmptyBlockWritesNothingAndKeepsTheDelayLine) {
    for (const Config& c : allConfigs()) {
        Taps taps(c.form, c.iirType, rawCoefficients(c), c.size);
        const int64_t n = taps.order();
        GuardedFloats dly(static_cast<size_t>(2 * n));
        IirDlyState ds{};
        tovcIirlInitDlyl(taps.state(), n > 0 ? dly.data() : nullptr, &ds);
        std::vector<float> in = test::randomSignal(2 * 5, 2);
        std::vector<float> first(in.size());
        tovcsbIirl(taps.state(), &ds, in.data(), first.data(), 5);  // a state that is not all zero
        const std::vector<float> before = dly.values();
        GuardedFloats out(8);
        ErrorRecorder rec;
        // A count of zero is valid input: it must raise no report, unlike -1, which the checks
        // below reject.
        tovcsbIirl(taps.state(), &ds, in.data(), out.data(), 0);
        EXPECT_TRUE(rec.empty());
        for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(out.untouched(i)) << describe(c);
        EXPECT_EQ(dly.values(), before) << describe(c);
    }
}

// ---- checks ---------------------------------------------------------------------------

TEST(ComplexIirl, ChecksReportEachFailureOfAGroupAndWriteNothing) {
    struct Case {
        const char* what;
        bool nullTap, nullDly, nullIn, nullOut;
        bool nullTaps;
        int32_t layout;
        bool nullDlyl;
        int32_t numIters;
        std::vector<const char*> reports;
    };
    const char* kTap = "structure *tapStPtr wasn't initialized";
    // The pointer arguments are checked as a group before the records. "pointer group first" also
    // has null taps, no delay line and a negative count, yet expects the one pointer report. In
    // "whole state group" the message kTap comes twice, once for the null taps and once for layout
    // 7.
    const Case cases[] = {
        {"tap state", true, false, false, false, false, IIR_ARB_TABLES, false, 4, {"tapStPtr==0"}},
        {"delay state", false, true, false, false, false, IIR_ARB_TABLES, false, 4, {"dlyStPtr==0"}},
        {"input", false, false, true, false, false, IIR_ARB_TABLES, false, 4, {"inSamps==0"}},
        {"output", false, false, false, true, false, IIR_ARB_TABLES, false, 4, {"outSamps==0"}},
        {"all four pointers", true, true, true, true, false, IIR_ARB_TABLES, false, 4,
         {"tapStPtr==0", "dlyStPtr==0", "inSamps==0", "outSamps==0"}},
        {"pointer group first", false, false, true, false, true, IIR_ARB_TABLES, true, -1, {"inSamps==0"}},
        {"no taps", false, false, false, false, true, IIR_ARB_TABLES, false, 4, {kTap}},
        {"layout 4", false, false, false, false, false, 4, false, 4, {kTap}},
        {"layout -1", false, false, false, false, false, -1, false, 4, {kTap}},
        {"no delay line", false, false, false, false, false, IIR_ARB_TABLES, true, 4, {"structure *dlyStPtr wasn't initialized"}},
        {"numIters -1", false, false, false, false, false, IIR_ARB_TABLES, false, -1, {"numIters < 0"}},
        {"whole state group", false, false, false, false, true, 7, true, -1,
         {kTap, kTap, "structure *dlyStPtr wasn't initialized", "numIters < 0"}},
    };
    for (const Case& c : cases) {
        Taps taps(Form::Arbitrary, IIR_TYPE_LIBRARY_COPY, test::randomArbitraryFilter(3, 1), 3);
        GuardedFloats dly(6);
        IirDlyState ds{};
        tovcIirlInitDlyl(taps.state(), dly.data(), &ds);
        const std::vector<float> dlyBefore = dly.values();
        // The fields are spoilt in a copy, so the state held by Taps stays as set-up left it.
        IirTapState tap = *taps.state();
        if (c.nullTaps) tap.taps = nullptr;
        tap.layout = c.layout;
        if (c.nullDlyl) ds.dlyl = nullptr;
        const std::vector<float> in = test::randomSignal(8, 4);
        GuardedFloats out(8);
        ErrorRecorder rec;
        tovcsbIirl(c.nullTap ? nullptr : &tap, c.nullDly ? nullptr : &ds, c.nullIn ? nullptr : in.data(),
                   c.nullOut ? nullptr : out.data(), c.numIters);
        // The count must match before the loop, which indexes the recorded reports by the expected
        // ones.
        ASSERT_EQ(rec.reports().size(), c.reports.size()) << c.what;
        for (size_t i = 0; i < c.reports.size(); ++i)
            EXPECT_TRUE(reportIs(rec, i, STATUS_BAD_ARGUMENT, "tovcsbIirl", c.reports[i], "vekiirl")) << c.what;
        for (size_t i = 0; i < 8; ++i) EXPECT_TRUE(out.untouched(i)) << c.what;
        EXPECT_TRUE(out.guardsIntact());
        EXPECT_EQ(dly.values(), dlyBefore) << c.what;
    }
}

TEST(ComplexIirl, OrderZeroFiltersWithoutADelayLine) {
    Taps taps(Form::Arbitrary, IIR_TYPE_LIBRARY_COPY, {3, 2}, 0);
    IirDlyState ds{};
    ErrorRecorder rec;
    tovcIirlInitDlyl(taps.state(), nullptr, &ds);
    const float in[4] = {1, -2, 4, 8};
    float out[4] = {};
    tovcsbIirl(taps.state(), &ds, in, out, 2);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(ds.dlyl, nullptr);
    // The factor is written as b0 times the reciprocal of a0, 3 * 0.5 = 1.5, which is exact in
    // float.
    const float g = 3.0f * (1.0f / 2.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], in[i] * g);
}

// ---- the complex delay line ---------------------------------------------------------

TEST(ComplexIirlInitDlyl, ClearsExactlyOrderComplexValues) {
    struct Case {
        Form form;
        int32_t size;
        size_t floats;
    };
    // The expected size is two floats per order, and a section counts as order 2: three sections
    // give 3 * 2 * 2 = 12.
    const Case cases[] = {{Form::Arbitrary, 1, 2}, {Form::Arbitrary, 3, 6}, {Form::Arbitrary, 8, 16},
                          {Form::Biquad, 1, 4}, {Form::Biquad, 3, 12}};
    for (const Case& c : cases) {
        const std::vector<float> raw = c.form == Form::Arbitrary ? test::randomArbitraryFilter(c.size, 2)
                                                                 : test::randomBiquadFilter(c.size, 2);
        Taps taps(c.form, IIR_TYPE_LIBRARY_COPY, raw, c.size);
        GuardedFloats dly(c.floats, 1);
        for (size_t i = 0; i < c.floats; ++i) dly[i] = -3.0f;
        IirDlyState ds{};
        ErrorRecorder rec;
        tovcIirlInitDlyl(taps.state(), dly.data(), &ds);
        EXPECT_TRUE(rec.empty());
        EXPECT_EQ(ds.dlyl, dly.data());
        // Comparing bits demands positive zero; a plain comparison with 0 would also accept -0.
        for (size_t i = 0; i < c.floats; ++i) EXPECT_EQ(bitsOf(dly[i]), 0u) << c.floats << " @" << i;
        EXPECT_TRUE(dly.guardsIntact()) << c.floats;
    }
}

TEST(ComplexIirlInitDlyl, ARepeatedAttachRestartsTheFilterFromRest) {
    Taps taps(Form::Biquad, IIR_TYPE_LIBRARY_COPY, test::randomBiquadFilter(2, 9), 2);
    const std::vector<float> in = test::randomSignal(2 * 7, 8);
    const BlockRun fresh = runBlocks(taps, in, {7});
    GuardedFloats dly(8);
    IirDlyState ds{};
    std::vector<float> out(in.size());
    tovcIirlInitDlyl(taps.state(), dly.data(), &ds);
    tovcsbIirl(taps.state(), &ds, in.data(), out.data(), 7);
    // The first run has left the line in use, so this attach must clear it again. The second run
    // overwrites out, and only that run is compared with the fresh one.
    tovcIirlInitDlyl(taps.state(), dly.data(), &ds);
    tovcsbIirl(taps.state(), &ds, in.data(), out.data(), 7);
    EXPECT_EQ(out, fresh.out);
}

TEST(ComplexIirlInitDlyl, ChecksReportEachFailureOfAGroupAndWriteNothing) {
    const char* kTap = "structure *tapStPtr wasn't initialized";
    struct Case {
        const char* what;
        bool nullTap, nullDly, nullTaps;
        int32_t layout;
        bool nullDlyl;
        std::vector<const char*> reports;
    };
    // As in the filter, a null record stops the checks before the state is looked at. A null delay
    // array is an error here because one section has order 2; for order 0 it is accepted.
    const Case cases[] = {
        {"tap state", true, false, false, IIR_BQ_TABLES, false, {"tapStPtr==0"}},
        {"delay state", false, true, false, IIR_BQ_TABLES, false, {"dlyStPtr==0"}},
        {"both records, before the rest", true, true, true, 9, true, {"tapStPtr==0", "dlyStPtr==0"}},
        {"no taps", false, false, true, IIR_BQ_TABLES, false, {kTap}},
        {"layout 4", false, false, false, 4, false, {kTap}},
        {"no delay line", false, false, false, IIR_BQ_TABLES, true, {"dlyl==0"}},
        {"every state check", false, false, true, -2, true, {kTap, kTap, "dlyl==0"}},
    };
    for (const Case& c : cases) {
        Taps taps(Form::Biquad, IIR_TYPE_LIBRARY_COPY, test::randomBiquadFilter(1, 3), 1);
        IirTapState tap = *taps.state();
        if (c.nullTaps) tap.taps = nullptr;
        tap.layout = c.layout;
        GuardedFloats dly(4);
        // Any recognisable non-null address will do, as the test only compares it and does not
        // read through it. If it is still in ds.dlyl after the call, the failed set-up has not
        // stored a pointer.
        float* const sentinel = reinterpret_cast<float*>(&tap);
        IirDlyState ds{sentinel};
        ErrorRecorder rec;
        tovcIirlInitDlyl(c.nullTap ? nullptr : &tap, c.nullDlyl ? nullptr : dly.data(), c.nullDly ? nullptr : &ds);
        ASSERT_EQ(rec.reports().size(), c.reports.size()) << c.what;
        for (size_t i = 0; i < c.reports.size(); ++i)
            EXPECT_TRUE(reportIs(rec, i, STATUS_BAD_ARGUMENT, "tovcIirlInitDlyl", c.reports[i], "toviirl")) << c.what;
        EXPECT_EQ(ds.dlyl, sentinel) << c.what;
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(dly.untouched(i)) << c.what;
    }
}

}  // namespace
}  // namespace velkor::iir
