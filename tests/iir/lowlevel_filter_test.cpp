// Filtering through the low-level IIR records (tovsbIirl): every kernel
// against the difference equation evaluated in double, block splitting, in
// place, independence of alignment, and the argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/memory.h"
#include "iir/vekiirl_kernels.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using iir::IirlKernelId;
using test::bitsOf;
using test::ErrorRecorder;
using test::GuardedFloats;
using test::onlyReportIs;
using test::reportIs;

// --- filters and their double-precision references -----------------------

// Random stable filter of order n: poles of radius 0.3 .. 0.8 spread round
// the circle, a random numerator, and a0 away from 1 so that the set-up has
// something to divide by.
std::vector<float> randomArbitrary(int n, uint32_t seed) {
    // The seed alone fixes the filter, so two calls with the same n and seed return identical
    // coefficients; the comparisons between two separately built filters rely on that. The result
    // holds b0..bn followed by a0..an, 2n + 2 floats in all.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> radius(0.3, 0.8), angle(0.2, 2.9), coef(-1.0, 1.0);
    std::vector<std::complex<double>> poly = {1.0};
    auto multiply = [&](std::complex<double> root) {
        poly.push_back(0.0);
        // Multiplies the polynomial in z^-1 by (1 - root z^-1) in place. The loop runs downwards
        // so that poly[k - 1] is still the old coefficient when it is used; an upward loop would
        // feed updated values into the next one. poly[0] stays 1.
        for (size_t k = poly.size() - 1; k > 0; --k) poly[k] -= root * poly[k - 1];
    };
    int left = n;
    while (left >= 2) {
        const double th = angle(gen);  // first: a call's arguments are evaluated in no fixed order
        auto p = std::polar(radius(gen), th);
        multiply(p);
        // Each complex root is followed by its conjugate, so the product has real coefficients up
        // to rounding and taking the real part below loses nothing of substance.
        multiply(std::conj(p));
        left -= 2;
    }
    // An odd order leaves one root, taken real and of magnitude at most 0.8. Order 5, for example,
    // gets two conjugate pairs and this one.
    if (left) multiply(coef(gen) * 0.8);
    // a0 lies between 1 and 2, so it is never zero. The whole denominator is scaled by it further
    // down, which leaves the poles where they are.
    const double a0 = 1.5 + 0.5 * coef(gen);
    std::vector<float> c(2 * static_cast<size_t>(n) + 2);
    for (int k = 0; k <= n; ++k) c[static_cast<size_t>(k)] = static_cast<float>(coef(gen));
    // At order 0 a zero b0 would make the whole reference output zero, and relativeError would
    // then divide zero by zero.
    if (c[0] == 0.0f) c[0] = 0.5f;
    for (int k = 0; k <= n; ++k) c[static_cast<size_t>(n + 1 + k)] = static_cast<float>(a0 * poly[static_cast<size_t>(k)].real());
    return c;
}

// Random stable sections: complex poles of radius 0.4 .. 0.9, zeros anywhere
// near the circle, leading coefficients away from 1.
std::vector<float> randomBiquads(int q, uint32_t seed) {
    // Each section is six floats, b0 b1 b2 a0 a1 a2, and the sections follow one another, so
    // section k starts at index 6k. The reference, the sensitivity and the float recurrence all
    // index it this way.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> radius(0.4, 0.9), angle(0.1, 3.0), u(-1.0, 1.0);
    std::vector<float> c;
    for (int k = 0; k < q; ++k) {
        // Declarators in one declaration are evaluated from left to right, so these draws happen
        // in a fixed order. Reordering them changes the filters that a given seed produces.
        const double r = radius(gen), th = angle(gen), zr = 0.5 + 0.6 * std::abs(u(gen)), zth = angle(gen);
        const double b0 = 0.5 + std::abs(u(gen)), a0 = 0.75 + 0.5 * std::abs(u(gen));
        // Numerator and denominator are each built monic and then scaled, by b0 and a0. Both
        // scales stay at 0.5 or above, which matters because the packed form divides by both of
        // them.
        const float s[6] = {static_cast<float>(b0), static_cast<float>(-2 * zr * std::cos(zth) * b0),
                            static_cast<float>(zr * zr * b0), static_cast<float>(a0),
                            static_cast<float>(-2 * r * std::cos(th) * a0), static_cast<float>(r * r * a0)};
        c.insert(c.end(), s, s + 6);
    }
    return c;
}

// y[n] = (sum bk x[n-k] - sum_{k>=1} ak y[n-k]) / a0, in double.
std::vector<double> referenceArbitrary(const std::vector<float>& c, int n, const std::vector<float>& x) {
    std::vector<double> y(x.size());
    const size_t N = static_cast<size_t>(n);
    for (size_t i = 0; i < x.size(); ++i) {
        double acc = 0.0;
        // The limit k <= i treats samples before the start as zero, which corresponds to a filter
        // starting from a cleared delay line.
        for (size_t k = 0; k <= N && k <= i; ++k) acc += static_cast<double>(c[k]) * x[i - k];
        for (size_t k = 1; k <= N && k <= i; ++k) acc -= static_cast<double>(c[N + 1 + k]) * y[i - k];
        // The feedback sum uses the coefficients as given, not divided by a0, so the single
        // division here normalises both sums at once.
        y[i] = acc / c[N + 1];
    }
    return y;
}

