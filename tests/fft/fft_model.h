// A plain scalar model of the transforms' arithmetic, for bit-for-bit
// comparison with the vector kernels.
//
// It follows the documented computation element by element: the same
// single-precision (or double-precision) operations in the same order for
// every output value, but none of the kernels' machinery: no tables in
// memory (each twiddle is derived from the quarter-wave sine table when it is
// needed), no swap list (the permutation is computed from the index), no split
// blocks, no lanes, no strips.  A fault in the table layouts, the bit-reversal
// list, a shuffle, a lane, a loop bound or a strip shows as a differing bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velkor::test::model {

struct C {
    float re, im;
};

inline std::vector<float> sineTable(int k) {
    const int64_t M = int64_t{1} << k;
    const int64_t Q = M / 4;
    std::vector<float> s(static_cast<size_t>(Q + 1));
    const double step = 6.283185307179586 / static_cast<double>(M);
    for (int64_t i = 0; i <= Q; ++i) {
        s[static_cast<size_t>(i)] = static_cast<float>(i <= M / 8 ? std::sin(static_cast<double>(i) * step)
                                                                : std::cos(static_cast<double>(Q - i) * step));
    }
    return s;
}

// exp(-2 pi j t / (4Q)) for 0 <= t < 3Q from the sine table with Q = size/4.
inline C unitRoot(const std::vector<float>& s, int64_t Q, int64_t t) {
    if (t <= Q) return {s[static_cast<size_t>(Q - t)], -s[static_cast<size_t>(t)]};
    if (t <= 2 * Q) return {-s[static_cast<size_t>(t - Q)], -s[static_cast<size_t>(2 * Q - t)]};
    return {-s[static_cast<size_t>(3 * Q - t)], s[static_cast<size_t>(t - 2 * Q)]};
}

// x * w (forward) or x * conj(w) (inverse), in the documented order.
inline C mulW(C x, C w, bool inv) {
    if (!inv) return {x.re * w.re - x.im * w.im, w.re * x.im + w.im * x.re};
    return {x.re * w.re + x.im * w.im, w.re * x.im - w.im * x.re};
}
inline C add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
inline C sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
inline C minusJ(C d, C u) { return {d.re + u.im, d.im - u.re}; }  // d - j u
inline C plusJ(C d, C u) { return {d.re - u.im, d.im + u.re}; }   // d + j u

// 4-point step on z[0..3] (single precision).
inline void fourPoint(C* z, bool inv) {
    const C a0 = add(z[0], z[1]), d0 = sub(z[0], z[1]), a2 = add(z[2], z[3]), d2 = sub(z[2], z[3]);
    z[0] = add(a0, a2);
    z[2] = sub(a0, a2);
    z[1] = inv ? plusJ(d0, d2) : minusJ(d0, d2);
    z[3] = inv ? minusJ(d0, d2) : plusJ(d0, d2);
}

inline void butterfly(C& x0, C& x1, C& x2, C& x3, C w1, C w2, C w3, bool inv) {
    const C P = mulW(x1, w2, inv), Q = mulW(x2, w1, inv), R = mulW(x3, w3, inv);
    const C s = add(x0, P), d = sub(x0, P), t = add(Q, R), u = sub(Q, R);
    x0 = add(s, t);
    x2 = sub(s, t);
    x1 = inv ? plusJ(d, u) : minusJ(d, u);
    x3 = inv ? minusJ(d, u) : plusJ(d, u);
}

// The radix-4 transform of N = 8 .. 16384 points in bit-reversed order.
inline void kernel(C* z, int64_t N, bool inv) {
    int L = 0;
    while ((int64_t{1} << L) < N) ++L;
    const std::vector<float> s = sineTable(L);
    const int64_t Q = N / 4;
    auto stageRoots = [&](int64_t S, int64_t k, C& w1, C& w2, C& w3) {
        w1 = unitRoot(s, Q, k * (N / S));
        w2 = unitRoot(s, Q, 2 * k * (N / S));
        w3 = unitRoot(s, Q, 3 * k * (N / S));
    };
    int64_t S;
    if (L % 2 == 1) {
        // The 8-point constant: 0x3F3504F4, not the nearest float to sqrt(1/2).
        const float cc = std::bit_cast<float>(0x3F3504F4u);
        const C w8[4] = {{1.0f, 0.0f}, {cc, -cc}, {0.0f, -1.0f}, {-cc, -cc}};
        for (int64_t g = 0; g < N; g += 8) {
            C* e = z + g;
            C* o = z + g + 4;
            fourPoint(e, inv);
            fourPoint(o, inv);
            for (int k = 0; k < 4; ++k) {
                const C t = mulW(o[k], w8[k], inv);
                const C ek = e[k];
                e[k] = add(ek, t);
                o[k] = sub(ek, t);
            }
        }
        S = 32;
    } else {
        for (int64_t g = 0; g < N; g += 16) {
            for (int r = 0; r < 4; ++r) fourPoint(z + g + 4 * r, inv);
            for (int64_t k = 0; k < 4; ++k) {
                C w1, w2, w3;
                stageRoots(16, k, w1, w2, w3);
                butterfly(z[g + k], z[g + 4 + k], z[g + 8 + k], z[g + 12 + k], w1, w2, w3, inv);
            }
        }
        S = 64;
    }
    for (; S <= N; S *= 4) {
        for (int64_t g = 0; g < N; g += S) {
            for (int64_t k = 0; k < S / 4; ++k) {
                C w1, w2, w3;
                stageRoots(S, k, w1, w2, w3);
                butterfly(z[g + k], z[g + k + S / 4], z[g + k + S / 2], z[g + k + 3 * S / 4], w1, w2, w3, inv);
            }
        }
    }
}

