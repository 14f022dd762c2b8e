// Real-time and audio hosts run filters on worker threads with small stacks,
// so every operation must run within kStackBound bytes of stack: large
// scratch belongs in the heap or in the caller's arrays, never in a frame.  Two tests, over one table of cases that
// call every exported operation with realistic sizes:
//  - each case runs on a thread with a 16 KiB stack and must complete with a
//    sane result;
//  - each case runs at every register width the machine has on a thread
//    whose stack is painted with a pattern right below the caller's frame;
//    the lowest word overwritten gives the deepest use, which must stay
//    within the bound.  The figures are printed, one row per case.
// A frame that is opened with one large `sub` and written far below it shows
// in the second test even where the first would not fault: on a small stack
// such a frame can land below the guard page, in someone else's memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#endif

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VELKOR_HAVE_VALGRIND_H 1
#endif
#endif

#include "core/dispatch.h"
#include "core/memory.h"
#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/error_recorder.h"
#include "velkor/velkor.h"

namespace {

using velkor::test::uniformFloats;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The most stack any operation may use, the bound the library states.
constexpr size_t kStackBound = 8 * 1024;
// The stack of the small-stack thread.  AddressSanitizer's redzones blow
// frames up several times over (one FFT kernel's takes 26 KB in that build),
// so there the thread gets room for them; the operations still run their
// whole paths on a thread of their own under the sanitizer's checks.
constexpr size_t kSmallStack = kSanitized ? 256 * 1024 : 16 * 1024;
// The painted stack of the measuring thread: far more than any operation
// should need, so that an overrun is measured rather than fatal.
constexpr size_t kMeasureStack = 256 * 1024;

// Realistic sizes.
constexpr int32_t kFftOrder = 20;
constexpr int32_t kVectorLen = 1 << 20;
constexpr int32_t kFilterBlock = 4096;
constexpr int32_t kIirOrder = 20;
constexpr int32_t kBiquads = 20;

// ---- the cases ----------------------------------------------------------------

// One call of one exported operation.  The maker prepares the data (on the
// test's own thread); `call` is the operation alone, run on the thread under
// test; `check` says what is wrong with the result, "" when it is sane.
struct OpCase {
    std::string op;
    std::string detail;
    std::function<void()> call;
    std::function<std::string()> check;
};
using CaseMaker = OpCase (*)();

std::string name(const OpCase& c) { return c.op + " (" + c.detail + ")"; }

// "" when |got - want| <= tol, else a message naming `what`.
std::string within(const std::string& what, double got, double want, double tol) {
    if (std::fabs(got - want) <= tol) return "";
    return what + ": " + std::to_string(got) + ", expected " + std::to_string(want) + " within " +
           std::to_string(tol);
}

// Every `stride`-th index below n, and the last one.
template <class Fn>
std::string sampled(size_t n, size_t stride, Fn&& at) {
    for (size_t i = 0; i < n; i += stride)
        if (std::string m = at(i); !m.empty()) return m;
    return at(n - 1);
}

// ---- FFT: order 20, the tables built by the call itself

OpCase realFftForward() {
    const size_t n = size_t{1} << kFftOrder;
    auto buf = std::make_shared<velkor::test::GuardedFloats>(n + 2);  // 32-byte aligned: in place
    buf->fill(uniformFloats(n + 2, 21, -1.0f, 1.0f));
    double sum = 0.0, alternating = 0.0, scale = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sum += (*buf)[i];
        alternating += (i % 2 == 0 ? 1.0 : -1.0) * (*buf)[i];
        scale += std::fabs((*buf)[i]);
    }
    tovsRealFft(nullptr, kFftOrder, FFT_RELEASE);
    return {"tovsRealFft", "order 20 forward, in place, building its tables",
            [buf] { tovsRealFft(buf->data(), kFftOrder, FFT_FORWARD); },
            [buf, n, sum, alternating, scale] {
                const float* X = buf->data();
                if (X[1] != 0.0f || X[n + 1] != 0.0f) return std::string("Im X[0] or Im X[n/2] is not zero");
                if (std::string m = within("X[0]", X[0], sum, 1e-5 * scale); !m.empty()) return m;
                return within("X[n/2]", X[n], alternating, 1e-5 * scale);
            }};
}

OpCase ccsFftInverse() {
    const size_t n = size_t{1} << kFftOrder;
    // One float past a 32-byte boundary: the transform runs through the work
    // buffer.
    auto buf = std::make_shared<velkor::test::GuardedFloats>(n + 2, 1);
    const auto x = std::make_shared<std::vector<float>>(uniformFloats(n, 22, -1.0f, 1.0f));
    buf->fill(*x);
    tovsRealFft(buf->data(), kFftOrder, FFT_FORWARD);
    tovsRealFft(nullptr, kFftOrder, FFT_RELEASE);
    return {"tovsCcsFft", "order 20 inverse, misaligned, building its tables",
            [buf] { tovsCcsFft(buf->data(), kFftOrder, FFT_INVERSE); },
            [buf, x, n] {
                return sampled(n, 13, [&](size_t i) {
                    return within("sample " + std::to_string(i), (*buf)[i], (*x)[i], 1e-5);
                });
            }};
}