// The sections one after another, each its own difference equation.
std::vector<double> referenceCascade(const std::vector<float>& c, int q, const std::vector<float>& x) {
    std::vector<double> v(x.begin(), x.end());
    for (int k = 0; k < q; ++k) {
        const float* s = &c[6 * static_cast<size_t>(k)];
        std::vector<double> y(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            double acc = s[0] * v[i];
            if (i >= 1) acc += s[1] * v[i - 1] - s[4] * y[i - 1];
            if (i >= 2) acc += s[2] * v[i - 2] - s[5] * y[i - 2];
            y[i] = acc / s[3];
        }
        // The output of this section becomes the input of the next. A separate y is needed because
        // the recursion reads v[i - 1] and v[i - 2] after y[i - 1] has been formed.
        v = y;
    }
    return v;
}

// Largest error relative to the largest reference value.
double relativeError(const std::vector<float>& got, const std::vector<double>& want) {
    double err = 0.0, scale = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        err = std::max(err, std::abs(static_cast<double>(got[i]) - want[i]));
        scale = std::max(scale, std::abs(want[i]));
    }
    // Errors are measured against the peak of the whole signal, not sample by sample, so small
    // outputs near a zero crossing do not inflate the result. The reference must contain a nonzero
    // value, and got must be at least as long as want.
    return err / scale;
}

// Bit-for-bit equality of n floats (n may be 0).
bool sameBits(const float* a, const float* b, size_t n) { return n == 0 || std::memcmp(a, b, n * 4) == 0; }

std::vector<float> randomSignal(size_t n, uint32_t seed) { return test::uniformFloats(n, seed, -1.0f, 1.0f); }

// --- a filter set up through the exported operations ----------------------

struct FilterCase {
    bool biquad;
    int count;  // order, or number of sections
    // Decides how the coefficients are handed over: IIR_TYPE_LIBRARY_COPY passes the address of a
    // pointer, the other types pass the array itself.
    int32_t iirType;
    IirlKernelId kernel;  // what the choice table gives for this set-up
};

// Owns the storage that the two records work on: a private copy of the coefficients, a guarded
// delay line and, for a library copy, the buffer returned by the set-up. The constructor performs
// the whole set-up, after which run can be called repeatedly, each call continuing the signal
// where the last one stopped. A new signal needs a new object.
class LowLevelFilter {
  public:
    // The delay line has two entries per section, or as many entries as the order. Three sections
    // and order 6 therefore both get six. lineOffset shifts the line's position in memory for the
    // alignment test.
    LowLevelFilter(const FilterCase& filterCase, const std::vector<float>& coeffs, size_t lineOffset = 0)
        : case_(filterCase), coeffs_(coeffs), line_(static_cast<size_t>(filterCase.biquad ? 2 * filterCase.count : filterCase.count), lineOffset) {
        float* var = coeffs_.data();
        // For a library copy the argument is in and out: var points at the coefficients on entry,
        // and its value after the call is taken as the buffer to free. The other types receive
        // coeffs_ directly, so that vector must live as long as the records and must not be
        // resized.
        void* taps = filterCase.iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs_.data();
        if (filterCase.biquad)
            tovsIirlInitBq(filterCase.iirType, taps, filterCase.count, &tapSt_);
        else
            tovsIirlInit(filterCase.iirType, taps, filterCase.count, &tapSt_);
        if (filterCase.iirType == IIR_TYPE_LIBRARY_COPY) buffer_ = var;
        // An order of 0 has no state, so a null line is passed explicitly instead of whatever
        // data() gives for an empty array.
        tovsIirlInitDlyl(&tapSt_, line_.size() ? line_.data() : nullptr, &dlySt_);
    }
    // buffer_ stays null for the in-place types, whose coefficients belong to the vector.
    ~LowLevelFilter() { alignedFree(buffer_); }
    // Copying is ruled out because the records refer to this object's own arrays, and two copies
    // would both free buffer_.
    LowLevelFilter(const LowLevelFilter&) = delete;
    LowLevelFilter& operator=(const LowLevelFilter&) = delete;

    void run(const float* in, float* out, int32_t n) { tovsbIirl(&tapSt_, &dlySt_, in, out, n); }

    // The signal in consecutive blocks of `block` samples (the last shorter).
    std::vector<float> runBlocks(const std::vector<float>& x, size_t block) {
        std::vector<float> y(x.size());
        // block must be at least 1, since a step of 0 would never advance. With 64 samples and
        // blocks of 10 the calls take six times 10 and then 4. The state is not cleared first, so
        // a second call on the same object goes on from the first.
        for (size_t i = 0; i < x.size(); i += block) {
            const size_t len = std::min(block, x.size() - i);
            run(x.data() + i, y.data() + i, static_cast<int32_t>(len));
        }
        return y;
    }

