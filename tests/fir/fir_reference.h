// Test-side references for the FIR kernels, written from the definitions and
// not from the kernels:
//  - convolution with history in double (single-rate accuracy bound);
//  - the single-rate regimes done literally: pushes onto a delay vector, the
//    head-and-lane-sum dot product, four-output groups with even/odd sums one
//    output at a time, the double tail, the reload;
//  - the multi-rate outputs from the input placed on the zero-stuffed fine
//    grid, summed over all taps in double.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "velkor/velkor.h"

namespace velkor::test {

// Makes ts, set up by tovsFirlInit, a multi-rate record: up by U at phase
// Pu, down by D at phase Pd.
inline void setMultiRate(FirTapState& ts, int32_t U, int32_t Pu, int32_t D, int32_t Pd) {
    ts.multiRate = 1;
    ts.upFactor = U;
    ts.upPhase = Pu;
    ts.downFactor = D;
    ts.downPhase = Pd;
}

// The input stream seen from a block: x[n] for n >= 0, history before it
// (hist in internal order: hist[0] the newest past input).
inline float streamValue(const std::vector<float>& hist, const std::vector<float>& x, int64_t n) {
    return n >= 0 ? x[static_cast<size_t>(n)] : hist[static_cast<size_t>(-1 - n)];
}

// Exact-enough single-rate reference and the scale of its terms.
struct ConvolutionRef {
    std::vector<double> value;   // sum taps[k] * v(i - k), in long double
    std::vector<double> absSum;  // sum |taps[k] * v(i - k)|
};

inline ConvolutionRef convolveWithHistory(const std::vector<float>& taps, const std::vector<float>& hist,
                                          const std::vector<float>& x) {
    ConvolutionRef r;
    const int64_t N = static_cast<int64_t>(taps.size());
    for (int64_t i = 0; i < static_cast<int64_t>(x.size()); ++i) {
        long double s = 0, a = 0;
        for (int64_t k = 0; k < N; ++k) {
            long double p = static_cast<long double>(taps[static_cast<size_t>(k)]) * streamValue(hist, x, i - k);
            s += p;
            a += std::fabs(p);
        }
        r.value.push_back(static_cast<double>(s));
        r.absSum.push_back(static_cast<double>(a));
    }
    return r;
}

enum class Regime { Shift, Direct, Tail };

struct SingleRateModel {
    std::vector<float> y;
    std::vector<Regime> regime;
    std::vector<float> delay;  // the delay array afterwards
};

// The single-rate block as the regimes describe it, with a delay array of
// L = N floats in internal order (the last one scratch).
inline SingleRateModel singleRateModel(const std::vector<float>& taps, std::vector<float> d,
                                       const std::vector<float>& x) {
    SingleRateModel out;
    const int64_t N = static_cast<int64_t>(taps.size());
    const int64_t L = static_cast<int64_t>(d.size());
    const int64_t c = static_cast<int64_t>(x.size());
    const int64_t m = std::min(L - 1, c);
    for (int64_t i = 0; i < m; ++i) {
        for (int64_t k = L - 1; k > 0; --k) d[static_cast<size_t>(k)] = d[static_cast<size_t>(k - 1)];
        d[0] = x[static_cast<size_t>(i)];
        const int64_t r = N % 4;
        float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int64_t k = 0; k < r; ++k) s[0] = s[0] + taps[static_cast<size_t>(k)] * d[static_cast<size_t>(k)];
        for (int64_t k = r; k < N; ++k) {
            const size_t lane = static_cast<size_t>((k - r) % 4);
            s[lane] = s[lane] + taps[static_cast<size_t>(k)] * d[static_cast<size_t>(k)];
        }
        out.y.push_back(N >= 4 ? (s[0] + s[2]) + (s[1] + s[3]) : s[0]);
        out.regime.push_back(Regime::Shift);
    }
    if (c > m) {
        const int64_t count = c - m;
        for (int64_t j = 0; j < count; ++j) {
            const bool grouped = j < count - count % 4;
            if (grouped) {
                float e = 0.0f, o = 0.0f;
                for (int64_t k = 0; k < N; ++k) {
                    const float p = taps[static_cast<size_t>(k)] * x[static_cast<size_t>(j + N - 1 - k)];
                    if (k % 2 == 0) e = e + p; else o = o + p;
                }
                out.y.push_back(e + o);
                out.regime.push_back(Regime::Direct);
            } else {
                double s = 0.0;
                for (int64_t k = 0; k < N; ++k)
                    s += static_cast<double>(taps[static_cast<size_t>(k)]) * x[static_cast<size_t>(j + N - 1 - k)];
                out.y.push_back(static_cast<float>(s));
                out.regime.push_back(Regime::Tail);
            }
        }
        for (int64_t k = 0; k < N; ++k) d[static_cast<size_t>(k)] = x[static_cast<size_t>(c - 1 - k)];
    }
    out.delay = d;
    return out;
}