// ---- IIR: 20 biquads, order 20, real and complex, low-level and object

// Stable sections, each of gain 1 at DC: poles of radius 0.5-0.8 spread
// over the upper half plane, numerator (1, 0.5, 0.25) scaled to the gain.
std::vector<double> sectionsDouble(int32_t quads) {
    std::vector<double> t;
    for (int32_t k = 0; k < quads; ++k) {
        const double r = 0.5 + 0.075 * (k % 5), th = 3.14159265358979 * (k + 0.5) / quads;
        const double a1 = -2.0 * r * std::cos(th), a2 = r * r, c = (1.0 + a1 + a2) / 1.75;
        t.insert(t.end(), {c, 0.5 * c, 0.25 * c, 1.0, a1, a2});
    }
    return t;
}

std::vector<float> biquadTaps() {
    const std::vector<double> d = sectionsDouble(kBiquads);
    return std::vector<float>(d.begin(), d.end());
}

// The cascade of order / 2 sections multiplied out: b0..bN, a0..aN.
std::vector<float> arbitraryTaps() {
    const std::vector<double> s = sectionsDouble(kIirOrder / 2);
    std::vector<double> b{1.0}, a{1.0};
    auto mul = [](std::vector<double>& p, const double* q) {
        std::vector<double> r(p.size() + 2, 0.0);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < 3; ++j) r[i + j] += p[i] * q[j];
        p = r;
    };
    for (size_t k = 0; k < s.size(); k += 6) {
        mul(b, &s[k]);
        mul(a, &s[k + 3]);
    }
    std::vector<float> t(b.begin(), b.end());
    t.insert(t.end(), a.begin(), a.end());
    return t;
}

// The DC gain of the float coefficients (sum of b over sum of a), section by
// section for a cascade.
double dcGain(const std::vector<float>& taps, bool biquads) {
    auto ratio = [](const float* b, const float* a, size_t n) {
        double sb = 0.0, sa = 0.0;
        for (size_t i = 0; i < n; ++i) {
            sb += b[i];
            sa += a[i];
        }
        return sb / sa;
    };
    if (!biquads) return ratio(taps.data(), taps.data() + taps.size() / 2, taps.size() / 2);
    double g = 1.0;
    for (size_t k = 0; k < taps.size(); k += 6) g *= ratio(&taps[k], &taps[k + 3], 3);
    return g;
}

// A constant input has settled long before the block's end: the last
// outputs are the DC gain times the input.  complex: pairs (1, -0.5).
std::string settled(const std::vector<float>& y, bool complex, double gain) {
    const size_t n = complex ? y.size() / 2 : y.size();
    for (size_t i = n - 4; i < n; ++i) {
        const double re = complex ? y[2 * i] : y[i];
        if (std::string m = within("output " + std::to_string(i), re, gain, 1e-3 * gain); !m.empty()) return m;
        if (complex) {
            if (std::string m = within("output " + std::to_string(i) + " (imaginary)", y[2 * i + 1], -0.5 * gain,
                                     1e-3 * gain);
                !m.empty())
                return m;
        }
    }
    return "";
}

std::vector<float> constantInput(bool complex) {
    std::vector<float> x(complex ? 2 * kFilterBlock : kFilterBlock, 1.0f);
    if (complex)
        for (size_t i = 1; i < x.size(); i += 2) x[i] = -0.5f;
    return x;
}

// The low-level records over one coefficient array; a library copy (iirType
// 2) is released with the records.
struct LowLevelIir {
    std::vector<float> taps;
    float* tapsPtr = nullptr;
    IirTapState ts{};
    IirDlyState ds{};
    std::vector<float> dly;
    std::vector<float> x = constantInput(false), y = std::vector<float>(kFilterBlock);
    bool biquads;
    int32_t type;
    double gain;
    LowLevelIir(bool bq, int32_t iirType)
        : taps(bq ? biquadTaps() : arbitraryTaps()), biquads(bq), type(iirType), gain(dcGain(taps, bq)) {
        tapsPtr = taps.data();
    }
    ~LowLevelIir() {
        if (type == IIR_TYPE_LIBRARY_COPY && tapsPtr != taps.data()) velkor::alignedFree(tapsPtr);
    }
    void init() {
        void* arg = type == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&tapsPtr) : static_cast<void*>(taps.data());
        if (biquads)
            tovsIirlInitBq(type, arg, kBiquads, &ts);
        else
            tovsIirlInit(type, arg, kIirOrder, &ts);
    }
    void attach() {
        dly.assign(static_cast<size_t>(ts.order), 0.0f);
        tovsIirlInitDlyl(&ts, dly.data(), &ds);
    }
    std::string describe() const {
        return std::string(biquads ? "20 biquads" : "order 20") +
               (type == IIR_TYPE_LIBRARY_COPY ? ", library copy" : ", in place");
    }
};