    IirTapState& tapState() { return tapSt_; }
    IirDlyState& dlyState() { return dlySt_; }
    GuardedFloats& line() { return line_; }
    // Asks the choice table about the layout and order that the set-up actually stored, which lets
    // a test confirm that it reaches the kernel it means to exercise.
    IirlKernelId chosen() const { return iir::chooseKernel(tapSt_.layout, tapSt_.order); }
    std::vector<double> reference(const std::vector<float>& x) const {
        // Uses the coefficients from setOriginal, not coeffs_, which was handed to the set-up
        // through a non-const pointer. An object built without makeFilter must have setOriginal
        // called before this, or the reference indexes an empty vector.
        const std::vector<float>& c = original();
        return case_.biquad ? referenceCascade(c, case_.count, x) : referenceArbitrary(c, case_.count, x);
    }
    void setOriginal(const std::vector<float>& c) { original_ = c; }
    const std::vector<float>& original() const { return original_; }

  private:
    FilterCase case_;
    std::vector<float> coeffs_;
    std::vector<float> original_;
    GuardedFloats line_;
    IirTapState tapSt_{};
    IirDlyState dlySt_{};
    float* buffer_ = nullptr;
};

std::vector<float> coefficientsFor(const FilterCase& s, uint32_t seed) {
    return s.biquad ? randomBiquads(s.count, seed) : randomArbitrary(s.count, seed);
}

std::unique_ptr<LowLevelFilter> makeFilter(const FilterCase& s, uint32_t seed, size_t lineOffset = 0) {
    std::vector<float> c = coefficientsFor(s, seed);
    auto f = std::make_unique<LowLevelFilter>(s, c, lineOffset);
    f->setOriginal(c);
    return f;
}

// Every kernel of the choice table, each reached through its own set-up.
std::vector<FilterCase> allKernelCases() {
    std::vector<FilterCase> cases;
    // Up to order 2 both hand-over types expect the same kernel. From order 3 they part: the plain
    // layout keeps one general kernel, while the tables have one for order 3, one for order 4 and
    // one for anything higher.
    for (int order : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16}) {
        const IirlKernelId plain = order == 0   ? IirlKernelId::Gain
                                   : order == 1 ? IirlKernelId::FirstOrder
                                                : IirlKernelId::ArbitraryDouble;
        const IirlKernelId tables = order <= 2   ? plain
                                    : order == 3 ? IirlKernelId::ArbOrder3TableSingle
                                    : order == 4 ? IirlKernelId::ArbOrder4TableSingle
                                                 : IirlKernelId::ArbAnyOrderTableSingle;
        cases.push_back({false, order, IIR_TYPE_IN_PLACE_ALT, plain});
        cases.push_back({false, order, IIR_TYPE_LIBRARY_COPY, tables});
    }
    // Up to 6 sections, and two counts past those kept in registers.
    for (int q : {1, 2, 3, 4, 5, 6, 9, 12}) {
        const IirlKernelId tables = q == 1   ? IirlKernelId::Cascade1TableSingle
                                    : q == 2 ? IirlKernelId::Cascade2TableSingle
                                             : IirlKernelId::CascadeAnyTableSingle;
        cases.push_back({true, q, IIR_TYPE_IN_PLACE, IirlKernelId::CascadeDouble});
        cases.push_back({true, q, IIR_TYPE_LIBRARY_COPY, tables});
    }
    return cases;
}

std::string describe(const FilterCase& s) {
    return std::string(s.biquad ? "sections " : "order ") + std::to_string(s.count) + " iirType " +
           std::to_string(s.iirType);
}

// How strongly a filter amplifies its float roundings: the l1 norm of the
// normalised coefficients times the l1 norm of the impulse response of the
// recursive part 1/A(z) (for a cascade, the largest over its sections).
// Every error measured here stays below 2 eps times this (eps = 2^-24; the
// worst seen is 1.7 eps, on the gain and first-order filters); the bound
// allows ten times that.  A wrong coefficient or a lost delay entry gives
// errors of the order of the signal itself.
double sensitivity(const std::vector<float>& c, int count, bool biquad) {
    auto one = [](const float* b, const float* a, int n) {
        double coef = 0.0, l1 = 0.0;
        for (int k = 0; k <= n; ++k) coef += std::abs(static_cast<double>(b[k]) / a[0]);
        for (int k = 1; k <= n; ++k) coef += std::abs(static_cast<double>(a[k]) / a[0]);
        // 4000 terms stand in for the infinite sum. With the pole radii used here, at most about
        // 0.9, the tail left out is far below double precision.
        std::vector<double> h(4000);
        for (size_t i = 0; i < h.size(); ++i) {
            double acc = i == 0 ? 1.0 : 0.0;
            for (size_t k = 1; k <= static_cast<size_t>(n) && k <= i; ++k) acc -= static_cast<double>(a[k]) / a[0] * h[i - k];
            h[i] = acc;
            l1 += std::abs(acc);
        }
        // For b = {1, 0}, a = {1, -0.5} the coefficients sum to 1 + 0 + 0.5 = 1.5 and the response
        // 1, 0.5, 0.25, ... sums to 2, which gives a sensitivity of 3.
        return coef * l1;
    };
    // The denominator starts at count + 1 in the arbitrary layout, but at offset 3 within each
    // group of six for sections.
    if (!biquad) return one(&c[0], &c[static_cast<size_t>(count) + 1], count);
    double worst = 0.0;
    for (int k = 0; k < count; ++k) worst = std::max(worst, one(&c[6 * static_cast<size_t>(k)], &c[6 * static_cast<size_t>(k) + 3], 2));
    return worst;
}