// One radix-2 joining stage set in double: blocks of `sub` points joined up
// to `len` points; twiddles exp(-2 pi j x / (2S)) from the sine table of the
// whole transform (order log2 N) or, inside a larger transform, the 8192
// factors of size 32768 taken from it at a stride.
inline void join(C* z, int64_t len, int64_t sub, int64_t N, bool inv) {
    int L = 0;
    while ((int64_t{1} << L) < N) ++L;
    const std::vector<float> s = sineTable(L);
    const int64_t Q = N / 4;
    const bool small = N > 32768 && sub < 32768;
    for (int64_t S = sub, a = len / sub; a >= 2; S *= 2, a /= 2) {
        for (int64_t top = 0; top < len; top += 2 * S) {
            for (int64_t x = 0; x < S; ++x) {
                const int64_t i = (a / 2) * (x % (S / 2));
                // W_N^i, or W_32768^i = (entry[(8192 - i) * N/32768], -entry[i * N/32768]).
                const C w = small ? C{s[static_cast<size_t>((8192 - i) * (N / 32768))],
                                      -s[static_cast<size_t>(i * (N / 32768))]}
                                  : C{s[static_cast<size_t>(Q - i)], -s[static_cast<size_t>(i)]};
                C f;
                if (!inv) f = x < S / 2 ? w : C{w.im, -w.re};
                else f = x < S / 2 ? C{w.re, -w.im} : C{w.im, w.re};
                C& t = z[top + x];
                C& b = z[top + S + x];
                const double Tre = static_cast<double>(b.re) * f.re - static_cast<double>(b.im) * f.im;
                const double Tim = static_cast<double>(b.im) * f.re + static_cast<double>(b.re) * f.im;
                const double tr = t.re, ti = t.im;
                t = {static_cast<float>(tr + Tre), static_cast<float>(ti + Tim)};
                b = {static_cast<float>(tr - Tre), static_cast<float>(ti - Tim)};
            }
        }
    }
}

// Bit-reversal permutation and complex transform of N points.
inline void complexFft(C* z, int64_t N, bool inv) {
    if (N <= 1) return;
    int L = 0;
    while ((int64_t{1} << L) < N) ++L;
    std::vector<C> copy(z, z + N);
    for (int64_t x = 0; x < N; ++x) {
        int64_t r = 0;
        for (int b = 0; b < L; ++b) r |= ((x >> b) & 1) << (L - 1 - b);
        z[x] = copy[static_cast<size_t>(r)];
    }
    if (N == 2) {
        const C a = z[0], b = z[1];
        z[0] = add(a, b);
        z[1] = sub(a, b);
    } else if (N == 4) {
        double re[4], im[4];
        for (int i = 0; i < 4; ++i) re[i] = z[i].re, im[i] = z[i].im;
        const double a0r = re[0] + re[1], a0i = im[0] + im[1], d0r = re[0] - re[1], d0i = im[0] - im[1];
        const double a2r = re[2] + re[3], a2i = im[2] + im[3], d2r = re[2] - re[3], d2i = im[2] - im[3];
        const C mj{static_cast<float>(d0r + d2i), static_cast<float>(d0i - d2r)};
        const C pj{static_cast<float>(d0r - d2i), static_cast<float>(d0i + d2r)};
        z[0] = {static_cast<float>(a0r + a2r), static_cast<float>(a0i + a2i)};
        z[2] = {static_cast<float>(a0r - a2r), static_cast<float>(a0i - a2i)};
        z[1] = inv ? pj : mj;
        z[3] = inv ? mj : pj;
    } else if (N <= 16384) {
        kernel(z, N, inv);
    } else {
        for (int64_t b = 0; b < N; b += 32768) {
            kernel(z + b + 16384, 16384, inv);
            kernel(z + b, 16384, inv);
            join(z + b, 32768, 16384, N, inv);
        }
        if (N > 32768) join(z, N, 32768, N, inv);
    }
}

