// The element-wise vector functions against plain loops over the C library's
// float functions, at 4096 and 1M elements, velkor at each target the
// machine has (cases ".../sse2", ".../avx" and ".../avx2"; the peers run in
// each case; at avx2 the kernels without an avx2 build run their avx one):
//   ln      tovsbLn2          vs logf, and vs the C library's 4-wide vector
//                             logf where it has one (libmvec, glibc x86-64)
//   sqrt    tovsbSqrt1        vs sqrtf
//   abs     tovsbAbs1         vs fabsf
//   thresh  tovsbThresh1      vs x > level ? x : level
//   c2p     tovcbCartToPolar  vs hypotf and atan2f
//   p2c     tovcbPolarToCart  vs cosf and sinf
// and, where SLEEF is installed (libsleef-dev), against its vectorised
// functions, 8-wide AVX2 ("sleef8-...") and 16-wide AVX-512F ("sleef16-...",
// timed only where the processor has AVX-512F):
//   ln      logf at 1.0 ulp (u10) and at 3.5 ulp (u35)
//   c2p     hypotf (0.5 ulp) and atan2f (1.0 ulp)
//   p2c     sincosf (1.0 ulp), each part times the magnitude
// each peer's output checked against a double reference within its
// documented bound before anything is timed.
// and the logarithm and square root on inputs with values outside the
// positive normal range, each against the same operation on ordinary values
// ("normal"), so that the ratio is the cost of the special values:
//   ln-subnormal, sqrt-subnormal   every element a positive subnormal
//   ln-zero97, sqrt-zero97         ordinary values, every 97th one +0.0
//   ln-specials, sqrt-specials     every element drawn from the special
//                                  classes: zeros, subnormals, infinities,
//                                  NaNs (quiet and signalling), negatives,
//                                  each with either sign
// The square root works in place and turns a subnormal into a normal
// number, so each of its iterations first copies the input back, and only
// the call is timed (for the "normal" rows as well).
#include <bit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench_support.h"
#include "core/context.h"
#include "core/dispatch.h"
#include "velkor/velkor.h"
#if defined(VELKOR_BENCH_HAVE_SLEEF)
#include "sleef_peers.h"
#endif

namespace {

#if defined(__x86_64__) && defined(__GLIBC__)
#include <xmmintrin.h>
// glibc's 4-wide SSE logf (libmvec, reached through libm's linker script).
extern "C" __m128 _ZGVbN4v_logf(__m128);
#define VELKOR_BENCH_MVEC 1
__attribute__((noinline)) void mvecLn(const float* s, float* d, int32_t n) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(d + i, _ZGVbN4v_logf(_mm_loadu_ps(s + i)));
    for (; i < n; ++i) d[i] = logf(s[i]);
}
#endif

// The peers, compiled as an ordinary -O2 loop would be.
__attribute__((noinline, optimize("O2"))) void plainLn(const float* s, float* d, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = logf(s[i]);
}
__attribute__((noinline, optimize("O2"))) void plainSqrt(float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) v[i] = sqrtf(v[i]);
}
__attribute__((noinline, optimize("O2"))) void plainAbs(float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) v[i] = fabsf(v[i]);
}
__attribute__((noinline, optimize("O2"))) void plainThresh(float* v, int32_t n, float level) {
    for (int32_t i = 0; i < n; ++i) v[i] = v[i] > level ? v[i] : level;
}
__attribute__((noinline, optimize("O2"))) void plainCartToPolar(const float* s, float* m, float* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        m[i] = hypotf(s[2 * i], s[2 * i + 1]);
        p[i] = atan2f(s[2 * i + 1], s[2 * i]);
    }
}
__attribute__((noinline, optimize("O2"))) void plainPolarToCart(const float* m, const float* p, float* d, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        d[2 * i] = cosf(p[i]) * m[i];
        d[2 * i + 1] = sinf(p[i]) * m[i];
    }
}