double boundFor(const std::vector<float>& c, int count, bool biquad) {
    // The factor 20 is ten times the 2 eps observed. A sensitivity of 3 gives 60 * 2^-24, about
    // 3.6e-6 of the peak.
    return 20.0 * std::ldexp(1.0, -24) * sensitivity(c, count, biquad);
}

// --- worked values --------------------------------------------------------

TEST(Iirl, OrderZeroHalvesEveryInput) {
    for (int32_t iirType : {IIR_TYPE_IN_PLACE, IIR_TYPE_LIBRARY_COPY}) {
        for (int32_t n : {1, 2, 3, 8, 9}) {
            ErrorRecorder rec;
            // The gain is 2 / 4 = 0.5, exact in binary, and halving only lowers the exponent, so
            // the outputs can be compared with == instead of a tolerance.
            LowLevelFilter f({false, 0, iirType, IirlKernelId::Gain}, {2.0f, 4.0f});
            EXPECT_EQ(f.dlyState().dlyl, nullptr);
            std::vector<float> x = randomSignal(static_cast<size_t>(n), static_cast<uint32_t>(n));
            GuardedFloats y(static_cast<size_t>(n));
            f.run(x.data(), y.data(), n);
            EXPECT_TRUE(rec.empty());
            for (size_t i = 0; i < x.size(); ++i) EXPECT_EQ(y[i], x[i] * 0.5f) << i;
            EXPECT_TRUE(y.guardsIntact());
        }
    }
}

TEST(Iirl, FirstOrderImpulseResponseInAnyBlocks) {
    const std::vector<std::vector<int32_t>> splits = {{4}, {1, 1, 1, 1}, {1, 3}, {3, 1}, {2, 2}};
    for (int32_t iirType : {IIR_TYPE_IN_PLACE, IIR_TYPE_LIBRARY_COPY}) {
        for (const auto& split : splits) {
            ErrorRecorder rec;
            // This is y[n] = x[n] + 0.5 y[n-1]. All values are powers of two, so the results are
            // exact however the four samples are split.
            LowLevelFilter f({false, 1, iirType, IirlKernelId::FirstOrder}, {1.0f, 0.0f, 1.0f, -0.5f});
            const float x[4] = {1, 0, 0, 0};
            float y[4];
            int32_t at = 0;
            for (int32_t len : split) {
                f.run(x + at, y + at, len);
                at += len;
            }
            EXPECT_TRUE(rec.empty());
            EXPECT_EQ(y[0], 1.0f);
            EXPECT_EQ(y[1], 0.5f);
            EXPECT_EQ(y[2], 0.25f);
            EXPECT_EQ(y[3], 0.125f);
            // The delay entry holds what the next output would add, here 0.5 * 0.125 = 0.0625, and
            // not the last output itself.
            EXPECT_EQ(f.line()[0], 0.0625f);
        }
    }
}

TEST(Iirl, OneBiquadWorkedExampleOnBothLayouts) {
    struct Case {
        int32_t iirType;
        IirlKernelId kernel;
    } cases[] = {{IIR_TYPE_IN_PLACE, IirlKernelId::CascadeDouble},
                 {IIR_TYPE_LIBRARY_COPY, IirlKernelId::Cascade1TableSingle}};
    for (const Case& c : cases) {
        for (int32_t block : {1, 2, 3}) {
            ErrorRecorder rec;
            // Divided by a0 = 2 this is b = {0.5, 1, 0.5}, a1 = 0.25, a2 = 0.125. The impulse
            // gives 0.5, then 1 - 0.25 * 0.5 = 0.875, then 0.5 - 0.25 * 0.875 - 0.125 * 0.5 =
            // 0.21875.
            LowLevelFilter f({true, 1, c.iirType, c.kernel}, {1, 2, 1, 2, 0.5f, 0.25f});
            EXPECT_EQ(f.chosen(), c.kernel);
            const std::vector<float> y = f.runBlocks({1, 0, 0}, static_cast<size_t>(block));
            EXPECT_TRUE(rec.empty());
            EXPECT_EQ(y, (std::vector<float>{0.5f, 0.875f, 0.21875f})) << c.iirType << "/" << block;
            // The line holds the section's two latest internal values w, newest first. With the
            // input scaled by 0.5 they run 0.5, then -0.25 * 0.5 = -0.125, then 0.25 * 0.125 -
            // 0.125 * 0.5 = -0.03125, so the last two remain.
            EXPECT_EQ(f.line()[0], -0.03125f);
            EXPECT_EQ(f.line()[1], -0.125f);
        }
    }
}

// --- every kernel against the reference -----------------------------------

