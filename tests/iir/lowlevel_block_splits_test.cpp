// A signal filtered in blocks against the same signal in one call, for every
// kernel behind tovsbIirl, tovsbIir and tovcsbIir.  The delay line carries
// over in every case; the step forms do not always fall on the same samples:
//   - order 0 and 1, and cascades of two or more sections in the library's
//     buffer (real and complex data), step one sample at a time in every
//     form: any split gives the bits of one call;
//   - the steps carried in double (arbitrary order 2 and more, cascades in
//     the caller's array, a single section in the library's buffer, and the
//     complex-data arbitrary orders 2 and more) take two samples at a time:
//     blocks of even length give the bits of one call;
//   - the table-driven arbitrary-order kernel (order 3 and more in the
//     library's buffer) takes four samples at a time: blocks whose length is
//     a multiple of 4 give the bits of one call.
// Blocks that cut those groups differ in the last bits of many outputs, each
// within the filter's rounding.  The header documents exactly this.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memory.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::ErrorRecorder;

enum class Api { LowLevel, Object, ComplexObject };

struct SplitCase {
    const char* what;
    Api api;
    bool biquad;
    int count;        // order, or number of sections
    int32_t iirType;  // low-level set-up only
    int group;        // block lengths that keep the bits: multiples of this
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.what; }

const SplitCase kCases[] = {
    {"low-level gain", Api::LowLevel, false, 0, IIR_TYPE_IN_PLACE, 1},
    {"low-level first order", Api::LowLevel, false, 1, IIR_TYPE_IN_PLACE_ALT, 1},
    {"low-level first order, library copy", Api::LowLevel, false, 1, IIR_TYPE_LIBRARY_COPY, 1},
    {"low-level order 2", Api::LowLevel, false, 2, IIR_TYPE_IN_PLACE, 2},
    {"low-level order 7", Api::LowLevel, false, 7, IIR_TYPE_IN_PLACE_ALT, 2},
    {"low-level order 2, library copy", Api::LowLevel, false, 2, IIR_TYPE_LIBRARY_COPY, 2},
    {"low-level order 3, library copy", Api::LowLevel, false, 3, IIR_TYPE_LIBRARY_COPY, 4},
    {"low-level order 4, library copy", Api::LowLevel, false, 4, IIR_TYPE_LIBRARY_COPY, 4},
    {"low-level order 9, library copy", Api::LowLevel, false, 9, IIR_TYPE_LIBRARY_COPY, 4},
    {"low-level one section", Api::LowLevel, true, 1, IIR_TYPE_IN_PLACE, 2},
    {"low-level four sections", Api::LowLevel, true, 4, IIR_TYPE_IN_PLACE_ALT, 2},
    {"low-level one section, library copy", Api::LowLevel, true, 1, IIR_TYPE_LIBRARY_COPY, 2},
    {"low-level two sections, library copy", Api::LowLevel, true, 2, IIR_TYPE_LIBRARY_COPY, 1},
    {"low-level five sections, library copy", Api::LowLevel, true, 5, IIR_TYPE_LIBRARY_COPY, 1},
    {"low-level twelve sections, library copy", Api::LowLevel, true, 12, IIR_TYPE_LIBRARY_COPY, 1},
    {"object of order 1", Api::Object, false, 1, 0, 1},
    {"object of order 2", Api::Object, false, 2, 0, 2},
    {"object of order 3", Api::Object, false, 3, 0, 4},
    {"object of order 8", Api::Object, false, 8, 0, 4},
    {"object of one section", Api::Object, true, 1, 0, 2},
    {"object of three sections", Api::Object, true, 3, 0, 1},
    {"complex-data object of order 1", Api::ComplexObject, false, 1, 0, 1},
    {"complex-data object of order 2", Api::ComplexObject, false, 2, 0, 2},
    {"complex-data object of order 5", Api::ComplexObject, false, 5, 0, 2},
    {"complex-data object of one section", Api::ComplexObject, true, 1, 0, 1},
    {"complex-data object of six sections", Api::ComplexObject, true, 6, 0, 1},
};

