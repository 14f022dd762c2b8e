// The avx build of each per-target vector kernel against the sse2 one,
// bit for bit: every length up to 70 and a few large ones (every split of a
// length into turns, vectors of eight, groups of four and the scalar lead),
// at every misalignment of 0-3 floats, in and out of place, on ordinary
// values with the special ones sprinkled in: the logarithm, the in-place
// functions (scale, absolute value, square root, threshold) and the
// Cartesian / polar conversions.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "support/buffers.h"
#include "support/width_equality.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::GuardedFloats;

std::vector<int32_t> lengths() { return test::lengthsAcrossGroups({65536 + 13}); }

// n floats drawn from the operation's ordinary range, with every seventh or
// so replaced by one of the special patterns where there are any.  Inputs
// without them keep the kernels on their main path, which a special lane
// leaves for the whole turn.
std::vector<float> inputs(int32_t n, uint32_t seed, float lo, float hi, const std::vector<uint32_t>& specials) {
    std::vector<float> v = test::uniformFloats(static_cast<size_t>(n), seed, lo, hi);
    std::mt19937 gen(seed * 7919u + 1u);
    std::uniform_int_distribution<int> pick(0, 6 + static_cast<int>(specials.size()));
    for (float& x : v) {
        const int k = pick(gen);
        if (k < static_cast<int>(specials.size())) std::memcpy(&x, &specials[static_cast<size_t>(k)], 4);
    }
    return v;
}

using test::WidthEquality;

std::vector<uint32_t> wordsOf(const GuardedFloats& b) {
    std::vector<uint32_t> w(b.size());
    for (size_t i = 0; i < b.size(); ++i) w[i] = bitsOf(b[i]);
    return w;
}

// Zeros of both signs, infinities, NaNs of both signs (quiet and
// signalling), subnormals, the largest and smallest normals, negatives.
const std::vector<uint32_t> kLnSpecials = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                           0xFFC12345u, 0x7F800001u, 0x00000001u, 0x007FFFFFu, 0x00800000u,
                                           0x7F7FFFFFu, 0xBF800000u, 0x3F800000u, 0x3F3504F2u, 0x3F3504F1u};

// The wider logarithm takes turns of twelve vectors (96 elements), so the
// lengths around its first turns join the common ones.
std::vector<int32_t> lnLengths() {
    return test::lengthsAcrossGroups({65536 + 13, 95, 96, 97, 100, 131, 143, 191, 192, 193, 351});
}

// Inputs of the logarithm: ordinary values, with the specials among them,
// and subnormals alone (turns the arithmetic serves no lane of) or with the
// specials.
struct LnInputs {
    const char* what;
    float lo, hi;
    bool specials;
};
const LnInputs kLnInputs[] = {{"ordinary", 1e-6f, 1e6f, false},
                              {"with specials", 1e-6f, 1e6f, true},
                              {"subnormals", 1e-44f, 1.1e-38f, false},
                              {"subnormals with specials", 1e-44f, 1.1e-38f, true}};

TEST_F(WidthEquality, LnOutOfPlaceAndInPlace) {
    for (int32_t n : lnLengths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
          for (const LnInputs& kind : kLnInputs) {
            const std::vector<float> x = inputs(n, static_cast<uint32_t>(n * 4 + offset), kind.lo, kind.hi,
                                                kind.specials ? kLnSpecials : std::vector<uint32_t>{});
            const std::string at = "n " + std::to_string(n) + ", offset " + std::to_string(offset) + ", " + kind.what;
            // The source and destination misaligned differently.
            expectSameBits("ln " + at, [&] {
                GuardedFloats src(x.size(), offset), dst(x.size(), (offset + 1) % 4);
                src.fill(x);
                tovsbLn2(src.data(), dst.data(), n);
                EXPECT_TRUE(dst.guardsIntact()) << at;
                return wordsOf(dst);
            });
            expectSameBits("ln in place " + at, [&] {
                GuardedFloats v(x.size(), offset);
                v.fill(x);
                tovsbLn2(v.data(), v.data(), n);
                EXPECT_TRUE(v.guardsIntact()) << at;
                return wordsOf(v);
            });
          }
        }
    }
}