std::vector<float> positive(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> e(-20.0f, 20.0f);
    std::vector<float> v(n);
    for (float& x : v) x = std::exp2(e(gen));
    return v;
}
uint32_t bitsOf(float x) { return std::bit_cast<uint32_t>(x); }
float floatOf(uint32_t b) { return std::bit_cast<float>(b); }
// Random positive subnormals.
std::vector<float> subnormals(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<uint32_t> m(1, 0x007FFFFFu);
    std::vector<float> v(n);
    for (float& x : v) x = floatOf(m(gen));
    return v;
}
// Ordinary positive values with +0.0 at every 97th element.
std::vector<float> zeroEvery97(size_t n, uint32_t seed) {
    std::vector<float> v = positive(n, seed);
    for (size_t i = 96; i < n; i += 97) v[i] = 0.0f;
    return v;
}
// Every element from one of the special classes, with either sign.
std::vector<float> specialValues(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<float> v(n);
    for (float& x : v) {
        const uint32_t r = gen();
        const uint32_t sign = r & 0x80000000u;
        uint32_t magnitude = 0;
        switch ((r >> 8) % 6) {
            case 0: magnitude = 0; break;                                      // zero
            case 1: magnitude = 1 + (r >> 12) % 0x007FFFFFu; break;            // subnormal
            case 2: magnitude = 0x7F800000u; break;                            // infinity
            case 3: magnitude = 0x7FC00000u | ((r >> 9) & 0x3FFFFFu); break;   // quiet NaN
            case 4: magnitude = 0x7F800001u + ((r >> 10) & 0x3FFFFEu); break;  // signalling NaN
            case 5: magnitude = 0x3F800000u + ((r >> 9) & 0x7FFFFFu); break;   // a number, negative half the time
        }
        x = floatOf(sign | magnitude);
    }
    return v;
}
std::vector<float> signedValues(size_t n, uint32_t seed, float range) { return velkor::bench::uniformFloats(n, seed, -range, range); }

// Relative difference in units of 2^-23, for the check before timing.
double relUlps(float a, float b) {
    if (a == b) return 0;
    return std::fabs(static_cast<double>(a) - b) / (std::fabs(static_cast<double>(b)) * 0x1p-23 + 0x1p-140);
}
void expectClose(const char* what, const std::vector<float>& a, const std::vector<float>& b, double ulps,
                 double absFloor = 0) {
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::fabs(static_cast<double>(a[i]) - b[i]) <= absFloor) continue;
        if (relUlps(a[i], b[i]) > ulps) {
            std::fprintf(stderr, "%s: velkor %.9g, peer %.9g at %zu\n", what, a[i], b[i], i);
            std::exit(1);
        }
    }
}

void checkOnce(int32_t n) {
    const size_t N = static_cast<size_t>(n);
    std::vector<float> x = positive(N, 1), a(N), b(N);
    tovsbLn2(x.data(), a.data(), n);
    plainLn(x.data(), b.data(), n);
    expectClose("ln", a, b, 8, 1e-6);
    a = x, b = x;
    tovsbSqrt1(a.data(), n);
    plainSqrt(b.data(), n);
    expectClose("sqrt", a, b, 5);
    std::vector<float> s = signedValues(N, 2, 100.0f);
    a = s, b = s;
    tovsbAbs1(a.data(), n);
    plainAbs(b.data(), n);
    expectClose("abs", a, b, 0);
    a = s, b = s;
    tovsbThresh1(a.data(), n, 1.5f, CLIP_BELOW);
    plainThresh(b.data(), n, 1.5f);
    expectClose("thresh", a, b, 0);
    std::vector<float> c = signedValues(2 * N, 3, 100.0f), m1(N), p1(N), m2(N), p2(N);
    tovcbCartToPolar(c.data(), m1.data(), p1.data(), n);
    plainCartToPolar(c.data(), m2.data(), p2.data(), n);
    expectClose("magnitude", m1, m2, 2);
    expectClose("phase", p1, p2, 2);
    std::vector<float> ph = signedValues(N, 4, 3.2f), d1(2 * N), d2(2 * N);
    tovcbPolarToCart(m1.data(), ph.data(), d1.data(), n);
    plainPolarToCart(m1.data(), ph.data(), d2.data(), n);
    expectClose("polar to cartesian", d1, d2, 2, 1e-4);
}

#if defined(VELKOR_BENCH_HAVE_SLEEF)
namespace sleef = velkor::bench::sleef;

bool haveAvx512() { return __builtin_cpu_supports("avx512f"); }

// |got - ref| in units in the last place of the float nearest ref.
double ulpError(float got, double ref) {
    const double r = std::fabs(static_cast<double>(static_cast<float>(ref)));
    const double ulp = r < 0x1p-126 ? 0x1p-149 : static_cast<double>(std::nextafter(static_cast<float>(r), INFINITY)) - r;
    return std::fabs(static_cast<double>(got) - ref) / ulp;
}
// Every element of got within bound ulps of ref(i), else the program ends.
template <class Ref>
void expectWithinUlps(const char* what, const std::vector<float>& got, Ref ref, double bound) {
    for (size_t i = 0; i < got.size(); ++i) {
        const double r = ref(i);
        if (!(ulpError(got[i], r) <= bound)) {
            std::fprintf(stderr, "%s: %.9g, reference %.17g at %zu (%.2f ulp, bound %.2f)\n", what, got[i], r, i,
                         ulpError(got[i], r), bound);
            std::exit(1);
        }
    }
}