// Stable random coefficients with a leading denominator away from 1, so that
// the set-up normalises: poles of radius 0.3 .. 0.85.
std::vector<float> coefficients(const SplitCase& c, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> radius(0.3, 0.85), angle(0.2, 2.9), u(-1.0, 1.0);
    std::vector<float> out;
    if (c.biquad) {
        for (int k = 0; k < c.count; ++k) {
            const double r = radius(gen), th = angle(gen), a0 = 0.75 + 0.5 * std::abs(u(gen));
            const double b0 = 0.5 + std::abs(u(gen));
            const double s[6] = {b0, b0 * u(gen), b0 * 0.8 * u(gen), a0, -2.0 * r * std::cos(th) * a0, r * r * a0};
            for (double v : s) out.push_back(static_cast<float>(v));
        }
        return out;
    }
    std::vector<std::complex<double>> poly = {1.0};
    auto multiply = [&](std::complex<double> root) {
        poly.push_back(0.0);
        for (size_t k = poly.size() - 1; k > 0; --k) poly[k] -= root * poly[k - 1];
    };
    for (int left = c.count; left > 0; left -= 2) {
        if (left == 1) {
            multiply(0.7 * u(gen));
            break;
        }
        const double th = angle(gen);  // first: a call's arguments are evaluated in no fixed order
        const std::complex<double> p = std::polar(radius(gen), th);
        multiply(p);
        multiply(std::conj(p));
    }
    const double a0 = 1.5 + 0.5 * u(gen);
    for (int k = 0; k <= c.count; ++k) out.push_back(static_cast<float>(k == 0 ? 0.5 + 0.5 * std::abs(u(gen)) : u(gen)));
    for (int k = 0; k <= c.count; ++k) out.push_back(static_cast<float>(a0 * poly[static_cast<size_t>(k)].real()));
    return out;
}

// One filter set up through the exported operations.
class Filter {
  public:
    Filter(const SplitCase& c, const std::vector<float>& coeffs) : case_(c), coeffs_(coeffs) {
        const int32_t order = c.biquad ? 2 * c.count : c.count;
        if (c.api == Api::LowLevel) {
            line_.assign(static_cast<size_t>(order) + 1, 0.0f);
            float* var = coeffs_.data();
            void* taps = c.iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs_.data();
            if (c.biquad)
                tovsIirlInitBq(c.iirType, taps, c.count, &tapSt_);
            else
                tovsIirlInit(c.iirType, taps, c.count, &tapSt_);
            if (c.iirType == IIR_TYPE_LIBRARY_COPY) buffer_ = var;
            tovsIirlInitDlyl(&tapSt_, line_.data(), &dlySt_);
        } else if (c.api == Api::Object) {
            if (c.biquad)
                tovsIirInitBq(IIR_TYPE_IN_PLACE, coeffs_.data(), c.count, &object_);
            else
                tovsIirInit(IIR_TYPE_IN_PLACE, coeffs_.data(), c.count, &object_);
        } else {
            if (c.biquad)
                tovcsIirInitBq(IIR_TYPE_IN_PLACE, coeffs_.data(), c.count, &object_);
            else
                tovcsIirInit(IIR_TYPE_IN_PLACE, coeffs_.data(), c.count, &object_);
        }
    }
    ~Filter() {
        if (case_.api == Api::LowLevel)
            alignedFree(buffer_);  // the test frees what no operation releases
        else
            tovIirFree(&object_);
    }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // Samples per sample (2 for complex data).
    size_t width() const { return case_.api == Api::ComplexObject ? 2 : 1; }

    void run(const float* in, float* out, int32_t n) {
        if (case_.api == Api::LowLevel)
            tovsbIirl(&tapSt_, &dlySt_, in, out, n);
        else if (case_.api == Api::Object)
            tovsbIir(&object_, in, out, n);
        else
            tovcsbIir(&object_, in, out, n);
    }

    // The delay line as it stands between calls.
    std::vector<uint32_t> lineBits() const {
        const float* line = case_.api == Api::LowLevel ? dlySt_.dlyl : object_.dlyState.dlyl;
        const size_t n = width() * static_cast<size_t>(case_.biquad ? 2 * case_.count : case_.count);
        std::vector<uint32_t> bits(n);
        if (n) std::memcpy(bits.data(), line, 4 * n);
        return bits;
    }

  private:
    SplitCase case_;
    std::vector<float> coeffs_;
    std::vector<float> line_;
    IirTapState tapSt_{};
    IirDlyState dlySt_{};
    IirState object_{};
    float* buffer_ = nullptr;
};

constexpr int32_t kSamples = 512;

struct Outcome {
    std::vector<float> out;
    std::vector<uint32_t> line;
};