OpCase iirlInit(bool bq, int32_t type) {
    auto f = std::make_shared<LowLevelIir>(bq, type);
    return {bq ? "tovsIirlInitBq" : "tovsIirlInit", f->describe(), [f] { f->init(); },
            [f, bq, type] {
                const int32_t want = bq ? (type == 2 ? IIR_BQ_TABLES : IIR_BQ_PLAIN)
                                        : (type == 2 ? IIR_ARB_TABLES : IIR_ARB_PLAIN);
                if (f->ts.layout != want || f->ts.order != (bq ? 2 * kBiquads : kIirOrder))
                    return std::string("the record is not set up");
                return std::string();
            }};
}

OpCase iirlInitDlyl() {
    auto f = std::make_shared<LowLevelIir>(true, IIR_TYPE_IN_PLACE);
    f->init();
    f->dly.assign(static_cast<size_t>(f->ts.order), 7.0f);
    return {"tovsIirlInitDlyl", f->describe(), [f] { tovsIirlInitDlyl(&f->ts, f->dly.data(), &f->ds); },
            [f] {
                if (f->ds.dlyl != f->dly.data()) return std::string("the delay line is not attached");
                for (float v : f->dly)
                    if (v != 0.0f) return std::string("the delay line is not cleared");
                return std::string();
            }};
}

OpCase iirlFilter(bool bq, int32_t type) {
    auto f = std::make_shared<LowLevelIir>(bq, type);
    f->init();
    f->attach();
    return {"tovsbIirl", f->describe() + ", 4096 samples",
            [f] { tovsbIirl(&f->ts, &f->ds, f->x.data(), f->y.data(), kFilterBlock); },
            [f] { return settled(f->y, false, f->gain); }};
}

// A filter object, freed with its owner if still initialised.
struct IirObject {
    std::vector<float> taps;
    IirState st{};
    bool biquads, complex;
    double gain;
    std::vector<float> x, y;
    IirObject(bool bq, bool cplx)
        : taps(bq ? biquadTaps() : arbitraryTaps()), biquads(bq), complex(cplx), gain(dcGain(taps, bq)),
          x(constantInput(cplx)), y(x.size()) {}
    ~IirObject() {
        if (st.mark == IIR_INIT_MARK) tovIirFree(&st);
    }
    void init() {
        if (complex)
            biquads ? tovcsIirInitBq(0, taps.data(), kBiquads, &st) : tovcsIirInit(0, taps.data(), kIirOrder, &st);
        else
            biquads ? tovsIirInitBq(0, taps.data(), kBiquads, &st) : tovsIirInit(0, taps.data(), kIirOrder, &st);
    }
    std::string describe() const {
        return std::string(biquads ? "20 biquads" : "order 20") + (complex ? ", complex data" : "");
    }
};

OpCase iirObjectInit(bool bq, bool cplx) {
    auto f = std::make_shared<IirObject>(bq, cplx);
    const char* op = cplx ? (bq ? "tovcsIirInitBq" : "tovcsIirInit") : (bq ? "tovsIirInitBq" : "tovsIirInit");
    return {op, f->describe(), [f] { f->init(); },
            [f] { return f->st.mark == IIR_INIT_MARK ? std::string() : std::string("the object is not initialised"); }};
}

OpCase iirObjectFilter(bool bq, bool cplx) {
    auto f = std::make_shared<IirObject>(bq, cplx);
    f->init();
    return {cplx ? "tovcsbIir" : "tovsbIir", f->describe() + ", 4096 samples",
            [f] {
                if (f->complex)
                    tovcsbIir(&f->st, f->x.data(), f->y.data(), kFilterBlock);
                else
                    tovsbIir(&f->st, f->x.data(), f->y.data(), kFilterBlock);
            },
            [f] { return settled(f->y, f->complex, f->gain); }};
}

OpCase iirFree() {
    auto f = std::make_shared<IirObject>(true, true);
    f->init();
    return {"tovIirFree", f->describe(), [f] { tovIirFree(&f->st); },
            [f] { return f->st.mark == 0 ? std::string() : std::string("the mark is not cleared"); }};
}

// ---- FIR: the records, single-rate and multi-rate blocks