// Quiet NaNs and infinities among positive inputs: the results and the
// floating-point flags the call leaves are the same at both widths (the
// avx build's test for such lanes must not raise a flag the sse2 one
// does not).
TEST_F(WidthEquality, LnRaisesTheSameFlagsForQuietNaNsAndInfinities) {
    const std::vector<uint32_t> quiet = {0x7FC00000u, 0xFFC12345u, 0x7F800000u};
    for (int32_t n : {1, 8, 95, 96, 97, 193, 1000}) {
        const std::vector<float> x = inputs(n, static_cast<uint32_t>(n), 1e-3f, 1e3f, quiet);
        expectSameBits("ln flags, n " + std::to_string(n), [&] {
            GuardedFloats src(x.size(), 0), dst(x.size(), 1);
            src.fill(x);
            std::feclearexcept(FE_ALL_EXCEPT);
            tovsbLn2(src.data(), dst.data(), n);
            const int raised = std::fetestexcept(FE_ALL_EXCEPT);
            std::vector<uint32_t> w = wordsOf(dst);
            w.push_back(static_cast<uint32_t>(raised));
            return w;
        });
    }
}

// The in-place operations walk by the running address (which decides the
// square root's path), so every start modulo 32 bytes is run, and one start
// off the 4-byte grid.  Each run hands back the elements after the call and
// then the number of reports it made.
template <class Op>
std::vector<uint32_t> inPlace(const std::vector<float>& x, size_t offsetFloats, bool offGrid, Op&& op) {
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<uint32_t> out(x.size());
    test::ErrorRecorder rec;
    if (offGrid) {
        std::vector<unsigned char> raw(x.size() * 4 + 64);
        unsigned char* p = raw.data() + 1;
        std::memcpy(p, x.data(), x.size() * 4);
        op(reinterpret_cast<float*>(p), n);
        std::memcpy(out.data(), p, x.size() * 4);
    } else {
        GuardedFloats v(x.size(), offsetFloats);
        v.fill(x);
        op(v.data(), n);
        EXPECT_TRUE(v.guardsIntact());
        for (size_t i = 0; i < x.size(); ++i) out[i] = bitsOf(v[i]);
    }
    out.push_back(static_cast<uint32_t>(rec.reports().size()));
    return out;
}

const std::vector<uint32_t> kSqrtSpecials = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                             0xFFC12345u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x7F7FFFFFu,
                                             0xBF800000u, 0x80000001u};

// Each case: a name, the input range, its specials, and the operation.
struct InPlaceCase {
    const char* name;
    float lo, hi;
    const std::vector<uint32_t>* specials;
    void (*op)(float*, int32_t);
};

const InPlaceCase kInPlaceCases[] = {
    {"sqrt", 1e-30f, 1e30f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbSqrt1(v, n); }},
    // Subnormals, which send their groups to the exact path.
    {"sqrt of subnormals", 1e-44f, 1.1e-38f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbSqrt1(v, n); }},
    {"abs", -1e3f, 1e3f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbAbs1(v, n); }},
    {"thresh below", -2.0f, 2.0f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbThresh1(v, n, 0.25f, CLIP_BELOW); }},
    {"thresh above", -2.0f, 2.0f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbThresh1(v, n, -0.0f, CLIP_ABOVE); }},
    {"thresh NaN level", -2.0f, 2.0f, &kSqrtSpecials,
     [](float* v, int32_t n) { tovsbThresh1(v, n, test::floatOf(0x7FC00042u), CLIP_BELOW); }},
    {"scale", -1e3f, 1e3f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbMpy1(-1.75f, v, n); }},
    // Products that overflow, underflow to subnormals, and NaNs from 0 * inf.
    {"scale by huge", -1e3f, 1e3f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbMpy1(3e36f, v, n); }},
    {"scale by tiny", -1e3f, 1e3f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbMpy1(1e-41f, v, n); }},
    {"scale by zero", -1e3f, 1e3f, &kSqrtSpecials, [](float* v, int32_t n) { tovsbMpy1(-0.0f, v, n); }},
};

TEST_F(WidthEquality, InPlaceAtEveryAddress) {
    for (const InPlaceCase& c : kInPlaceCases) {
        for (int32_t n : lengths()) {
            for (size_t offset = 0; offset <= 8; ++offset) {
                const bool offGrid = offset == 8;
                for (bool specials : {false, true}) {
                    const std::vector<float> x = inputs(n, static_cast<uint32_t>(n * 16 + offset), c.lo, c.hi,
                                                        specials ? *c.specials : std::vector<uint32_t>{});
                    const std::string at = std::string(c.name) + ", n " + std::to_string(n) +
                                           (offGrid ? ", off the 4-byte grid" : ", offset " + std::to_string(offset)) +
                                           (specials ? ", with specials" : "");
                    expectSameBits(at, [&] { return inPlace(x, offset, offGrid, c.op); });
                }
            }
        }
    }
}