// The signal through a fresh filter in blocks of the lengths `next` gives
// (the last block takes what is left), or in one call when next is null.
template <class Next>
Outcome filterInBlocks(const SplitCase& c, const std::vector<float>& x, Next next) {
    ErrorRecorder rec;
    Filter f(c, coefficients(c, static_cast<uint32_t>(7 * c.count + (c.biquad ? 3 : 0))));
    const size_t w = f.width();
    Outcome r{std::vector<float>(x.size()), {}};
    for (int32_t at = 0; at < kSamples;) {
        const int32_t n = std::min(next(), kSamples - at);
        f.run(x.data() + w * static_cast<size_t>(at), r.out.data() + w * static_cast<size_t>(at), n);
        at += n;
    }
    EXPECT_TRUE(rec.empty()) << c.what;
    r.line = f.lineBits();
    return r;
}

std::vector<float> signalFor(const SplitCase& c) {
    return test::uniformFloats(static_cast<size_t>(kSamples) * (c.api == Api::ComplexObject ? 2 : 1), 99, -1.0f, 1.0f);
}

size_t differingBits(const std::vector<float>& a, const std::vector<float>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += test::bitsOf(a[i]) != test::bitsOf(b[i]);
    return n;
}

class BlockSplits : public ::testing::TestWithParam<SplitCase> {};
class BlockSplitsThatCutAGroup : public ::testing::TestWithParam<SplitCase> {};

TEST_P(BlockSplits, WholeGroupsGiveTheBitsOfOneCall) {
    const SplitCase& c = GetParam();
    const std::vector<float> x = signalFor(c);
    const Outcome whole = filterInBlocks(c, x, [] { return kSamples; });
    for (uint32_t seed : {1u, 2u, 3u}) {
        // Blocks of 0 to 9 groups, empty blocks included.
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int32_t> groups(0, 9);
        const Outcome split = filterInBlocks(c, x, [&] { return c.group * groups(gen); });
        EXPECT_EQ(differingBits(split.out, whole.out), 0u) << c.what << ", blocks of multiples of " << c.group;
        EXPECT_EQ(split.line, whole.line) << c.what << ": the delay line after the last block";
    }
    // And the shortest blocks the group allows.
    const Outcome smallest = filterInBlocks(c, x, [&] { return c.group; });
    EXPECT_EQ(differingBits(smallest.out, whole.out), 0u) << c.what << ", blocks of " << c.group;
}

TEST_P(BlockSplitsThatCutAGroup, DifferOnlyByRounding) {
    const SplitCase& c = GetParam();
    const std::vector<float> x = signalFor(c);
    const Outcome whole = filterInBlocks(c, x, [] { return kSamples; });
    // Lengths of half a group more than whole groups: every block but the
    // last starts where one call is in the middle of a group.
    std::mt19937 gen(4);
    std::uniform_int_distribution<int32_t> groups(0, 5);
    const Outcome split = filterInBlocks(c, x, [&] { return c.group / 2 + c.group * groups(gen); });
    const size_t differ = differingBits(split.out, whole.out);
    EXPECT_GE(differ, whole.out.size() / 100) << c.what << ": " << differ << " of " << whole.out.size()
                                              << " outputs differ; the header says blocks that cut a group of "
                                              << c.group << " do not keep the bits";
    double err = 0.0, scale = 0.0;
    for (size_t i = 0; i < whole.out.size(); ++i) {
        err = std::max(err, std::abs(static_cast<double>(split.out[i]) - whole.out[i]));
        scale = std::max(scale, std::abs(static_cast<double>(whole.out[i])));
    }
    // A lost or repeated sample, or a lost delay entry, is an error of the
    // order of the signal; roundings stay near 2^-24 times its scale.
    EXPECT_LT(err, 1e-4 * scale) << c.what;
}

std::string caseName(const ::testing::TestParamInfo<SplitCase>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        const char ch = *p;
        const bool alnum = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9');
        if (!alnum) {
            upper = true;
            continue;
        }
        name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
        upper = false;
    }
    return name;
}

std::vector<SplitCase> casesWithGroups() {
    std::vector<SplitCase> out;
    for (const SplitCase& c : kCases)
        if (c.group > 1) out.push_back(c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, BlockSplits, ::testing::ValuesIn(kCases), caseName);
INSTANTIATE_TEST_SUITE_P(KernelsThatStepInGroups, BlockSplitsThatCutAGroup, ::testing::ValuesIn(casesWithGroups()),
                         caseName);

}  // namespace
}  // namespace velkor