struct Fir {
    std::vector<float> taps;
    velkor::test::Rates rates;
    bool multi;
    FirTapState ts{};
    FirDlyState ds{};
    std::vector<float> dly, hist, x, y;
    Fir(int32_t N, velkor::test::Rates r, bool multiRate)
        : taps(uniformFloats(static_cast<size_t>(N), 31, -1.0f, 1.0f)), rates(r), multi(multiRate) {
        tovsFirlInit(taps.data(), N, &ts);
        if (multi) velkor::test::setMultiRate(ts, r.U, r.Pu, r.D, r.Pd);
        dly.assign(static_cast<size_t>(multi ? (N + r.U - 1) / r.U : N), 0.0f);
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        // History oldest first; internally the newest comes first.
        const size_t h = multi ? dly.size() : dly.size() - 1;
        const std::vector<float> chrono = uniformFloats(h, 32, -1.0f, 1.0f);
        tovsFirlSetDlyl(&ts, chrono.data(), &ds);
        hist.assign(chrono.rbegin(), chrono.rend());
        x = uniformFloats(static_cast<size_t>(kFilterBlock) * static_cast<size_t>(r.D), 33, -1.0f, 1.0f);
        y.assign(static_cast<size_t>(kFilterBlock) * static_cast<size_t>(r.U), 0.0f);
    }
    std::string describe() const {
        std::string s = std::to_string(taps.size()) + " taps";
        if (!multi) return s + ", single-rate";
        return s + ", multi-rate U " + std::to_string(rates.U) + " D " + std::to_string(rates.D);
    }
    // Output t as the block's definition gives it: a multi-rate output sums
    // its branch in increasing order in double and rounds once, which is
    // exactly the kernel's arithmetic; a single-rate one is within a small
    // bound of the exact convolution.
    std::string outputError(size_t t) const {
        const auto v = [&](int64_t n) { return velkor::test::streamValue(hist, x, n); };
        const int64_t N = static_cast<int64_t>(taps.size());
        if (!multi) {
            double s = 0.0, a = 0.0;
            for (int64_t k = 0; k < N; ++k) {
                const double p = static_cast<double>(taps[static_cast<size_t>(k)]) * v(static_cast<int64_t>(t) - k);
                s += p;
                a += std::fabs(p);
            }
            // A float sum of N terms is within N units in the last place of
            // the sum of their magnitudes.
            return within("output " + std::to_string(t), y[t], s, static_cast<double>(N) * 0x1p-24 * a);
        }
        const int64_t rel = rates.Pd + static_cast<int64_t>(t) * rates.D - rates.Pu;
        const int64_t q = rel >= 0 ? rel / rates.U : -((-rel + rates.U - 1) / rates.U);
        const int64_t b = rel - q * rates.U;
        double s = 0.0;
        for (int64_t j = 0; b + j * rates.U < N; ++j)
            s = s + static_cast<double>(taps[static_cast<size_t>(b + j * rates.U)]) * static_cast<double>(v(q - j));
        if (y[t] == static_cast<float>(s)) return "";
        return "output " + std::to_string(t) + ": " + std::to_string(y[t]) + ", expected " +
               std::to_string(static_cast<float>(s));
    }
};

OpCase firFilter(int32_t N, velkor::test::Rates r, bool multi) {
    auto f = std::make_shared<Fir>(N, r, multi);
    return {"tovsbFirl", f->describe() + ", 4096 iterations",
            [f] { tovsbFirl(&f->ts, &f->ds, f->x.data(), f->y.data(), kFilterBlock); },
            [f] { return sampled(f->y.size(), 37, [&](size_t t) { return f->outputError(t); }); }};
}

OpCase firlInit() {
    auto f = std::make_shared<Fir>(256, velkor::test::Rates{1, 0, 1, 0}, false);
    auto ts = std::make_shared<FirTapState>();
    return {"tovsFirlInit", "256 taps", [f, ts] { tovsFirlInit(f->taps.data(), 256, ts.get()); },
            [f, ts] {
                return ts->filterMode == 1 && ts->taps == f->taps.data() && ts->tapsLen == 256
                           ? std::string()
                           : std::string("the record is not set up");
            }};
}

OpCase firlSetTaps() {
    auto f = std::make_shared<Fir>(256, velkor::test::Rates{1, 0, 1, 0}, false);
    auto fresh = std::make_shared<std::vector<float>>(uniformFloats(256, 34, -1.0f, 1.0f));
    return {"tovsFirlSetTaps", "256 taps, copied", [f, fresh] { tovsFirlSetTaps(fresh->data(), &f->ts); },
            [f, fresh] { return f->taps == *fresh ? std::string() : std::string("the taps are not copied"); }};
}

OpCase firlInitDlyl() {
    auto f = std::make_shared<Fir>(256, velkor::test::Rates{3, 1, 2, 1}, true);
    return {"tovsFirlInitDlyl", "256 taps, multi-rate U 3", [f] { tovsFirlInitDlyl(&f->ts, f->dly.data(), &f->ds); },
            [f] {
                return f->ds.dlylLen == 86 && f->ds.filterMode == 0 ? std::string()
                                                                     : std::string("the delay record is not set up");
            }};
}

OpCase firlSetDlyl() {
    auto f = std::make_shared<Fir>(256, velkor::test::Rates{1, 0, 1, 0}, false);
    auto chrono = std::make_shared<std::vector<float>>(uniformFloats(255, 35, -1.0f, 1.0f));
    return {"tovsFirlSetDlyl", "256 taps, single-rate", [f, chrono] { tovsFirlSetDlyl(&f->ts, chrono->data(), &f->ds); },
            [f, chrono] {
                for (size_t k = 0; k < 255; ++k)
                    if (f->dly[k] != (*chrono)[254 - k]) return std::string("the history is not loaded");
                return std::string();
            }};
}