TEST(Iirl, EveryKernelFollowsTheDifferenceEquation) {
    const std::vector<float> x = randomSignal(64, 11);
    const std::vector<float> longX = randomSignal(1000, 12);
    double worst = 0.0;
    for (const FilterCase& s : allKernelCases()) {
        // Blocks of 1 to 9 reach the kernels' short step forms and their leftovers. The value 10
        // is not a block size here: it selects the 1000-sample signal, filtered in a single call.
        for (size_t block = 1; block <= 10; ++block) {
            ErrorRecorder rec;
            const uint32_t seed = static_cast<uint32_t>(100 * s.count + (s.biquad ? 50 : 0));
            auto f = makeFilter(s, seed);
            // Without this check a change in the choice table could leave a kernel untested while
            // the numerical comparison still passed.
            ASSERT_EQ(f->chosen(), s.kernel) << describe(s);
            const std::vector<float>& in = block == 10 ? longX : x;
            const std::vector<float> y = block == 10 ? f->runBlocks(in, in.size()) : f->runBlocks(in, block);
            ASSERT_TRUE(rec.empty());
            const double err = relativeError(y, f->reference(in));
            const double bound = boundFor(f->original(), s.count, s.biquad);
            worst = std::max(worst, err / bound);
            EXPECT_LT(err, bound) << describe(s) << " blocks of " << (block == 10 ? in.size() : block);
            EXPECT_TRUE(f->line().guardsIntact()) << describe(s);
        }
    }
    std::printf("worst error: %.3g of the bound\n", worst);
}

TEST(Iirl, PlainAndTableLayoutsAgree) {
    // The same coefficients through the caller's array (double-step paths) and
    // through the library's buffer (table-driven single-precision kernels).
    const std::vector<float> x = randomSignal(200, 21);
    for (const FilterCase& s : allKernelCases()) {
        if (s.iirType != IIR_TYPE_LIBRARY_COPY) continue;
        for (size_t block : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 200u}) {
            const uint32_t seed = static_cast<uint32_t>(7 * s.count + (s.biquad ? 1 : 0));
            FilterCase plainCase = s;
            // Only the hand-over type changes. The seed and the count are the same, so both
            // filters get the same coefficients. The kernel field still names the table kernel,
            // which does no harm because makeFilter does not read it.
            plainCase.iirType = IIR_TYPE_IN_PLACE_ALT;
            auto tables = makeFilter(s, seed);
            auto plain = makeFilter(plainCase, seed);
            const std::vector<float> a = tables->runBlocks(x, block), b = plain->runBlocks(x, block);
            const std::vector<double> bd(b.begin(), b.end());
            // Each within the bound of the exact result.
            EXPECT_LT(relativeError(a, bd), 2 * boundFor(tables->original(), s.count, s.biquad))
                << describe(s) << " blocks of " << block;
        }
    }
}

TEST(Iirl, RandomBlockSplitsMatchOneCall) {
    std::mt19937 gen(5);
    const std::vector<float> x = randomSignal(300, 31);
    for (const FilterCase& s : allKernelCases()) {
        for (int trial = 0; trial < 4; ++trial) {
            const uint32_t seed = static_cast<uint32_t>(13 * s.count + trial);
            auto whole = makeFilter(s, seed);
            auto split = makeFilter(s, seed);
            std::vector<float> a(x.size()), b(x.size());
            whole->run(x.data(), a.data(), static_cast<int32_t>(x.size()));
            // A length of 0 is drawn on purpose: such a call must leave the state alone between
            // two real blocks. The loop still ends, because other draws advance it.
            std::uniform_int_distribution<int32_t> len(0, 13);
            for (size_t at = 0; at < x.size();) {
                const int32_t n = std::min<int32_t>(len(gen), static_cast<int32_t>(x.size() - at));
                split->run(x.data() + at, b.data() + at, n);
                at += static_cast<size_t>(n);
            }
            // Only where the step forms fall differs: roundings, nothing more.
            const double bound = 2 * boundFor(whole->original(), s.count, s.biquad);
            const std::vector<double> ad(a.begin(), a.end());
            EXPECT_LT(relativeError(b, ad), bound) << describe(s) << " trial " << trial;
            // The state carried over agrees as well, measured on its own scale.
            const std::vector<float> lineSplit = split->line().values();
            const std::vector<float> lineWhole = whole->line().values();
            // At order 0 there is no state, and relativeError over an empty array would divide
            // zero by zero.
            if (!lineWhole.empty()) {
                EXPECT_LT(relativeError(lineSplit, std::vector<double>(lineWhole.begin(), lineWhole.end())), bound)
                    << describe(s) << " trial " << trial;
            }
        }
    }
}