// tovsRealFft on n = 2^order samples (array of n + 2 floats).
inline void realFft(std::vector<float>& v, int order, bool inv, bool scale) {
    const int64_t n = int64_t{1} << order;
    if (order == 0) {
        v[1] = 0.0f;
        return;
    }
    const int64_t N = n / 2;
    C* z = reinterpret_cast<C*>(v.data());
    complexFft(z, N, inv);
    const double r = z[0].re, i = z[0].im;
    const float x0 = static_cast<float>(r + i);
    const double e = r - i;
    z[0] = {x0, 0.0f};
    if (N >= 4) {
        const std::vector<float> s = sineTable(order);
        const int64_t Q = n / 4;
        for (int64_t k = 1; k < N / 2; ++k) {
            const C A = z[k], B = z[N - k];
            if (N == 4) {
                const double beta = 0.5 * static_cast<double>(s[static_cast<size_t>(Q - k)]);
                const double alpha = 0.5 - 0.5 * static_cast<double>(s[static_cast<size_t>(k)]);
                // The coefficients are stored as floats, then widened again.
                const double be = static_cast<float>(beta), al = static_cast<float>(alpha);
                const double g = static_cast<double>(A.im) + B.im, f = static_cast<double>(A.re) - B.re;
                if (!inv) {
                    const double h = g * be + f * al, q = al * g - be * f;
                    z[k] = {static_cast<float>(B.re + h), static_cast<float>(q - B.im)};
                    z[N - k] = {static_cast<float>(A.re - h), static_cast<float>(q - A.im)};
                } else {
                    const double h = g * be - f * al, q = al * g + be * f;
                    z[k] = {static_cast<float>(A.re + h), static_cast<float>(A.im - q)};
                    z[N - k] = {static_cast<float>(B.re - h), static_cast<float>(B.im - q)};
                }
            } else {
                const float be = static_cast<float>(0.5 * static_cast<double>(s[static_cast<size_t>(Q - k)]));
                const float al = static_cast<float>(0.5 - 0.5 * static_cast<double>(s[static_cast<size_t>(k)]));
                const float g = A.im + B.im, f = A.re - B.re;
                if (!inv) {
                    const float h = g * be + f * al, q = al * g - be * f;
                    z[k] = {B.re + h, q - B.im};
                    z[N - k] = {A.re - h, q - A.im};
                } else {
                    const float h = g * be - f * al, q = al * g + be * f;
                    z[k] = {A.re + h, A.im - q};
                    z[N - k] = {B.re - h, B.im - q};
                }
            }
        }
    }
    if (N >= 2 && !inv) z[N / 2].im = -z[N / 2].im;
    v[static_cast<size_t>(n + 1)] = 0.0f;
    v[static_cast<size_t>(n)] = static_cast<float>(e);
    if (inv && scale) {
        const float f = static_cast<float>(1.0 / static_cast<double>(n));
        for (int64_t i2 = 0; i2 < n + 2; ++i2) v[static_cast<size_t>(i2)] *= f;
    }
}

// tovsCcsFft on the packed spectrum of n = 2^order samples.
inline void ccsFft(std::vector<float>& v, int order, bool inv, bool scale) {
    if (order == 0) return;
    const int64_t n = int64_t{1} << order;
    const int64_t N = n / 2;
    const double sum = static_cast<double>(v[0]) + v[static_cast<size_t>(n)];
    const double diff = static_cast<double>(v[0]) - v[static_cast<size_t>(n)];
    C* z = reinterpret_cast<C*>(v.data());
    if (order == 1) {
        v[0] = static_cast<float>(sum);
        v[1] = static_cast<float>(diff);
    } else {
        const std::vector<float> s = sineTable(order);
        const int64_t Q = n / 4;
        const C mid = z[N / 2];
        z[N / 2] = {2.0f * mid.re, inv ? -2.0f * mid.im : 2.0f * mid.im};
        for (int64_t k = 1; k < N / 2; ++k) {
            const C A = z[k], B = z[N - k];
            const float c = s[static_cast<size_t>(Q - k)];
            const float sk = inv ? s[static_cast<size_t>(k)] : -s[static_cast<size_t>(k)];
            if (N == 4) {
                const double h = static_cast<double>(A.re) + B.re, f = static_cast<double>(A.re) - B.re;
                const double l = static_cast<double>(A.im) + B.im, d = static_cast<double>(A.im) - B.im;
                const double o = l * c + f * sk, q = c * f - sk * l;
                z[k] = {static_cast<float>(h - o), static_cast<float>(d + q)};
                z[N - k] = {static_cast<float>(h + o), static_cast<float>(q - d)};
            } else {
                const float h = A.re + B.re, f = A.re - B.re, l = A.im + B.im, d = A.im - B.im;
                const float o = l * c + f * sk, q = c * f - sk * l;
                z[k] = {h - o, d + q};
                z[N - k] = {h + o, q - d};
            }
        }
        z[0] = {static_cast<float>(sum), static_cast<float>(diff)};
        complexFft(z, N, inv);
    }
    if (inv && scale) {
        const float f = static_cast<float>(1.0 / static_cast<double>(n));
        for (int64_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] *= f;
    }
}

}  // namespace velkor::test::model