// ---- resampling and vector functions: 1M elements

OpCase upSample() {
    auto x = std::make_shared<std::vector<float>>(uniformFloats(kVectorLen, 41, -1.0f, 1.0f));
    auto y = std::make_shared<std::vector<float>>(3 * static_cast<size_t>(kVectorLen), 5.0f);
    auto len = std::make_shared<int32_t>(0);
    auto phase = std::make_shared<int32_t>(2);
    return {"tovsUpSample", "1M samples, factor 3",
            [x, y, len, phase] { tovsUpSample(x->data(), kVectorLen, y->data(), len.get(), 3, phase.get()); },
            [x, y, len] {
                if (*len != 3 * kVectorLen) return std::string("wrong output length");
                return sampled(y->size(), 31, [&](size_t i) {
                    const float want = i % 3 == 2 ? (*x)[i / 3] : 0.0f;
                    return (*y)[i] == want ? std::string() : "element " + std::to_string(i) + " is wrong";
                });
            }};
}

OpCase downSample() {
    auto x = std::make_shared<std::vector<float>>(uniformFloats(kVectorLen, 42, -1.0f, 1.0f));
    auto y = std::make_shared<std::vector<float>>(kVectorLen / 4 + 1, 5.0f);
    auto len = std::make_shared<int32_t>(0);
    auto phase = std::make_shared<int32_t>(1);
    return {"tovsDownSample", "1M samples, factor 4",
            [x, y, len, phase] { tovsDownSample(x->data(), kVectorLen, y->data(), len.get(), 4, phase.get()); },
            [x, y, len] {
                if (*len != kVectorLen / 4) return std::string("wrong output length");
                return sampled(static_cast<size_t>(*len), 31, [&](size_t i) {
                    return (*y)[i] == (*x)[4 * i + 1] ? std::string() : "element " + std::to_string(i) + " is wrong";
                });
            }};
}

// An in-place vector function over 1M elements, checked element by element
// (sampled) against `want` within a relative `tol`.
template <class Call, class Want>
OpCase inPlace(const char* op, const char* detail, float lo, float hi, Call call, Want want, double tol) {
    auto x = std::make_shared<const std::vector<float>>(uniformFloats(kVectorLen, 43, lo, hi));
    auto v = std::make_shared<std::vector<float>>(*x);
    return {op, detail, [v, call] { call(v->data()); },
            [x, v, want, tol] {
                return sampled(x->size(), 17, [&](size_t i) {
                    const double w = want((*x)[i]);
                    return within("element " + std::to_string(i), (*v)[i], w, tol * std::max(1.0, std::fabs(w)));
                });
            }};
}

OpCase ln2() {
    auto x = std::make_shared<std::vector<float>>(uniformFloats(kVectorLen, 44, 1e-3f, 1e3f));
    auto y = std::make_shared<std::vector<float>>(kVectorLen);
    return {"tovsbLn2", "1M elements", [x, y] { tovsbLn2(x->data(), y->data(), kVectorLen); },
            [x, y] {
                return sampled(x->size(), 17, [&](size_t i) {
                    const double w = std::log(static_cast<double>((*x)[i]));
                    return within("element " + std::to_string(i), (*y)[i], w, 1e-6 * std::max(1.0, std::fabs(w)));
                });
            }};
}

OpCase cartToPolar() {
    auto z = std::make_shared<std::vector<float>>(uniformFloats(2 * static_cast<size_t>(kVectorLen), 45, -3.0f, 3.0f));
    auto mag = std::make_shared<std::vector<float>>(kVectorLen), ph = std::make_shared<std::vector<float>>(kVectorLen);
    return {"tovcbCartToPolar", "1M complex values",
            [z, mag, ph] { tovcbCartToPolar(z->data(), mag->data(), ph->data(), kVectorLen); },
            [z, mag, ph] {
                return sampled(mag->size(), 17, [&](size_t i) {
                    const double re = (*z)[2 * i], im = (*z)[2 * i + 1];
                    if (std::string m = within("magnitude " + std::to_string(i), (*mag)[i], std::hypot(re, im), 1e-5);
                        !m.empty())
                        return m;
                    return within("phase " + std::to_string(i), (*ph)[i], std::atan2(im, re), 1e-5);
                });
            }};
}

OpCase polarToCart() {
    auto mag = std::make_shared<std::vector<float>>(uniformFloats(kVectorLen, 46, 0.0f, 3.0f));
    auto ph = std::make_shared<std::vector<float>>(uniformFloats(kVectorLen, 47, -3.14f, 3.14f));
    auto z = std::make_shared<std::vector<float>>(2 * static_cast<size_t>(kVectorLen));
    return {"tovcbPolarToCart", "1M complex values",
            [z, mag, ph] { tovcbPolarToCart(mag->data(), ph->data(), z->data(), kVectorLen); },
            [z, mag, ph] {
                return sampled(mag->size(), 17, [&](size_t i) {
                    const double m = (*mag)[i], p = (*ph)[i];
                    if (std::string e = within("real part " + std::to_string(i), (*z)[2 * i], m * std::cos(p), 1e-5);
                        !e.empty())
                        return e;
                    return within("imaginary part " + std::to_string(i), (*z)[2 * i + 1], m * std::sin(p), 1e-5);
                });
            }};
}