// ---- Cartesian and polar conversion ----------------------------------------

// Parts of complex values: zeros of both signs (an element on the real axis
// takes the one-element path), infinities, NaNs, subnormals, the extremes of
// the float range, and squares that leave it.
const std::vector<uint32_t> kPartSpecials = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                             0xFFC12345u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu,
                                             0xFF7FFFFFu, 0x5F000000u, 0x1F000000u, 0xBF800000u, 0x3F800000u};

// Phases: zeros, infinities, NaNs, subnormals, the edge of the range the
// lanes reduce (65536 and the floats beside it), huge phases, multiples of
// pi/2 in float, and magnitudes' specials in the same table (the magnitudes
// draw from it too).
const std::vector<uint32_t> kPhaseSpecials = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                              0xFFC12345u, 0x00000001u, 0x807FFFFFu, 0x47800000u, 0x477FFFFFu,
                                              0x47800001u, 0xC7800001u, 0x7F7FFFFFu, 0x5E800000u, 0x3FC90FDBu,
                                              0x40490FDBu, 0xC0490FDBu, 0x40C90FDBu};

TEST_F(WidthEquality, CartToPolarAtEveryMisalignment) {
    for (int32_t n : lengths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
            for (bool specials : {false, true}) {
                const std::vector<float> x = inputs(2 * n, static_cast<uint32_t>(n * 8 + offset), -1e3f, 1e3f,
                                                    specials ? kPartSpecials : std::vector<uint32_t>{});
                const std::string at = "n " + std::to_string(n) + ", offset " + std::to_string(offset) +
                                       (specials ? ", with specials" : "");
                // Each buffer at its own misalignment; the words handed back
                // are the magnitudes, then the phases.
                expectSameBits("cart to polar " + at, [&] {
                    GuardedFloats src(x.size(), offset), mag(static_cast<size_t>(n), (offset + 1) % 4),
                        phase(static_cast<size_t>(n), (offset + 2) % 4);
                    src.fill(x);
                    tovcbCartToPolar(src.data(), mag.data(), phase.data(), n);
                    EXPECT_TRUE(mag.guardsIntact() && phase.guardsIntact()) << at;
                    std::vector<uint32_t> w = wordsOf(mag), p = wordsOf(phase);
                    w.insert(w.end(), p.begin(), p.end());
                    return w;
                });
                // Both outputs in one array: the element-by-element stores.
                expectSameBits("cart to polar, shared outputs, " + at, [&] {
                    GuardedFloats src(x.size(), offset), out(static_cast<size_t>(n) + 3, (offset + 3) % 4);
                    src.fill(x);
                    tovcbCartToPolar(src.data(), out.data() + 3, out.data(), n);
                    EXPECT_TRUE(out.guardsIntact()) << at;
                    return wordsOf(out);
                });
            }
        }
    }
}

TEST_F(WidthEquality, PolarToCartAtEveryMisalignment) {
    for (int32_t n : lengths()) {
        for (size_t offset = 0; offset < 4; ++offset) {
            for (bool specials : {false, true}) {
                const std::vector<uint32_t> none;
                const std::vector<float> mag = inputs(n, static_cast<uint32_t>(n * 8 + offset), 0.0f, 1e3f,
                                                      specials ? kPartSpecials : none);
                const std::vector<float> phase = inputs(n, static_cast<uint32_t>(n * 8 + offset + 4), -100.0f, 100.0f,
                                                        specials ? kPhaseSpecials : none);
                const std::string at = "n " + std::to_string(n) + ", offset " + std::to_string(offset) +
                                       (specials ? ", with specials" : "");
                expectSameBits("polar to cart " + at, [&] {
                    GuardedFloats m(mag.size(), offset), x(phase.size(), (offset + 1) % 4),
                        dst(2 * static_cast<size_t>(n), (offset + 2) % 4);
                    m.fill(mag);
                    x.fill(phase);
                    tovcbPolarToCart(m.data(), x.data(), dst.data(), n);
                    EXPECT_TRUE(dst.guardsIntact()) << at;
                    return wordsOf(dst);
                });
            }
        }
    }
}

}  // namespace
}  // namespace velkor
