// Bit-for-bit agreement of the transforms with the scalar model of their
// documented arithmetic, at every alignment the caller may hand in.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fft/fft_model.h"
#include "support/buffers.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::bitsOf;
using test::GuardedFloats;

enum class Kind { Real, Ccs };
enum class Input { Dense, Sparse };

struct Case {
    Kind kind;
    int32_t flags;
    Input input;
};

std::string caseName(int32_t order, const Case& c) {
    return std::string(c.kind == Kind::Real ? "tovsRealFft" : "tovsCcsFft") + " order " + std::to_string(order) +
           " flags " + std::to_string(c.flags) + (c.input == Input::Sparse ? " sparse" : " dense");
}

// Dense: uniform values over several decades.  Sparse: mostly exact zeros of
// both signs, so that the signs of zero results are compared too.
std::vector<float> makeInput(size_t count, Input input, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::uniform_int_distribution<int> e(-6, 6);
    std::vector<float> v(count);
    for (float& x : v) {
        if (input == Input::Dense) {
            const int exponent = e(gen);  // first: a call's arguments are evaluated in no fixed order
            x = std::ldexp(d(gen), exponent);
        } else {
            const int pick = static_cast<int>(gen() % 16);
            x = pick == 0 ? d(gen) : pick == 1 ? 1.0f : pick < 9 ? 0.0f : -0.0f;
        }
    }
    return v;
}

class FftExact : public ::testing::TestWithParam<int32_t> {};

// Orders 15 to 20 are the 16384 .. 524288-point complex cores: one kernel
// call; two and a join; four and two joining stages run as one pass; then
// such 65536-point blocks joined by one stage, by two stages in one pass, and
// by two stages in one pass and one more stage.
TEST_P(FftExact, MatchesTheModelBitForBitAtEveryAlignment) {
    const int32_t order = GetParam();
    const size_t n = size_t{1} << order;
    const size_t floats = n + 2;
    const Case cases[] = {
        {Kind::Real, FFT_FORWARD, Input::Dense},   {Kind::Real, FFT_INVERSE, Input::Dense},
        {Kind::Ccs, FFT_FORWARD, Input::Dense},    {Kind::Ccs, FFT_INVERSE, Input::Dense},
        {Kind::Real, FFT_FORWARD, Input::Sparse},  {Kind::Real, FFT_INVERSE | FFT_UNSCALED, Input::Sparse},
        {Kind::Ccs, FFT_FORWARD, Input::Sparse},   {Kind::Ccs, FFT_INVERSE, Input::Sparse},
    };
    uint32_t seed = static_cast<uint32_t>(order) * 100u;
    for (const Case& c : cases) {
        const std::vector<float> in = makeInput(floats, c.input, ++seed);
        std::vector<float> want = in;
        const bool inv = (c.flags & FFT_INVERSE) != 0;
        const bool scale = inv && !(c.flags & FFT_UNSCALED);
        if (c.kind == Kind::Real) {
            test::model::realFft(want, order, inv, scale);
        } else {
            test::model::ccsFft(want, order, inv, scale);
        }
        // 0, 4, 8 and 12 bytes past a 16-byte boundary, and 16 past a 32-byte one.
        for (size_t offset : {0u, 1u, 2u, 3u, 4u}) {
            GuardedFloats buf(floats, offset);
            buf.fill(in);
            (c.kind == Kind::Real ? tovsRealFft : tovsCcsFft)(buf.data(), order, c.flags);
            size_t firstDiff = floats;
            for (size_t i = 0; i < floats && firstDiff == floats; ++i)
                if (bitsOf(buf[i]) != bitsOf(want[i])) firstDiff = i;
            ASSERT_EQ(firstDiff, floats) << caseName(order, c) << " offset " << offset << ": float " << firstDiff
                                         << " is " << buf[firstDiff] << ", model " << want[firstDiff];
            ASSERT_TRUE(buf.guardsIntact()) << caseName(order, c) << " offset " << offset;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, FftExact,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return "order" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace velkor