const CaseMaker kCases[] = {
    realFftForward,
    ccsFftInverse,
    [] { return iirlInit(false, IIR_TYPE_IN_PLACE); },
    [] { return iirlInit(false, IIR_TYPE_LIBRARY_COPY); },
    [] { return iirlInit(true, IIR_TYPE_IN_PLACE); },
    [] { return iirlInit(true, IIR_TYPE_LIBRARY_COPY); },
    iirlInitDlyl,
    [] { return iirlFilter(false, IIR_TYPE_IN_PLACE); },
    [] { return iirlFilter(false, IIR_TYPE_LIBRARY_COPY); },
    [] { return iirlFilter(true, IIR_TYPE_IN_PLACE); },
    [] { return iirlFilter(true, IIR_TYPE_LIBRARY_COPY); },
    [] { return iirObjectInit(false, false); },
    [] { return iirObjectInit(true, false); },
    [] { return iirObjectFilter(false, false); },
    [] { return iirObjectFilter(true, false); },
    iirFree,
    [] { return iirObjectInit(false, true); },
    [] { return iirObjectInit(true, true); },
    [] { return iirObjectFilter(false, true); },
    [] { return iirObjectFilter(true, true); },
    firlInit,
    firlSetTaps,
    firlInitDlyl,
    firlSetDlyl,
    [] { return firFilter(256, {1, 0, 1, 0}, false); },
    [] { return firFilter(32, {1, 0, 1, 0}, false); },
    // Multi-rate: U = D = 1 (the decimating kernel over every input), the
    // decimations by 4 and 16, interpolation, mixed rates, and a branch
    // longer than the history laid out in front of the block.
    [] { return firFilter(32, {1, 0, 1, 0}, true); },
    [] { return firFilter(64, {1, 0, 1, 0}, true); },
    [] { return firFilter(256, {1, 0, 1, 0}, true); },
    [] { return firFilter(256, {1, 0, 4, 1}, true); },
    [] { return firFilter(256, {1, 0, 16, 5}, true); },
    [] { return firFilter(64, {4, 1, 1, 0}, true); },
    [] { return firFilter(256, {3, 1, 2, 1}, true); },
    [] { return firFilter(1024, {1, 0, 1, 0}, true); },
    upSample,
    downSample,
    [] {
        return inPlace("tovsbMpy1", "1M elements", -4.0f, 4.0f, [](float* v) { tovsbMpy1(-1.75f, v, kVectorLen); },
                       [](float x) { return static_cast<double>(x * -1.75f); }, 0.0);
    },
    [] {
        return inPlace("tovsbAbs1", "1M elements", -4.0f, 4.0f, [](float* v) { tovsbAbs1(v, kVectorLen); },
                       [](float x) { return static_cast<double>(std::fabs(x)); }, 0.0);
    },
    [] {
        return inPlace("tovsbSqrt1", "1M elements", 0.0f, 100.0f, [](float* v) { tovsbSqrt1(v, kVectorLen); },
                       [](float x) { return std::sqrt(static_cast<double>(x)); }, 1e-6);
    },
    [] {
        return inPlace("tovsbThresh1", "1M elements, clip below", -4.0f, 4.0f,
                       [](float* v) { tovsbThresh1(v, kVectorLen, 0.5f, CLIP_BELOW); },
                       [](float x) { return static_cast<double>(x > 0.5f ? x : 0.5f); }, 0.0);
    },
    [] {
        return inPlace("tovsbThresh1", "1M elements, clip above", -4.0f, 4.0f,
                       [](float* v) { tovsbThresh1(v, kVectorLen, 0.5f, CLIP_ABOVE); },
                       [](float x) { return static_cast<double>(x < 0.5f ? x : 0.5f); }, 0.0);
    },
    ln2,
    cartToPolar,
    polarToCart,
};

// The exported operations; every one must have a case.
const char* const kOperations[] = {
    "tovsRealFft",    "tovsCcsFft",     "tovsIirlInit",     "tovsIirlInitBq",  "tovsIirlInitDlyl", "tovsbIirl",
    "tovsIirInit",    "tovsIirInitBq",  "tovsbIir",         "tovIirFree",      "tovcsIirInit",     "tovcsIirInitBq",
    "tovcsbIir",      "tovsFirlInit",   "tovsFirlSetTaps",  "tovsFirlInitDlyl", "tovsFirlSetDlyl", "tovsbFirl",
    "tovsUpSample",   "tovsDownSample", "tovsbMpy1",        "tovsbAbs1",       "tovsbSqrt1",       "tovsbThresh1",
    "tovsbLn2",       "tovcbCartToPolar", "tovcbPolarToCart",
};