// SLEEF's outputs on the benchmark's inputs, against double references.
// The bounds are the documented ones plus the rounding of the double
// reference to float (half an ulp); the polar-to-Cartesian parts carry the
// product's rounding as well.
void checkSleef(int32_t n) {
    const size_t N = static_cast<size_t>(n);
    const std::vector<float> x = positive(N, 5);
    std::vector<float> y(N), m(N), p(N), d(2 * N);
    const std::vector<float> c = signedValues(2 * N, 8, 100.0f), mag = signedValues(N, 7, 100.0f),
                             ph = signedValues(N, 9, 3.2f);
    auto lnRef = [&](size_t i) { return std::log(static_cast<double>(x[i])); };
    auto hypotRef = [&](size_t i) { return std::hypot(static_cast<double>(c[2 * i]), static_cast<double>(c[2 * i + 1])); };
    auto atan2Ref = [&](size_t i) { return std::atan2(static_cast<double>(c[2 * i + 1]), static_cast<double>(c[2 * i])); };
    auto p2cRef = [&](size_t j) {
        const double a = ph[j / 2], r = mag[j / 2];
        return (j % 2 == 0 ? std::cos(a) : std::sin(a)) * r;
    };
    struct Width {
        const char* name;
        bool run;
        void (*u10)(const float*, float*, int32_t);
        void (*u35)(const float*, float*, int32_t);
        void (*c2p)(const float*, float*, float*, int32_t);
        void (*p2c)(const float*, const float*, float*, int32_t);
    };
    const Width widths[] = {
        {"sleef8", true, sleef::lnAvx2U10, sleef::lnAvx2U35, sleef::cartToPolarAvx2, sleef::polarToCartAvx2},
        {"sleef16", haveAvx512(), sleef::lnAvx512U10, sleef::lnAvx512U35, sleef::cartToPolarAvx512,
         sleef::polarToCartAvx512},
    };
    for (const Width& w : widths) {
        if (!w.run) continue;
        char what[64];
        w.u10(x.data(), y.data(), n);
        std::snprintf(what, sizeof what, "%s logf u10", w.name);
        expectWithinUlps(what, y, lnRef, 1.5);
        w.u35(x.data(), y.data(), n);
        std::snprintf(what, sizeof what, "%s logf u35", w.name);
        expectWithinUlps(what, y, lnRef, 4.0);
        w.c2p(c.data(), m.data(), p.data(), n);
        std::snprintf(what, sizeof what, "%s hypotf u05", w.name);
        expectWithinUlps(what, m, hypotRef, 1.0);
        std::snprintf(what, sizeof what, "%s atan2f u10", w.name);
        expectWithinUlps(what, p, atan2Ref, 1.5);
        w.p2c(mag.data(), ph.data(), d.data(), n);
        std::snprintf(what, sizeof what, "%s sincosf u10 times magnitude", w.name);
        expectWithinUlps(what, d, p2cRef, 2.5);
    }
}
#endif

// The documented results on special inputs, before timing them: +0.0 gives
// -inf for the logarithm and 0 for the square root, +inf gives +inf, a NaN
// or a set sign bit a NaN (or -inf for -0.0 in the logarithm's leading
// elements) and +0.0, -0.0 for the root, and every positive finite number
// (subnormals included) its value within a few units in the last place.
void checkSpecials(const char* what, const std::vector<float>& x) {
    const int32_t n = static_cast<int32_t>(x.size());
    std::vector<float> ln(x.size()), root = x;
    tovsbLn2(x.data(), ln.data(), n);
    velkor::LibContext* ctx = velkor::getContext();
    const int32_t mode = ctx->errorMode;
    ctx->errorMode = 1;  // negative elements are reported; the report returns
    tovsbSqrt1(root.data(), n);
    ctx->errorMode = mode;
    ctx->status = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        const uint32_t b = bitsOf(x[i]);
        const bool positiveNumber = b > 0 && b < 0x7F800000u;
        bool ok;
        if (b == 0) ok = bitsOf(ln[i]) == 0xFF800000u && bitsOf(root[i]) == 0;
        else if (b == 0x7F800000u) ok = bitsOf(ln[i]) == 0x7F800000u && bitsOf(root[i]) == 0x7F800000u;
        else if (!positiveNumber)
            ok = (std::isnan(ln[i]) || (b == 0x80000000u && bitsOf(ln[i]) == 0xFF800000u)) &&
                 bitsOf(root[i]) == (b == 0x80000000u ? 0x80000000u : 0u);
        else
            ok = relUlps(ln[i], static_cast<float>(std::log(static_cast<double>(x[i])))) <= 8 &&
                 relUlps(root[i], static_cast<float>(std::sqrt(static_cast<double>(x[i])))) <= 5;
        if (!ok) {
            std::fprintf(stderr, "%s: input %08x gives ln %08x, sqrt %08x at %zu\n", what, b, bitsOf(ln[i]),
                         bitsOf(root[i]), i);
            std::exit(1);
        }
    }
}