TEST(Iirl, InPlaceEqualsOutOfPlaceOnEveryKernel) {
    const std::vector<float> x = randomSignal(61, 41);
    for (const FilterCase& s : allKernelCases()) {
        for (size_t block : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 61u}) {
            auto outOfPlace = makeFilter(s, 3);
            auto inPlace = makeFilter(s, 3);
            const std::vector<float> want = outOfPlace->runBlocks(x, block);
            std::vector<float> buf = x;
            for (size_t i = 0; i < buf.size(); i += block) {
                const size_t len = std::min(block, buf.size() - i);
                // Input and output are the same address, so a kernel has to read each input before
                // storing over it. A step that wrote an early output and then read a later input
                // from an overlapped place would change the bits compared below.
                inPlace->run(buf.data() + i, buf.data() + i, static_cast<int32_t>(len));
            }
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(bitsOf(buf[i]), bitsOf(want[i])) << describe(s) << " blocks of " << block << " @" << i;
        }
    }
}

// The table-driven cascade kernels of two or more sections work in single
// precision throughout, and every step form computes each section-sample exactly as
// the single step does: A = a1' d1 + a2' d2, B = (a1'-b1') d1 + (a2'-b2') d2,
// w = v - A, output v - B, every operation rounded to float.  So they equal
// that recurrence, written out here in float, bit for bit, however the block
// is split.
TEST(Iirl, TableSingleCascadesEqualTheFloatRecurrenceExactly) {
    const std::vector<float> x = randomSignal(203, 61);
    std::mt19937 gen(3);
    for (int q : {2, 3, 4, 5, 6, 7, 8, 9, 12}) {
        // The kernel named here is nominal for the larger counts: the constructor ignores that
        // field, and the set-up picks the kernel from the layout and the number of sections.
        const FilterCase s{true, q, IIR_TYPE_LIBRARY_COPY, IirlKernelId::Cascade2TableSingle};
        const std::vector<float> c = randomBiquads(q, static_cast<uint32_t>(q));
        // The packed values, formed as the set-up forms them.
        float gain = 1.0f;
        std::vector<float> a1(q), a2(q), c1(q), c2(q);
        for (int k = 0; k < q; ++k) {
            const float* sec = &c[6 * static_cast<size_t>(k)];
            // The reciprocals are rounded to float first and then multiplied in. Dividing directly
            // can differ in the last bit, which would break the exact comparison below.
            const float gb = 1.0f / sec[0], ga = 1.0f / sec[3];
            // The product is formed in double and rounded to float once per section. Rounding
            // after each factor, or once at the end, could give a different gain.
            gain = static_cast<float>(static_cast<double>(gain) * sec[0] * ga);
            a1[k] = sec[4] * ga;
            a2[k] = sec[5] * ga;
            // c1 and c2 hold a' - b', so v - B equals w + b1' d1 + b2' d2 algebraically, the usual
            // section output with a leading coefficient of 1. The leading coefficients themselves
            // are gathered in gain.
            c1[k] = a1[k] - sec[1] * gb;
            c2[k] = a2[k] - sec[2] * gb;
        }
        std::vector<float> want(x.size()), dl(2 * static_cast<size_t>(q), 0.0f);
        for (size_t i = 0; i < x.size(); ++i) {
            float v = gain * x[i];
            for (int k = 0; k < q; ++k) {
                const float d1 = dl[2 * k], d2 = dl[2 * k + 1];
                // Each product and sum gets its own float variable to mirror the kernels' rounding
                // after each operation. One combined expression would invite a fused multiply-add,
                // which leaves out a rounding.
                const float pa1 = a1[k] * d1, pa2 = a2[k] * d2, pc1 = c1[k] * d1, pc2 = c2[k] * d2;
                const float sa = pa1 + pa2, sb = pc1 + pc2;
                // w must be formed before v is overwritten, since both differences start from the
                // section's input. The new v is then the next section's input.
                const float w = v - sa;
                v = v - sb;
                dl[2 * k + 1] = d1;
                dl[2 * k] = w;
            }
            want[i] = v;
        }
        for (int split = 0; split < 4; ++split) {
            LowLevelFilter f(s, c);
            std::vector<float> y(x.size());
            std::uniform_int_distribution<int32_t> len(1, 9);
            for (size_t at = 0; at < x.size();) {
                // Split 0 is one call for the whole signal, split 1 goes sample by sample, and
                // splits 2 and 3 use random lengths of 1 to 9 cut to what remains.
                const int32_t n = split == 0 ? static_cast<int32_t>(x.size())
                                             : std::min<int32_t>(split == 1 ? 1 : len(gen), static_cast<int32_t>(x.size() - at));
                f.run(x.data() + at, y.data() + at, n);
                at += static_cast<size_t>(n);
            }
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ(bitsOf(y[i]), bitsOf(want[i])) << q << " sections, split " << split << " @" << i;
            // The final state is compared as well, because a wrong delay entry left by the last
            // block would not show in the outputs.
            for (size_t i = 0; i < dl.size(); ++i)
                ASSERT_EQ(bitsOf(f.line()[i]), bitsOf(dl[i])) << q << " sections, split " << split << " D" << i;
        }
    }
}