// ---- threads -------------------------------------------------------------------

bool underValgrind() {
#if defined(VELKOR_HAVE_VALGRIND_H)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

constexpr uint32_t kPaint = 0x5A17C3E9u;

// The call under measurement and what it left: the stack pointer just
// before the call and the lowest painted word overwritten during it.
struct Measurement {
    const std::function<void()>* call = nullptr;
    uint32_t* stackLow = nullptr;  // the lowest usable word of the thread's stack
    uintptr_t top = 0;
    uintptr_t lowest = 0;
    bool supported = true;
};

// Paints the stack from its lowest word up to the current stack pointer,
// makes the call, and finds the lowest word that no longer holds the paint.
// The painting loop and the scan run in this frame without calls of their
// own, so the only writes below the pointer are the call's.
[[gnu::noinline]] void paintedCall(Measurement& m) {
    uintptr_t sp = 0;
#if defined(__x86_64__)
    __asm__ volatile("mov %%rsp, %0" : "=r"(sp));
#elif defined(__i386__)
    __asm__ volatile("mov %%esp, %0" : "=r"(sp));
#elif defined(__aarch64__)
    __asm__ volatile("mov %0, sp" : "=r"(sp));
#else
    m.supported = false;
    return;
#endif
    volatile uint32_t* const end = reinterpret_cast<volatile uint32_t*>(sp & ~uintptr_t{3});
    for (volatile uint32_t* p = m.stackLow; p < end; ++p) *p = kPaint;
    m.top = sp;
    (*m.call)();
    __asm__ volatile("" ::: "memory");
    volatile uint32_t* p = m.stackLow;
    while (p < end && *p == kPaint) ++p;
    m.lowest = reinterpret_cast<uintptr_t>(p);
}

#if defined(_WIN32)

DWORD WINAPI smallStackEntry(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return 0;
}

// Windows rounds a reservation up to its allocation granularity (64 KiB), so
// there the small stack is that large; the painted measurement holds every
// build to the bound all the same.
bool runOnSmallStack(const std::function<void()>& fn) {
    HANDLE h = CreateThread(nullptr, kSmallStack, &smallStackEntry, const_cast<std::function<void()>*>(&fn),
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!h) return false;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    return true;
}

DWORD WINAPI measuredEntry(void* arg) {
    Measurement& m = *static_cast<Measurement*>(arg);
    // The lowest committed address of this thread's stack, StackLimit in the
    // thread information block (what NtCurrentTeb() points at).
    void* limit = nullptr;
#if defined(__i386__)
    __asm__("movl %%fs:0x8, %0" : "=r"(limit));
#elif defined(__x86_64__)
    __asm__("movq %%gs:0x10, %0" : "=r"(limit));
#else
    m.supported = false;
    return 0;
#endif
    m.stackLow = static_cast<uint32_t*>(limit);
    paintedCall(m);
    return 0;
}

bool measureOnPaintedStack(Measurement& m) {
    // The whole stack committed up front: the paint must not run into a
    // guard page.
    HANDLE h = CreateThread(nullptr, kMeasureStack, &measuredEntry, &m, 0, nullptr);
    if (!h) return false;
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    return true;
}

#else

// The operation running on the small-stack thread, named by the handler
// that reports an overflow.
const char* volatile g_smallStackCase = nullptr;

void onOverflow(int sig) {
    const char* what = g_smallStackCase ? g_smallStackCase : "?";
    const char head[] = "\nsmall-stack thread faulted (a stack overflow?) in ";
    [[maybe_unused]] ssize_t r = write(2, head, sizeof head - 1);
    r = write(2, what, std::strlen(what));
    r = write(2, "\n", 1);
    signal(sig, SIG_DFL);
    raise(sig);
}

struct SmallStackJob {
    const std::function<void()>* fn;
};

void* smallStackEntry(void* arg) {
    // A fault on this stack cannot run a handler on it: the handler gets a
    // stack of its own, so the overflow is named before the program dies.
    std::vector<char> alt;
    if (!kSanitized) {
        alt.resize(64 * 1024);
        stack_t ss{};
        ss.ss_sp = alt.data();
        ss.ss_size = alt.size();
        sigaltstack(&ss, nullptr);
    }
    (*static_cast<SmallStackJob*>(arg)->fn)();
    if (!kSanitized) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
    return nullptr;
}

bool runOnSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // No less than the platform's minimum (16 KiB on x86).
    const size_t bytes = std::max<size_t>(kSmallStack, PTHREAD_STACK_MIN);
    const bool sized = pthread_attr_setstacksize(&attr, bytes) == 0;
    SmallStackJob job{&fn};
    pthread_t t;
    const bool started = sized && pthread_create(&t, &attr, &smallStackEntry, &job) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(t, nullptr);
    return started;
}

void* measuredEntry(void* arg) {
    paintedCall(*static_cast<Measurement*>(arg));
    return nullptr;
}

