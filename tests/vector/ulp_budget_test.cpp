// Error budgets of the vector functions against double-precision
// references: every length from 1 to 40 at every misalignment, and sweeps
// over bit patterns.
//
// Budgets (units in the last place of the float result):
//   square root, estimate path  5  One Newton step from an estimate with
//       relative error e leaves 1.5 e^2 (2.0e-7 at the estimate's worst
//       e = 1.5 * 2^-12) plus four roundings; the same arithmetic with
//       estimates at +-1.5 * 2^-12 and +-2^-12, over every 7th positive
//       normal float, reaches 4.84.
//   logarithm, vector path      7  s carries e^2 from the reciprocal's Newton
//       step, about ten roundings follow; the same arithmetic with
//       estimates at +-1.5 * 2^-12 and +-0.75 * 2^-12, over every 13th
//       positive normal float and every float in [0.5, 2), reaches 6.29.
//   logarithm, scalar path      1  a double logarithm rounded once.
//   conversions                 1  double evaluation rounded once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "support/buffers.h"
#include "vector/vector_checks.h"
#include "velkor/velkor.h"

namespace velkor {
namespace {

using test::floatOf;
using test::GuardedFloats;
using test::ulpError;

// Each operation seen as n elements of `width` floats in and `width` floats
// out (width 2: the two parts or the two arrays, interleaved).
using Runner = bool (*)(const std::vector<float>& in, int32_t n, size_t offset, std::vector<float>& out);

bool runSqrt(const std::vector<float>& in, int32_t n, size_t offset, std::vector<float>& out) {
    GuardedFloats v(static_cast<size_t>(n), offset);
    v.fill(in);
    tovsbSqrt1(v.data(), n);
    out = v.values();
    return v.guardsIntact();
}
bool runLn(const std::vector<float>& in, int32_t n, size_t offset, std::vector<float>& out) {
    GuardedFloats src(static_cast<size_t>(n), offset), dst(static_cast<size_t>(n), (offset + 1) % 4);
    src.fill(in);
    tovsbLn2(src.data(), dst.data(), n);
    out = dst.values();
    return dst.guardsIntact() && src.values() == in;
}
bool runCartToPolar(const std::vector<float>& in, int32_t n, size_t offset, std::vector<float>& out) {
    const size_t N = static_cast<size_t>(n);
    GuardedFloats src(2 * N, offset), mag(N, (offset + 1) % 4), phase(N, (offset + 3) % 4);
    src.fill(in);
    tovcbCartToPolar(src.data(), mag.data(), phase.data(), n);
    out.resize(2 * N);
    for (size_t i = 0; i < N; ++i) out[2 * i] = mag[i], out[2 * i + 1] = phase[i];
    return mag.guardsIntact() && phase.guardsIntact() && src.values() == in;
}
bool runPolarToCart(const std::vector<float>& in, int32_t n, size_t offset, std::vector<float>& out) {
    const size_t N = static_cast<size_t>(n);
    GuardedFloats mag(N, offset), phase(N, (offset + 2) % 4), dst(2 * N, (offset + 1) % 4);
    for (size_t i = 0; i < N; ++i) mag[i] = in[2 * i], phase[i] = in[2 * i + 1];
    tovcbPolarToCart(mag.data(), phase.data(), dst.data(), n);
    out = dst.values();
    return dst.guardsIntact();
}

double refSqrt(const float* x, int) { return std::sqrt(static_cast<double>(x[0])); }
double refLn(const float* x, int) { return std::log(static_cast<double>(x[0])); }
double refPolar(const float* z, int part) {
    return part == 0 ? std::hypot(static_cast<double>(z[0]), static_cast<double>(z[1]))
                     : std::atan2(static_cast<double>(z[1]), static_cast<double>(z[0]));
}
double refCartesian(const float* mp, int part) {
    const double m = mp[0], x = mp[1];
    return part == 0 ? std::cos(x) * m : std::sin(x) * m;
}

double sqrtBudget(int32_t, int32_t) { return 5.0; }
double lnBudget(int32_t i, int32_t n) { return i < n % 4 ? 1.0 : 7.0; }  // leading n mod 4: scalar path
double oneUlp(int32_t, int32_t) { return 1.0; }

float positiveNormal(std::mt19937& gen, int) {
    return floatOf(std::uniform_int_distribution<uint32_t>(0x00800000u, 0x7F7FFFFFu)(gen));
}
float nearOne(std::mt19937& gen, int) { return std::uniform_real_distribution<float>(0.5f, 2.0f)(gen); }
float anyFinite(std::mt19937& gen, int) {
    return floatOf(std::uniform_int_distribution<uint32_t>(0u, 0x7F7FFFFFu)(gen) | (gen() & 0x80000000u));
}
float magnitudeAndPhase(std::mt19937& gen, int part) {
    if (part == 0 || gen() % 8 == 0) return anyFinite(gen, part);
    return std::uniform_real_distribution<float>(-20.0f, 20.0f)(gen);
}

struct Budgeted {
    const char* name;
    int width;
    Runner run;
    double (*ref)(const float* element, int part);
    double (*budget)(int32_t index, int32_t n);
    float (*draw)(std::mt19937&, int part);
};

const Budgeted kRows[] = {
    {"tovsbSqrt1, positive normals", 1, runSqrt, refSqrt, sqrtBudget, positiveNormal},
    {"tovsbLn2, positive normals", 1, runLn, refLn, lnBudget, positiveNormal},
    {"tovsbLn2, [0.5, 2)", 1, runLn, refLn, lnBudget, nearOne},
    {"tovcbCartToPolar, any finite parts", 2, runCartToPolar, refPolar, oneUlp, anyFinite},
    {"tovcbPolarToCart, phases mostly in [-20, 20]", 2, runPolarToCart, refCartesian, oneUlp, magnitudeAndPhase},
};

// Checks out against the reference; returns the worst error seen.
double worstError(const Budgeted& row, const std::vector<float>& in, const std::vector<float>& out, int32_t n,
                  const char* where) {
    double worst = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float* element = &in[static_cast<size_t>(i * row.width)];
        for (int part = 0; part < row.width; ++part) {
            const float got = out[static_cast<size_t>(i * row.width + part)];
            const double e = ulpError(got, row.ref(element, part));
            worst = std::max(worst, e);
            if (e > row.budget(i, n)) {
                ADD_FAILURE() << row.name << " " << where << ": element " << i << " part " << part << " input "
                              << element[0] << (row.width == 2 ? ", " + std::to_string(element[1]) : "") << " gives "
                              << got << ", " << e << " ulp";
                return 1e30;
            }
        }
    }
    return worst;
}

TEST(UlpBudgets, EveryLengthAtEveryMisalignment) {
    for (const Budgeted& row : kRows) {
        std::mt19937 gen(7);
        double worst = 0;
        for (int32_t n = 1; n <= 40; ++n) {
            for (size_t offset = 0; offset < 4; ++offset) {
                std::vector<float> in(static_cast<size_t>(n * row.width)), out;
                for (size_t i = 0; i < in.size(); ++i) in[i] = row.draw(gen, static_cast<int>(i % 2));
                ASSERT_TRUE(row.run(in, n, offset, out)) << row.name << ": wrote outside, n=" << n << " offset " << offset;
                char where[48];
                std::snprintf(where, sizeof where, "n=%d offset %zu", n, offset);
                worst = std::max(worst, worstError(row, in, out, n, where));
                ASSERT_LT(worst, 1e30);
            }
        }
        std::printf("%-48s worst %.3f ulp\n", row.name, worst);
    }
}

// Inputs for the sweeps, built as one vector per row.
std::vector<float> everyNthPattern(uint32_t from, uint32_t to, uint32_t step) {
    std::vector<float> v;
    for (uint32_t b = from; b < to; b += step) v.push_back(floatOf(b));
    return v;
}

TEST(UlpBudgets, BitPatternSweeps) {
    struct Sweep {
        const Budgeted* row;
        const char* what;
        std::vector<float> in;
    };
    std::vector<Sweep> sweeps;
    // Lengths are multiples of 4, so every logarithm takes the vector path.
    std::vector<float> lnIn = everyNthPattern(0x00800000u, 0x7F800000u, 131);
    lnIn.resize(lnIn.size() & ~size_t{3});
    std::vector<float> lnNearOne = everyNthPattern(0x3F000000u, 0x40000000u, 5);
    lnNearOne.resize(lnNearOne.size() & ~size_t{3});
    sweeps.push_back({&kRows[0], "every 997th positive normal", everyNthPattern(0x00800000u, 0x7F800000u, 997)});
    sweeps.push_back({&kRows[1], "every 131st positive normal", lnIn});
    sweeps.push_back({&kRows[1], "every 5th float in [0.5, 2)", lnNearOne});
    {
        // Parts of every size, and parts of like size (phases near the
        // multiples of pi/4, magnitudes that carry both squares).
        std::mt19937 gen(22);
        std::vector<float> z(2 * 400000);
        for (size_t i = 0; i < z.size(); i += 2) {
            z[i] = anyFinite(gen, 0);
            z[i + 1] = (i % 4 == 0) ? anyFinite(gen, 1)
                                    : z[i] * std::ldexp(1.0f + 0.001f * static_cast<float>(gen() % 1000),
                                                        static_cast<int>(gen() % 5) - 2) *
                                          ((gen() & 1) ? -1.0f : 1.0f);
        }
        sweeps.push_back({&kRows[3], "400000 random elements", z});
    }
    {
        // Magnitude 1 and every 211th float phase up to 2^18, both signs: the
        // sine and cosine themselves near every multiple of pi/2 on the way.
        std::vector<float> mp;
        for (uint32_t b = 0; b < 0x48800000u; b += 211) {
            mp.insert(mp.end(), {1.0f, floatOf(b), 1.0f, -floatOf(b + 105)});
        }
        sweeps.push_back({&kRows[4], "every 211th phase up to 2^18", mp});
    }
    for (const Sweep& s : sweeps) {
        const int32_t n = static_cast<int32_t>(s.in.size() / static_cast<size_t>(s.row->width));
        std::vector<float> out;
        ASSERT_TRUE(s.row->run(s.in, n, 0, out)) << s.row->name;
        double worst = worstError(*s.row, s.in, out, n, s.what);
        std::printf("%-48s %-30s worst %.3f ulp\n", s.row->name, s.what, worst);
    }
}

}  // namespace
}  // namespace velkor