TEST(Iirl, ResultsDoNotDependOnTheAlignmentOfTheArrays) {
    const std::vector<float> x = randomSignal(45, 51);
    for (const FilterCase& s : allKernelCases()) {
        std::vector<float> first;
        for (size_t offset = 0; offset < 4; ++offset) {
            auto f = makeFilter(s, 9, offset);
            // The delay line, input and output get different offsets in each round: 0, 1, 2 in the
            // first and 3, 0, 1 in the last. A kernel that assumed they share an alignment would
            // be exercised against that.
            GuardedFloats in(x.size(), (offset + 1) % 4), out(x.size(), (offset + 2) % 4);
            in.fill(x);
            out.fillMarker();
            for (size_t at = 0; at < x.size(); at += 9) f->run(in.data() + at, out.data() + at, 9);
            EXPECT_TRUE(out.guardsIntact() && in.guardsIntact() && f->line().guardsIntact()) << describe(s);
            std::vector<float> y = out.values();
            std::vector<float> line = f->line().values();
            // The delay line is appended to the outputs so that one bitwise comparison covers
            // both.
            y.insert(y.end(), line.begin(), line.end());
            if (offset == 0) {
                first = y;
                continue;
            }
            ASSERT_EQ(first.size(), y.size());
            EXPECT_TRUE(sameBits(first.data(), y.data(), y.size())) << describe(s) << " offset " << offset;
        }
    }
}

TEST(Iirl, ZeroSamplesReadAndWriteNothing) {
    for (const FilterCase& s : allKernelCases()) {
        ErrorRecorder rec;
        auto f = makeFilter(s, 17);
        const std::vector<float> warm = randomSignal(13, 3);
        std::vector<float> sink(13);
        // Warming up fills the delay line with nonzero values. On a cleared line, a kernel that
        // wrongly reset the state would go unnoticed.
        f->run(warm.data(), sink.data(), 13);
        const std::vector<float> lineBefore = f->line().values();
        GuardedFloats in(4), out(4);
        in.fillMarker();
        out.fillMarker();
        f->run(in.data(), out.data(), 0);
        EXPECT_TRUE(rec.empty());
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(out.untouched(i)) << describe(s);
        EXPECT_TRUE(sameBits(lineBefore.data(), f->line().data(), lineBefore.size())) << describe(s);
        // Each kernel directly, too: numIters 0 is handled inside as well.
        iir::kernelFunction(s.kernel)(&f->tapState(), &f->dlyState(), in.data(), out.data(), 0);
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(out.untouched(i)) << describe(s);
        EXPECT_TRUE(sameBits(lineBefore.data(), f->line().data(), lineBefore.size())) << describe(s);
    }
}

TEST(Iirl, DecayingResponseRunsIntoSubnormalsAndZero) {
    // A decaying impulse response passes through the subnormal range (where
    // rounding may hold it at the smallest values); every kernel follows the
    // reference down into it.
    for (const FilterCase& s : allKernelCases()) {
        // Order 0 has no recursion, so its impulse response ends after one sample and never
        // decays.
        if (s.count == 0) continue;
        std::vector<float> c;
        if (s.biquad) {
            // |a1'| below one half: a section does not hold a smallest
            // subnormal by rounding (a1' d1 rounds to zero), so no standing
            // value is left for the later sections to amplify.
            for (int k = 0; k < s.count; ++k) c.insert(c.end(), {0.1f, 0.05f, 0.025f, 1.0f, -0.45f, 0.05f});
        } else {
            c.assign(2 * static_cast<size_t>(s.count) + 2, 0.0f);
            c[0] = 1.0f;
            c[static_cast<size_t>(s.count) + 1] = 1.0f;
            // The response is 1e-20 * 0.8^n, which falls below the smallest normal float, about
            // 1.2e-38, near sample 185. The 2000 samples therefore go well past that point.
            c[static_cast<size_t>(s.count) + 2] = -0.8f;  // one pole at 0.8, the rest at 0
        }
        LowLevelFilter f(s, c);
        std::vector<float> x(2000, 0.0f);
        // Each cascade section scales the leading sample by 0.1, so twelve of them start near
        // 1e-32. That is still a normal float, and the response enters the subnormal range by
        // decay.
        x[0] = 1e-20f;  // small, so that even the longest cascade gets down there
        const std::vector<float> y = f.runBlocks(x, 2000);
        bool sawSubnormal = false;
        // This also requires an environment that keeps subnormal results; with them flushed to
        // zero none would be seen.
        for (float v : y) sawSubnormal |= std::fpclassify(v) == FP_SUBNORMAL;
        EXPECT_TRUE(sawSubnormal) << describe(s);
        EXPECT_LT(relativeError(y, s.biquad ? referenceCascade(c, s.count, x) : referenceArbitrary(c, s.count, x)),
                  boundFor(c, s.count, s.biquad))
            << describe(s);
        // The limit is not zero because rounding can hold a tiny value: two of the smallest
        // subnormal units times 0.8 is 1.6 units, which rounds back to two.
        for (size_t i = 0; i < f.line().size(); ++i) EXPECT_LT(std::abs(f.line()[i]), 1e-37f) << describe(s);
    }
}

// --- checks ----------------------------------------------------------------

