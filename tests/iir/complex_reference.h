// Test-side references for the complex-data IIR filters: stable random
// filters and the difference equations evaluated in double from the raw,
// unnormalised coefficients, one part (real or imaginary) at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "support/buffers.h"

namespace velkor::test {

// Raw arbitrary-order coefficients b0..bN, a0..aN (2N+2 floats).  The
// denominator is built from poles of radius at most 0.8 and scaled by a
// leading coefficient that is not 1, so that normalisation matters.
inline std::vector<float> randomArbitraryFilter(int order, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> radius(0.2, 0.8);
    std::uniform_real_distribution<double> angle(0.1, 3.0);
    std::vector<std::complex<double>> poly{1.0};
    auto multiplyBy = [&poly](std::complex<double> root) {  // poly *= (1 - root z^-1)
        std::vector<std::complex<double>> next(poly.size() + 1, 0.0);
        for (size_t i = 0; i < poly.size(); ++i) {
            next[i] += poly[i];
            next[i + 1] -= root * poly[i];
        }
        poly = next;
    };
    int left = order;
    // Each draw a statement of its own: the order in which a call's
    // arguments are evaluated is the compiler's choice (GCC and clang differ),
    // and so would the filters be.  The angle comes first.
    while (left >= 2) {
        const double th = angle(gen);
        const std::complex<double> p = std::polar(radius(gen), th);
        multiplyBy(p);
        multiplyBy(std::conj(p));
        left -= 2;
    }
    if (left == 1) {
        const double r = radius(gen);
        multiplyBy(r * (unit(gen) < 0 ? -1.0 : 1.0));
    }
    const double a0 = 0.5 + 1.5 * std::abs(unit(gen));
    std::vector<float> c(2 * order + 2);
    for (int i = 0; i <= order; ++i) c[i] = static_cast<float>(unit(gen));
    c[0] = c[0] >= 0 ? c[0] + 0.25f : c[0] - 0.25f;
    for (int i = 0; i <= order; ++i) c[order + 1 + i] = static_cast<float>(a0 * poly[i].real());
    return c;
}

// Raw biquad coefficients, b0 b1 b2 a0 a1 a2 per section (6Q floats).
inline std::vector<float> randomBiquadFilter(int numQuads, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> radius(0.2, 0.85);
    std::uniform_real_distribution<double> angle(0.1, 3.0);
    std::vector<float> c;
    for (int k = 0; k < numQuads; ++k) {
        const double r = radius(gen), th = angle(gen);
        const double a0 = 0.5 + 1.5 * std::abs(unit(gen));
        double b0 = unit(gen);
        b0 = b0 >= 0 ? b0 + 0.3 : b0 - 0.3;
        c.push_back(static_cast<float>(b0));
        c.push_back(static_cast<float>(unit(gen)));
        c.push_back(static_cast<float>(unit(gen)));
        c.push_back(static_cast<float>(a0));
        c.push_back(static_cast<float>(-2.0 * r * std::cos(th) * a0));
        c.push_back(static_cast<float>(r * r * a0));
    }
    return c;
}

inline std::vector<float> randomSignal(size_t floats, uint32_t seed) { return uniformFloats(floats, seed, -1.0f, 1.0f); }

// Interleaved complex samples through the arbitrary-order difference
// equation a0 y[n] = sum b_k x[n-k] - sum_(k>=1) a_k y[n-k], each part alone,
// from rest.
inline std::vector<double> referenceArbitrary(const std::vector<float>& coeffs, int order,
                                              const std::vector<float>& interleaved) {
    const size_t n = interleaved.size() / 2;
    std::vector<double> out(interleaved.size());
    for (size_t part = 0; part < 2; ++part) {
        for (size_t i = 0; i < n; ++i) {
            double acc = 0.0;
            for (int k = 0; k <= order && static_cast<size_t>(k) <= i; ++k) {
                acc += static_cast<double>(coeffs[k]) * interleaved[2 * (i - k) + part];
                if (k > 0) acc -= static_cast<double>(coeffs[order + 1 + k]) * out[2 * (i - k) + part];
            }
            out[2 * i + part] = acc / coeffs[order + 1];
        }
    }
    return out;
}

// The cascade: section after section, each from rest, each part alone.
inline std::vector<double> referenceCascade(const std::vector<float>& coeffs, int numQuads,
                                            const std::vector<float>& interleaved) {
    std::vector<double> signal(interleaved.begin(), interleaved.end());
    const size_t n = signal.size() / 2;
    for (int s = 0; s < numQuads; ++s) {
        const float* c = &coeffs[6 * s];
        std::vector<double> next(signal.size());
        for (size_t part = 0; part < 2; ++part) {
            for (size_t i = 0; i < n; ++i) {
                auto x = [&](size_t back) { return back <= i ? signal[2 * (i - back) + part] : 0.0; };
                auto y = [&](size_t back) { return back <= i ? next[2 * (i - back) + part] : 0.0; };
                const double acc = double(c[0]) * x(0) + double(c[1]) * x(1) + double(c[2]) * x(2) -
                                   double(c[4]) * y(1) - double(c[5]) * y(2);
                next[2 * i + part] = acc / c[3];
            }
        }
        signal = next;
    }
    return signal;
}

// Largest |got - want| over the largest |want| (at least 1).
inline double relativeError(const std::vector<float>& got, const std::vector<double>& want) {
    double peak = 1.0, err = 0.0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, std::abs(want[i]));
        err = std::max(err, std::abs(static_cast<double>(got[i]) - want[i]));
    }
    return err / peak;
}

}  // namespace velkor::test