// The body timed with the kernels of target w (the peers ignore it).
template <class F>
void timed(benchmark::State& state, int32_t n, velkor::KernelWidth w, F body) {
    const velkor::KernelWidth before = velkor::activeKernelWidth();
    velkor::forceKernelWidth(w);
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    velkor::forceKernelWidth(before);
    state.counters["units"] = n;
}

// The square root in place on a fresh copy of `input` each iteration, only
// the call timed; negative elements are reported, and the report returns.
void timedSqrtOnCopies(benchmark::State& state, velkor::KernelWidth w, const std::vector<float>& input,
                       std::vector<float>& work) {
    const velkor::KernelWidth before = velkor::activeKernelWidth();
    velkor::forceKernelWidth(w);
    velkor::LibContext* ctx = velkor::getContext();
    const int32_t mode = ctx->errorMode;
    ctx->errorMode = 1;
    const int32_t n = static_cast<int32_t>(input.size());
    for (auto _ : state) {
        std::memcpy(work.data(), input.data(), input.size() * sizeof(float));
        benchmark::ClobberMemory();
        const auto start = std::chrono::steady_clock::now();
        tovsbSqrt1(work.data(), n);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ctx->errorMode = mode;
    ctx->status = 0;
    velkor::forceKernelWidth(before);
    state.counters["units"] = n;
}

void registerAll() {
    std::vector<std::pair<velkor::KernelWidth, const char*>> widths = {{velkor::KernelWidth::Sse2, "sse2"}};
    if (velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) widths.push_back({velkor::KernelWidth::Avx, "avx"});
    if (velkor::kernelWidthSupported(velkor::KernelWidth::Avx2)) widths.push_back({velkor::KernelWidth::Avx2, "avx2"});
    for (int32_t n : {4096, 1 << 20}) {
      for (auto [width, widthName] : widths) {
        velkor::forceKernelWidth(width);
        checkOnce(n);
        velkor::forceKernelWidth(velkor::bestKernelWidth());
        const char* size = n == 4096 ? "4096" : "1M";
        const size_t N = static_cast<size_t>(n);
        auto reg = [&, width = width, widthName = widthName](const char* op, const char* who, auto body) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/%s/%s/%s", op, size, widthName, who);
            benchmark::RegisterBenchmark(name, [n, width, body](benchmark::State& st) mutable { timed(st, n, width, body); });
        };
        // The buffers live as long as the registered closures (shared).
        auto src = std::make_shared<std::vector<float>>(positive(N, 5));
        auto dst = std::make_shared<std::vector<float>>(N);
        reg("ln", "velkor", [=] { tovsbLn2(src->data(), dst->data(), n); });
        reg("ln", "logf", [=] { plainLn(src->data(), dst->data(), n); });
#if defined(VELKOR_BENCH_MVEC)
        reg("ln", "libmvec", [=] { mvecLn(src->data(), dst->data(), n); });
#endif
        // In place: repeated roots stay positive normal numbers.
        auto sq = std::make_shared<std::vector<float>>(positive(N, 6));
        reg("sqrt", "velkor", [=] { tovsbSqrt1(sq->data(), n); });
        reg("sqrt", "sqrtf", [=] { plainSqrt(sq->data(), n); });
        auto sv = std::make_shared<std::vector<float>>(signedValues(N, 7, 100.0f));
        reg("abs", "velkor", [=] { tovsbAbs1(sv->data(), n); });
        reg("abs", "plain", [=] { plainAbs(sv->data(), n); });
        reg("thresh", "velkor", [=] { tovsbThresh1(sv->data(), n, 1.5f, CLIP_BELOW); });
        reg("thresh", "plain", [=] { plainThresh(sv->data(), n, 1.5f); });
        auto cx = std::make_shared<std::vector<float>>(signedValues(2 * N, 8, 100.0f));
        auto mag = std::make_shared<std::vector<float>>(N), phase = std::make_shared<std::vector<float>>(signedValues(N, 9, 3.2f));
        auto out = std::make_shared<std::vector<float>>(2 * N), ph2 = std::make_shared<std::vector<float>>(N);
        reg("c2p", "velkor", [=] { tovcbCartToPolar(cx->data(), mag->data(), ph2->data(), n); });
        reg("c2p", "hypotf_atan2f", [=] { plainCartToPolar(cx->data(), mag->data(), ph2->data(), n); });
        reg("p2c", "velkor", [=] { tovcbPolarToCart(sv->data(), phase->data(), out->data(), n); });
        reg("p2c", "cosf_sinf", [=] { plainPolarToCart(sv->data(), phase->data(), out->data(), n); });
#if defined(VELKOR_BENCH_HAVE_SLEEF)
        reg("ln", "sleef8-u10", [=] { sleef::lnAvx2U10(src->data(), dst->data(), n); });
        reg("ln", "sleef8-u35", [=] { sleef::lnAvx2U35(src->data(), dst->data(), n); });
        reg("c2p", "sleef8-u05-u10", [=] { sleef::cartToPolarAvx2(cx->data(), mag->data(), ph2->data(), n); });
        reg("p2c", "sleef8-u10", [=] { sleef::polarToCartAvx2(sv->data(), phase->data(), out->data(), n); });
        if (haveAvx512()) {
            reg("ln", "sleef16-u10", [=] { sleef::lnAvx512U10(src->data(), dst->data(), n); });
            reg("ln", "sleef16-u35", [=] { sleef::lnAvx512U35(src->data(), dst->data(), n); });
            reg("c2p", "sleef16-u05-u10", [=] { sleef::cartToPolarAvx512(cx->data(), mag->data(), ph2->data(), n); });
            reg("p2c", "sleef16-u10", [=] { sleef::polarToCartAvx512(sv->data(), phase->data(), out->data(), n); });
        }
#endif

        // Special values: each kind beside the same operation on ordinary
        // values, the two rows one after the other.
        const std::pair<const char*, std::vector<float> (*)(size_t, uint32_t)> kinds[] = {
            {"subnormal", subnormals}, {"zero97", zeroEvery97}, {"specials", specialValues}};
        auto sqrtWork = std::make_shared<std::vector<float>>(N);
        auto sqrtNormal = std::make_shared<std::vector<float>>(positive(N, 6));
        for (auto [kind, make] : kinds) {
            auto input = std::make_shared<std::vector<float>>(make(N, 10));
            velkor::forceKernelWidth(width);
            checkSpecials(kind, *input);
            velkor::forceKernelWidth(velkor::bestKernelWidth());
            char lnCase[32], sqrtCase[32];
            std::snprintf(lnCase, sizeof lnCase, "ln-%s", kind);
            std::snprintf(sqrtCase, sizeof sqrtCase, "sqrt-%s", kind);
            reg(lnCase, "velkor", [=] { tovsbLn2(input->data(), dst->data(), n); });
            reg(lnCase, "normal", [=] { tovsbLn2(src->data(), dst->data(), n); });
            auto regSqrt = [&, width = width, widthName = widthName](const char* who,
                                                                     std::shared_ptr<std::vector<float>> in) {
                char name[64];
                std::snprintf(name, sizeof name, "%s/%s/%s/%s", sqrtCase, size, widthName, who);
                benchmark::RegisterBenchmark(name, [width, in, sqrtWork](benchmark::State& st) {
                    timedSqrtOnCopies(st, width, *in, *sqrtWork);
                })->UseManualTime();
            };
            regSqrt("velkor", input);
            regSqrt("normal", sqrtNormal);
        }
      }
    }
}

}  // namespace

int main(int argc, char** argv) {
#if defined(VELKOR_BENCH_HAVE_SLEEF)
    for (int32_t n : {4096, 1 << 20}) checkSleef(n);
    if (!haveAvx512()) std::printf("SLEEF 16-wide AVX-512F rows (sleef16-*): n/a on this machine\n");
#else
    std::printf("SLEEF rows: SLEEF (libsleef-dev) not found at configure time\n");
#endif
    registerAll();
    return velkor::bench::runWithRatioTable(argc, argv, "elem");
}
