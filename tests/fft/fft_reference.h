// Double-precision references for the FFT tests: a naive DFT for short
// sequences, a plain radix-2 FFT with directly evaluated twiddles for long
// ones, the relative RMS error, and helpers to build real and packed-spectrum
// inputs.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include "support/buffers.h"

namespace velkor::test {

using cd = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586476925286766559;

// X[k] = sum_m x[m] exp(sign * 2 pi j k m / n), sign = -1 forward.
inline std::vector<cd> naiveDft(const std::vector<cd>& x, int sign) {
    const size_t n = x.size();
    std::vector<cd> out(n);
    for (size_t k = 0; k < n; ++k) {
        cd acc = 0;
        for (size_t m = 0; m < n; ++m) {
            // k*m reduced modulo n keeps the angle exact and small.
            const double angle = sign * kTwoPi * static_cast<double>((k * m) % n) / static_cast<double>(n);
            acc += x[m] * cd(std::cos(angle), std::sin(angle));
        }
        out[k] = acc;
    }
    return out;
}

// The same transform by an iterative radix-2 FFT (n a power of two); every
// twiddle is one cos/sin evaluation of its own angle.
inline std::vector<cd> plainFft(std::vector<cd> x, int sign) {
    const size_t n = x.size();
    if (n <= 1) return x;
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    std::vector<cd> w(n / 2);
    for (size_t k = 0; k < n / 2; ++k) {
        const double angle = sign * kTwoPi * static_cast<double>(k) / static_cast<double>(n);
        w[k] = cd(std::cos(angle), std::sin(angle));
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < len / 2; ++k) {
                const cd t = w[k * stride] * x[i + k + len / 2];
                x[i + k + len / 2] = x[i + k] - t;
                x[i + k] += t;
            }
        }
    }
    return x;
}

inline std::vector<cd> referenceDft(const std::vector<cd>& x, int sign) {
    return x.size() <= 256 ? naiveDft(x, sign) : plainFft(x, sign);
}

// sqrt(sum |got - want|^2 / sum |want|^2) over parallel sequences.
template <typename Got>
double relativeRms(const Got& got, const std::vector<cd>& want) {
    double num = 0, den = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        num += std::norm(cd(got[i]) - want[i]);
        den += std::norm(want[i]);
    }
    return den > 0 ? std::sqrt(num / den) : std::sqrt(num);
}

inline std::vector<float> randomSignal(size_t n, uint32_t seed) { return uniformFloats(n, seed, -1.0f, 1.0f); }

}  // namespace velkor::test