TEST(Iirl, ChecksInOrderAndWritesNothingOnFailure) {
    float taps[6] = {1, 2, 1, 2, 0.5f, 0.25f};
    // Each row says which arguments or record fields are null or out of range, followed by the
    // reports expected in order. The null flags for the taps and the line act on the records'
    // contents, not on the record pointers.
    struct Case {
        bool nullTapSt, nullDlySt, nullIn, nullOut, nullTaps;
        int32_t layout, order;
        bool nullLine;
        int32_t numIters;
        std::vector<const char*> contexts;
    } cases[] = {
        {true, false, false, false, false, 2, 2, false, 3, {"tapStPtr==0"}},
        {false, true, false, false, false, 2, 2, false, 3, {"dlyStPtr==0"}},
        {false, false, true, false, false, 2, 2, false, 3, {"inSamps==0"}},
        {false, false, false, true, false, 2, 2, false, 3, {"outSamps==0"}},
        {true, true, true, true, true, 9, 2, true, -1, {"tapStPtr==0", "dlyStPtr==0", "inSamps==0", "outSamps==0"}},
        // A failure in the pointer group stops before the records are read.
        {false, false, true, false, true, 9, 2, true, -1, {"inSamps==0"}},
        {false, false, false, false, true, 2, 2, false, 3, {"structure *tapStPtr wasn't initialized"}},
        {false, false, false, false, false, 4, 2, false, 3, {"structure *tapStPtr wasn't initialized"}},
        {false, false, false, false, false, -1, 2, false, 3, {"structure *tapStPtr wasn't initialized"}},
        {false, false, false, false, false, 2, 2, true, 3, {"structure *dlyStPtr wasn't initialized"}},
        {false, false, false, false, false, 2, 2, false, -1, {"numIters < 0"}},
        {false, false, false, false, false, 2, 2, false, std::numeric_limits<int32_t>::min(), {"numIters < 0"}},
        {false, false, false, false, true, 7, 2, true, -1,
         {"structure *tapStPtr wasn't initialized", "structure *tapStPtr wasn't initialized",
          "structure *dlyStPtr wasn't initialized", "numIters < 0"}},
    };
    for (const Case& c : cases) {
        ErrorRecorder rec;
        // The record is filled in by hand because the rows need states such as a layout of 9 or
        // null taps, without going through a set-up call.
        IirTapState st{c.order, c.nullTaps ? nullptr : taps, 0, c.layout};
        GuardedFloats line(2), in(3), out(3);
        line.fill({0.25f, -0.5f});
        in.fill({1, 2, 3});
        out.fillMarker();
        IirDlyState ds{c.nullLine ? nullptr : line.data()};
        tovsbIirl(c.nullTapSt ? nullptr : &st, c.nullDlySt ? nullptr : &ds, c.nullIn ? nullptr : in.data(),
                  c.nullOut ? nullptr : out.data(), c.numIters);
        // A fatal assertion, since the loops below index the reports by the expected count.
        ASSERT_EQ(rec.reports().size(), c.contexts.size()) << c.contexts[0];
        for (size_t i = 0; i < c.contexts.size(); ++i)
            EXPECT_TRUE(reportIs(rec, i, STATUS_BAD_ARGUMENT, "tovsbIirl", c.contexts[i], "vekiirl"));
        // In the last row two reports carry the same text, for the null taps and for the bad
        // layout. Strictly increasing source lines show that they come from two separate checks.
        for (size_t i = 1; i < rec.reports().size(); ++i)
            EXPECT_GT(rec.reports()[i].line, rec.reports()[i - 1].line) << "checks follow the source order";
        for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(out.untouched(i)) << c.contexts[0];
        // The state must survive a rejected call too, so that the caller can correct the arguments
        // and carry on with the same signal.
        EXPECT_EQ(line[0], 0.25f);
        EXPECT_EQ(line[1], -0.5f);
    }
}

TEST(Iirl, OrderZeroFiltersWithoutADelayLine) {
    ErrorRecorder rec;
    float taps[2] = {3.0f, 1.0f};
    IirTapState st{0, taps, 0, IIR_ARB_PLAIN};
    // A null line is rejected at order 2 in the table above, but here there is nothing to store,
    // so the call must go through. The output is 3 x[n], hence 9 for the last sample.
    IirDlyState ds{nullptr};
    const float x[3] = {1, 2, 3};
    float y[3] = {};
    tovsbIirl(&st, &ds, x, y, 3);
    EXPECT_TRUE(rec.empty());
    EXPECT_EQ(y[2], 9.0f);
}

TEST(Iirl, StoredFailureStopsTheFilter) {
    ErrorRecorder rec;
    LowLevelFilter f({true, 1, IIR_TYPE_IN_PLACE, IirlKernelId::CascadeDouble}, {1, 2, 1, 2, 0.5f, 0.25f});
    // The failure is stored after the set-up, so it is the filter call alone that meets it. All
    // its arguments are valid, and the call must neither write output nor add a report of its own.
    setStatus(STATUS_BAD_ARGUMENT);
    GuardedFloats out(3);
    out.fillMarker();
    const float x[3] = {1, 0, 0};
    f.run(x, out.data(), 3);
    EXPECT_TRUE(rec.empty());
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(out.untouched(i));
}

}  // namespace
}  // namespace velkor