struct Rates {
    int32_t U, Pu, D, Pd;
};

// Multi-rate outputs from the zero-stuffed fine grid: input q at step
// Pu + q U (history at negative q), y[t] = sum over all n of taps[n] *
// v[Pd + t D - n], summed in increasing n in double, rounded once.  An input
// older than the kept history is placed as a NaN, so an output that would
// need one shows.
inline std::vector<float> fineGridModel(const std::vector<float>& taps, const std::vector<float>& hist,
                                        const std::vector<float>& x, Rates r, int32_t numIters) {
    const int64_t N = static_cast<int64_t>(taps.size());
    const int64_t grid = static_cast<int64_t>(r.U) * r.D * numIters;
    // v[s + N] holds the value at step s, for s from -N on.
    std::vector<double> v(static_cast<size_t>(grid + N), 0.0);
    for (int64_t s = -N; s < grid; ++s) {
        const int64_t rel = s - r.Pu;
        const int64_t mod = ((rel % r.U) + r.U) % r.U;
        if (mod != 0) continue;
        const int64_t q = (rel - mod) / r.U;
        double value = std::nan("");
        if (q >= 0)
            value = x[static_cast<size_t>(q)];
        else if (-1 - q < static_cast<int64_t>(hist.size()))
            value = hist[static_cast<size_t>(-1 - q)];
        v[static_cast<size_t>(s + N)] = value;
    }
    std::vector<float> y;
    for (int64_t s = r.Pd; s < grid; s += r.D) {
        double acc = 0.0;
        for (int64_t n = 0; n < N; ++n)
            acc += static_cast<double>(taps[static_cast<size_t>(n)]) * v[static_cast<size_t>(s - n + N)];
        y.push_back(static_cast<float>(acc));
    }
    return y;
}

// The delay array after a multi-rate block: the newest ceil(N / U) inputs of
// history-then-block, newest first.
inline std::vector<float> multiRateDelayAfter(const std::vector<float>& hist, const std::vector<float>& x) {
    std::vector<float> all(hist.rbegin(), hist.rend());
    all.insert(all.end(), x.begin(), x.end());
    std::vector<float> d;
    for (size_t k = 0; k < hist.size(); ++k) d.push_back(all[all.size() - 1 - k]);
    return d;
}

inline std::vector<float> randomValues(size_t n, std::mt19937& gen, float lo = -1.0f, float hi = 1.0f) {
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& f : v) f = dist(gen);
    return v;
}

}  // namespace velkor::test

namespace velkor::test {

// The three single-rate formulas for one output over the stream, whatever
// regime the kernel puts it in; used to prove that a test can tell the
// regimes apart on its data.
inline float laneSumFormula(const std::vector<float>& taps, const std::vector<float>& hist,
                            const std::vector<float>& x, int64_t i) {
    const int64_t N = static_cast<int64_t>(taps.size()), r = N % 4;
    float s[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int64_t k = 0; k < N; ++k) {
        const size_t lane = k < r ? 0 : static_cast<size_t>((k - r) % 4);
        s[lane] = s[lane] + taps[static_cast<size_t>(k)] * streamValue(hist, x, i - k);
    }
    return N >= 4 ? (s[0] + s[2]) + (s[1] + s[3]) : s[0];
}

inline float evenOddFormula(const std::vector<float>& taps, const std::vector<float>& hist,
                            const std::vector<float>& x, int64_t i) {
    float e = 0.0f, o = 0.0f;
    for (int64_t k = 0; k < static_cast<int64_t>(taps.size()); ++k) {
        const float p = taps[static_cast<size_t>(k)] * streamValue(hist, x, i - k);
        if (k % 2 == 0) e = e + p; else o = o + p;
    }
    return e + o;
}

inline float doubleOnceFormula(const std::vector<float>& taps, const std::vector<float>& hist,
                               const std::vector<float>& x, int64_t i) {
    double s = 0.0;
    for (int64_t k = 0; k < static_cast<int64_t>(taps.size()); ++k)
        s += static_cast<double>(taps[static_cast<size_t>(k)]) * streamValue(hist, x, i - k);
    return static_cast<float>(s);
}

}  // namespace velkor::test