// A thread on a stack of our own, so that its lowest word is known.
bool measureOnPaintedStack(Measurement& m) {
    void* stack = nullptr;
    if (posix_memalign(&stack, 4096, kMeasureStack) != 0) return false;
    m.stackLow = static_cast<uint32_t*>(stack);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t t;
    const bool started = pthread_attr_setstack(&attr, stack, kMeasureStack) == 0 &&
                         pthread_create(&t, &attr, &measuredEntry, &m) == 0;
    pthread_attr_destroy(&attr);
    if (started) pthread_join(t, nullptr);
    std::free(stack);
    return started;
}

#endif

// Runs one case's call on `run`'s thread and checks what it reported and
// produced.
template <class Run>
void runCase(const OpCase& c, const std::string& where, Run&& run) {
    velkor::test::ErrorRecorder rec;
    ASSERT_TRUE(run(c.call)) << "no thread for " << name(c);
    if (!rec.empty()) {
        ADD_FAILURE() << name(c) << " " << where << ": reported \"" << rec.reports()[0].context << "\" under "
                      << rec.reports()[0].name;
        return;
    }
    const std::string wrong = c.check();
    EXPECT_TRUE(wrong.empty()) << name(c) << " " << where << ": " << wrong;
}

struct Widths {
    std::vector<velkor::KernelWidth> list;
    std::vector<std::string> names;
    Widths() {
        const std::pair<velkor::KernelWidth, const char*> all[] = {
            {velkor::KernelWidth::Sse2, "sse2"}, {velkor::KernelWidth::Avx, "avx"}, {velkor::KernelWidth::Avx2, "avx2"},
            {velkor::KernelWidth::Avx512, "avx512"}};
        for (const auto& [w, n] : all) {
            if (!velkor::kernelWidthSupported(w)) continue;
            list.push_back(w);
            names.push_back(n);
        }
    }
};

class SmallStack : public ::testing::Test {
  protected:
    void TearDown() override { velkor::forceKernelWidth(velkor::bestKernelWidth()); }
};

TEST_F(SmallStack, EveryOperationRunsOnASixteenKibStack) {
    if (kSanitized) std::printf("AddressSanitizer build: the thread's stack is %zu KiB, not 16\n", kSmallStack / 1024);
    std::vector<std::string> seen;
    for (CaseMaker make : kCases) {
        const OpCase c = make();
        seen.push_back(c.op);
#if !defined(_WIN32)
        g_smallStackCase = c.op.c_str();
        struct sigaction sa{}, old{};
        sa.sa_handler = &onOverflow;
        sa.sa_flags = SA_ONSTACK;
        if (!kSanitized) sigaction(SIGSEGV, &sa, &old);
#endif
        runCase(c, "on a 16 KiB stack", [](const std::function<void()>& fn) { return runOnSmallStack(fn); });
#if !defined(_WIN32)
        if (!kSanitized) sigaction(SIGSEGV, &old, nullptr);
        g_smallStackCase = nullptr;
#endif
    }
    for (const char* op : kOperations)
        EXPECT_NE(std::find(seen.begin(), seen.end(), op), seen.end()) << op << " has no case";
}

TEST_F(SmallStack, DeepestUseOfEveryOperationIsWithinTheBound) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' redzones and fake frames inflate every frame";
    if (underValgrind()) GTEST_SKIP() << "memcheck treats the painted words below the stack pointer as invalid";
    const Widths widths;
    std::vector<std::vector<size_t>> depth(std::size(kCases), std::vector<size_t>(widths.list.size(), 0));
    std::vector<std::string> names(std::size(kCases));
    for (size_t w = 0; w < widths.list.size(); ++w) {
        ASSERT_TRUE(velkor::forceKernelWidth(widths.list[w]));
        for (size_t i = 0; i < std::size(kCases); ++i) {
            const OpCase c = kCases[i]();
            names[i] = name(c);
            Measurement m;
            m.call = &c.call;
            runCase(c, "on a painted stack (" + widths.names[w] + ")", [&m](const std::function<void()>&) {
                return measureOnPaintedStack(m);
            });
            if (!m.supported) GTEST_SKIP() << "no stack pointer to read on this processor";
            // Not one painted word left at the bottom: the call went at least
            // that deep, and maybe beyond.
            EXPECT_GT(m.lowest, reinterpret_cast<uintptr_t>(m.stackLow)) << name(c) << " used all of the painted stack";
            depth[i][w] = m.top - m.lowest;
            EXPECT_LE(depth[i][w], kStackBound) << name(c) << " at width " << widths.names[w] << " used "
                                                << depth[i][w] << " bytes of stack";
        }
    }
    std::printf("deepest stack use in bytes (bound %zu)\n%-72s", kStackBound, "operation");
    for (const std::string& n : widths.names) std::printf(" %8s", n.c_str());
    std::printf("\n");
    for (size_t i = 0; i < std::size(kCases); ++i) {
        std::printf("%-72s", names[i].c_str());
        for (size_t d : depth[i]) std::printf(" %8zu", d);
        std::printf("\n");
    }
}

}  // namespace
