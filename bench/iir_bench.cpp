// tovsbIirl on 4096-sample blocks beside liquid-dsp's iirfilt_rrrf and a
// plain scalar direct-form-II-transposed loop: biquad cascades of 1, 2, 4
// and 8 sections and arbitrary orders 2, 4 and 8, plus the cost of a
// decaying impulse response that spends most of the block in subnormals.
//
// velkor runs the kernels the library's own buffer selects (iirType 2: the
// table-driven single-precision kernels, and the double-precision path for
// order 2); the "double" cases run the same cascades from the caller's array
// (iirType 0), the path without tables.  Every case runs once per target the
// machine has (".../sse2/..." and ".../avx/..."; the peers ignore the target
// and are timed beside each).
#include <benchmark/benchmark.h>
#include <liquid/liquid.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "velkor/velkor.h"

namespace {

// Every timed iteration filters exactly this many samples, and IirReporter divides by the same
// constant, so a case with another block length would be reported with the wrong per-sample cost.
constexpr int32_t kBlock = 4096;

// --- filters -----------------------------------------------------------------

// Sections b0 b1 b2 a0 a1 a2 with poles of radius 0.9 and zeros on the unit
// circle, at angles spread over the band.
std::vector<float> cascadeCoeffs(int q) {
    std::vector<float> c;
    for (int k = 0; k < q; ++k) {
        // The pole angles run evenly from 0.3 to 2.8 radians; four sections get 0.3, 1.13, 1.97
        // and 2.8. The conditional keeps a single section from dividing by zero and leaves it at
        // 0.3.
        const double th = 0.3 + 2.5 * k / (q > 1 ? q - 1 : 1), zth = 0.5 + 0.3 * k;
        const double r = 0.9;
        // The numerator is 0.5 * (1 - 2 cos(zth) z^-1 + z^-2), whose roots have product 1 and so
        // lie on the unit circle. In the denominator the last term is the squared pole radius,
        // 0.81. a0 is 1, so normalising by it changes nothing.
        const float s[6] = {0.5f,
                            static_cast<float>(-2 * std::cos(zth) * 0.5),
                            0.5f,
                            1.0f,
                            static_cast<float>(-2 * r * std::cos(th)),
                            static_cast<float>(r * r)};
        c.insert(c.end(), s, s + 6);
    }
    return c;
}

// Order n: b0..bn, a0..an with poles of radius 0.8.
std::vector<float> arbitraryCoeffs(int n) {
    std::vector<std::complex<double>> poly = {1.0};
    auto multiply = [&](std::complex<double> root) {
        poly.push_back(0.0);
        // Multiplies the polynomial in place by (1 - root z^-1). Going from the highest term down
        // keeps poly[k - 1] at its old value until it has been used. From {1}, root p gives {1,
        // -p}, and its conjugate then gives {1, -2 Re p, |p|^2}, the last being 0.64 for radius
        // 0.8.
        for (size_t k = poly.size() - 1; k > 0; --k) poly[k] -= root * poly[k - 1];
    };
    for (int k = 0; k < n / 2; ++k) {
        // Order 2 has its one pair at angle 0.4, order 4 at 0.4 and 2.6, and order 8 spaces four
        // pairs evenly between those two.
        const auto p = std::polar(0.8, 0.4 + 2.2 * k / (n / 2 > 1 ? n / 2 - 1 : 1));
        multiply(p);
        multiply(std::conj(p));
    }
    std::vector<float> c;
    for (int k = 0; k <= n; ++k) c.push_back(static_cast<float>(0.3 / (1 + k)));
    // The conjugate pairs cancel the imaginary parts apart from rounding, so taking the real part
    // loses nothing of the filter.
    for (int k = 0; k <= n; ++k) c.push_back(static_cast<float>(poly[static_cast<size_t>(k)].real()));
    return c;
}

std::vector<float> signal(int32_t n) { return velkor::bench::uniformFloats(static_cast<size_t>(n), 1, -1.0f, 1.0f); }

// --- the plain loops, compiled as an ordinary -O2 loop would be ------------------

struct PlainCascade {
    // z holds two state values per section, at 2k and 2k + 1. It starts at zero and carries over
    // from one plainCascade call to the next.
    std::vector<float> b0, b1, b2, a1, a2, z;  // per section, normalised by a0
    explicit PlainCascade(const std::vector<float>& c) {
        for (size_t k = 0; k < c.size() / 6; ++k) {
            const float* s = &c[6 * k];
            b0.push_back(s[0] / s[3]);
            b1.push_back(s[1] / s[3]);
            b2.push_back(s[2] / s[3]);
            a1.push_back(s[4] / s[3]);
            a2.push_back(s[5] / s[3]);
        }
        z.assign(2 * b0.size(), 0.0f);
    }
};

// Sample by sample, each section's output becomes the input of the next. in[i] is read before
// out[i] is written, so filtering in place would work too.
__attribute__((noinline, optimize("O2"))) void plainCascade(PlainCascade& f, const float* in, float* out, int32_t n) {
    const int32_t q = static_cast<int32_t>(f.b0.size());
    float* z = f.z.data();
    for (int32_t i = 0; i < n; ++i) {
        float x = in[i];
        for (int32_t k = 0; k < q; ++k) {
            const float y = f.b0[k] * x + z[2 * k];
            // z[2k] must be updated first, since it needs the value z[2k + 1] had after the
            // previous sample; the next line overwrites that.
            z[2 * k] = f.b1[k] * x - f.a1[k] * y + z[2 * k + 1];
            z[2 * k + 1] = f.b2[k] * x - f.a2[k] * y;
            x = y;
        }
        out[i] = x;
    }
}

struct PlainArbitrary {
    std::vector<float> b, a, z;  // normalised by a0; a[0] unused
    explicit PlainArbitrary(const std::vector<float>& c) {
        // The array holds n + 1 numerator terms and then n + 1 denominator terms, so order 4 comes
        // as 10 floats with a0 at index 5.
        const size_t n = c.size() / 2 - 1;
        for (size_t k = 0; k <= n; ++k) b.push_back(c[k] / c[n + 1]);
        for (size_t k = 0; k <= n; ++k) a.push_back(c[n + 1 + k] / c[n + 1]);
        z.assign(n, 0.0f);
    }
};

__attribute__((noinline, optimize("O2"))) void plainArbitrary(PlainArbitrary& f, const float* in, float* out,
                                                              int32_t len) {
    const int32_t n = static_cast<int32_t>(f.z.size());
    const float* b = f.b.data();
    const float* a = f.a.data();
    float* z = f.z.data();
    for (int32_t i = 0; i < len; ++i) {
        const float x = in[i];
        const float y = b[0] * x + z[0];
        // Ascending k shifts the state down by one: z[k - 1] takes the old z[k] before the next
        // pass replaces it. For order 2 this runs once, for z[0], and the line after the loop sets
        // z[1], which has no later state to add. The order must be at least 1, as z[0] is read
        // unconditionally.
        for (int32_t k = 1; k < n; ++k) z[k - 1] = z[k] + b[k] * x - a[k] * y;
        z[n - 1] = b[n] * x - a[n] * y;
        out[i] = y;
    }
}

// --- velkor -------------------------------------------------------------------------

struct VelkorFilter {
    // The in-place type is handed a pointer into this copy, so the vector has to stay unchanged
    // for as long as the filter is used.
    std::vector<float> coeffs;
    // Owned by this object and released in the destructor; it stays null for the in-place type,
    // where the coefficients belong to the vector above.
    float* buffer = nullptr;
    std::vector<float> line;
    IirTapState tapSt{};
    IirDlyState dlySt{};
    VelkorFilter(const std::vector<float>& c, bool biquad, int32_t iirType) : coeffs(c) {
        float* var = coeffs.data();
        // The library-copy type takes the address of a pointer instead of the coefficients
        // themselves. After initialisation that pointer is read back as the buffer to free.
        void* taps = iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs.data();
        // The count means sections for a cascade and order otherwise: 48 floats are 8 biquads,
        // while 18 floats are order 8.
        const int32_t count = static_cast<int32_t>(biquad ? c.size() / 6 : c.size() / 2 - 1);
        if (biquad)
            tovsIirlInitBq(iirType, taps, count, &tapSt);
        else
            tovsIirlInit(iirType, taps, count, &tapSt);
        if (iirType == IIR_TYPE_LIBRARY_COPY) buffer = var;
        // The order is read from the tap state, so the taps have to be initialised before the
        // delay line can be sized.
        line.assign(static_cast<size_t>(tapSt.order) + 1, 0.0f);
        tovsIirlInitDlyl(&tapSt, line.data(), &dlySt);
    }
    ~VelkorFilter() { velkor::alignedFree(buffer); }
    void run(const float* in, float* out, int32_t n) { tovsbIirl(&tapSt, &dlySt, in, out, n); }
    // Repeats the constructor's delay-line step on the same storage and leaves the taps alone, so
    // a decay run can restart without rebuilding the filter.
    void clear() { tovsIirlInitDlyl(&tapSt, line.data(), &dlySt); }
};

struct LiquidFilter {
    iirfilt_rrrf q;
    LiquidFilter(const std::vector<float>& c, bool biquad) {
        std::vector<float> b, a;
        if (biquad) {
            for (size_t k = 0; k < c.size() / 6; ++k) {
                // liquid takes numerators and denominators in separate arrays, so the six-float
                // sections are split into threes, a0 staying first in each denominator.
                b.insert(b.end(), &c[6 * k], &c[6 * k] + 3);
                a.insert(a.end(), &c[6 * k + 3], &c[6 * k + 3] + 3);
            }
            q = iirfilt_rrrf_create_sos(b.data(), a.data(), static_cast<unsigned>(c.size() / 6));
        } else {
            // Here n is the number of coefficients per side, one more than the order: order 4
            // gives 5 and 5.
            const size_t n = c.size() / 2;
            b.assign(c.begin(), c.begin() + static_cast<long>(n));
            a.assign(c.begin() + static_cast<long>(n), c.end());
            q = iirfilt_rrrf_create(b.data(), static_cast<unsigned>(n), a.data(), static_cast<unsigned>(n));
        }
    }
    ~LiquidFilter() { iirfilt_rrrf_destroy(q); }
    void run(const float* in, float* out, int32_t n) {
        // The cast only satisfies liquid's signature, which takes the input through a non-const
        // pointer.
        iirfilt_rrrf_execute_block(q, const_cast<float*>(in), static_cast<unsigned>(n), out);
    }
};

// --- one check before timing ------------------------------------------------------

double relativeDifference(const std::vector<float>& a, const std::vector<float>& b) {
    double err = 0.0, scale = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        err = std::max(err, std::abs(static_cast<double>(a[i]) - b[i]));
        scale = std::max(scale, std::abs(static_cast<double>(b[i])));
    }
    return err / scale;
}

// All filters are built here and start from rest, as differing state would show up as a difference
// in output. The library-copy result is compared with both peers, the in-place one with the plain
// loop.
void checkAgainstPeers(const char* what, const std::vector<float>& c, bool biquad) {
    const std::vector<float> x = signal(kBlock);
    std::vector<float> yv(x.size()), yp(x.size()), yl(x.size()), yx(x.size());
    VelkorFilter v(c, biquad, IIR_TYPE_LIBRARY_COPY);
    VelkorFilter vx(c, biquad, IIR_TYPE_IN_PLACE);
    LiquidFilter l(c, biquad);
    v.run(x.data(), yv.data(), kBlock);
    vx.run(x.data(), yx.data(), kBlock);
    l.run(x.data(), yl.data(), kBlock);
    if (biquad) {
        PlainCascade p(c);
        plainCascade(p, x.data(), yp.data(), kBlock);
    } else {
        PlainArbitrary p(c);
        plainArbitrary(p, x.data(), yp.data(), kBlock);
    }
    const double dp = relativeDifference(yv, yp), dl = relativeDifference(yv, yl), dx = relativeDifference(yx, yp);
    // The condition is negated so that a NaN ratio, such as 0 / 0 from two all-zero outputs,
    // counts as a failure.
    if (!(dp < 1e-4 && dl < 1e-4 && dx < 1e-4)) {
        std::fprintf(stderr, "%s: velkor differs from its peers (plain %.3g, liquid %.3g, double path %.3g)\n", what, dp,
                     dl, dx);
        std::exit(1);
    }
}

// --- the timed cases --------------------------------------------------------------------

void setUnits(benchmark::State& state, int sections) {
    state.counters["units"] = kBlock;
    state.counters["sections"] = sections;
}

// Times one filter object's run() over the same block again and again.
template <class Filter>
void runBlocks(benchmark::State& state, Filter& f, int sections) {
    const std::vector<float> x = signal(kBlock);
    std::vector<float> y(x.size());
    for (auto _ : state) {
        f.run(x.data(), y.data(), kBlock);
        benchmark::ClobberMemory();
    }
    setUnits(state, sections);
}

void runVelkor(benchmark::State& state, std::vector<float> c, bool biquad, int32_t iirType, int sections) {
    VelkorFilter f(c, biquad, iirType);
    runBlocks(state, f, sections);
}

void runLiquid(benchmark::State& state, std::vector<float> c, bool biquad, int sections) {
    LiquidFilter f(c, biquad);
    runBlocks(state, f, sections);
}

// The plain filters are structs without a run() method, so they cannot go through runBlocks. The
// branch sits outside the timed loops to keep it out of the measurement.
void runPlain(benchmark::State& state, std::vector<float> c, bool biquad, int sections) {
    const std::vector<float> x = signal(kBlock);
    std::vector<float> y(x.size());
    if (biquad) {
        PlainCascade f(c);
        for (auto _ : state) {
            plainCascade(f, x.data(), y.data(), kBlock);
            benchmark::ClobberMemory();
        }
    } else {
        PlainArbitrary f(c);
        for (auto _ : state) {
            plainArbitrary(f, x.data(), y.data(), kBlock);
            benchmark::ClobberMemory();
        }
    }
    setUnits(state, sections);
}

// A decaying impulse response: the delay line is cleared and an impulse of
// 1e-36 put in at the start of every block; with poles of radius 0.99 the
// response is subnormal after about 450 samples and stays there (rounding
// holds the smallest values) to the end of the block.
std::vector<float> impulseBlock() {
    std::vector<float> x(kBlock, 0.0f);
    // 1e-36 is about 85 times the smallest normal float, 1.18e-38, and 0.99^442 is about 1/85,
    // which is where the sample count above comes from.
    x[0] = 1e-36f;
    return x;
}

std::vector<float> slowCascade(int q) {
    std::vector<float> c;
    // 0.9801 is 0.99 squared and -1.98 is -2 * 0.99, so the poles have radius 0.99, at angles
    // 0.05, 0.15 and so on.
    for (int k = 0; k < q; ++k) c.insert(c.end(), {1.0f, 0.2f, 0.1f, 1.0f, -1.98f * std::cos(0.05f + 0.1f * k), 0.9801f});
    return c;
}

// Order 4 with two pole pairs of radius 0.99.
std::vector<float> slowArbitrary() {
    std::vector<std::complex<double>> poly = {1.0};
    auto multiply = [&](std::complex<double> root) {
        poly.push_back(0.0);
        for (size_t k = poly.size() - 1; k > 0; --k) poly[k] -= root * poly[k - 1];
    };
    // The angles match the first two sections of slowCascade. Each is used with both signs, so the
    // product has real coefficients, five to go with the five numerator terms.
    for (double th : {0.05, 0.15}) {
        multiply(std::polar(0.99, th));
        multiply(std::polar(0.99, -th));
    }
    std::vector<float> c = {1.0f, 0.2f, 0.1f, 0.05f, 0.02f};
    for (const auto& p : poly) c.push_back(static_cast<float>(p.real()));
    return c;
}

void runVelkorDecay(benchmark::State& state, std::vector<float> c, bool biquad, bool normalInput) {
    VelkorFilter f(c, biquad, IIR_TYPE_LIBRARY_COPY);
    std::vector<float> x = impulseBlock();
    if (normalInput) x = signal(kBlock);
    std::vector<float> y(x.size());
    size_t subnormals = 0;
    for (auto _ : state) {
        // Clearing is inside the timed loop for both kinds of input, so its cost falls equally on
        // the two cases. Without it the impulses would add to the tail of earlier blocks.
        f.clear();
        f.run(x.data(), y.data(), kBlock);
        benchmark::ClobberMemory();
    }
    // Counted after timing, on the last block's output only, to show whether the run really
    // reached the subnormal range.
    for (float v : y) subnormals += std::fpclassify(v) == FP_SUBNORMAL;
    setUnits(state, biquad ? static_cast<int>(c.size() / 6) : 1);
    state.counters["subnormal_outputs"] = static_cast<double>(subnormals);
}

void runPlainDecay(benchmark::State& state, std::vector<float> c, bool biquad) {
    const std::vector<float> x = impulseBlock();
    std::vector<float> y(x.size());
    if (biquad) {
        PlainCascade f(c);
        for (auto _ : state) {
            // The counterpart of clear() in runVelkorDecay, timed in the same way.
            std::fill(f.z.begin(), f.z.end(), 0.0f);
            plainCascade(f, x.data(), y.data(), kBlock);
            benchmark::ClobberMemory();
        }
    } else {
        PlainArbitrary f(c);
        for (auto _ : state) {
            std::fill(f.z.begin(), f.z.end(), 0.0f);
            plainArbitrary(f, x.data(), y.data(), kBlock);
            benchmark::ClobberMemory();
        }
    }
    setUnits(state, biquad ? static_cast<int>(c.size() / 6) : 1);
}

using velkor::bench::registerAt;

// Checks every filter shape of the main cases on each target first, and only then registers the
// timed cases. A mismatch ends the program before anything is timed.
void registerAll() {
    std::vector<std::pair<velkor::KernelWidth, std::string>> targets = {{velkor::KernelWidth::Sse2, "sse2"}};
    if (velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) targets.push_back({velkor::KernelWidth::Avx, "avx"});
    const int32_t lib = IIR_TYPE_LIBRARY_COPY, inPlace = IIR_TYPE_IN_PLACE;
    const bool bq = true, arb = false;
    for (const auto& [w, wn] : targets) {
        velkor::forceKernelWidth(w);
        // The temporary string behind c_str() lives until the end of the full expression, so the
        // pointer is valid throughout the check.
        for (int q : {1, 2, 4, 8}) checkAgainstPeers(("cascade " + std::to_string(q) + " sections, " + wn).c_str(),
                                                     cascadeCoeffs(q), true);
        for (int n : {2, 4, 8})
            checkAgainstPeers(("order " + std::to_string(n) + ", " + wn).c_str(), arbitraryCoeffs(n), false);
    }
    // The checks leave the last target forced, so the machine's best width is put back before
    // registration.
    velkor::forceKernelWidth(velkor::bestKernelWidth());
    for (int q : {1, 2, 4, 8}) {
        const std::vector<float> c = cascadeCoeffs(q);
        for (const auto& [w, wn] : targets) {
            const std::string base = "cascade/" + std::to_string(q) + "/" + wn + "/";
            registerAt(base + "velkor", w, runVelkor, c, bq, lib, q);
            registerAt(base + "liquid", w, runLiquid, c, bq, q);
            registerAt(base + "plain", w, runPlain, c, bq, q);
        }
        // A separate group with its own plain case, so the path without tables is set against the
        // plain loop under the same name prefix.
        for (const auto& [w, wn] : targets) {
            const std::string base = "cascade-double/" + std::to_string(q) + "/" + wn + "/";
            registerAt(base + "velkor", w, runVelkor, c, bq, inPlace, q);
            registerAt(base + "plain", w, runPlain, c, bq, q);
        }
    }
    for (int n : {2, 4, 8}) {
        const std::vector<float> c = arbitraryCoeffs(n);
        for (const auto& [w, wn] : targets) {
            const std::string base = "arbitrary/" + std::to_string(n) + "/" + wn + "/";
            // Arbitrary orders count as one section, which keeps them out of the per-section
            // table.
            registerAt(base + "velkor", w, runVelkor, c, arb, lib, 1);
            registerAt(base + "liquid", w, runLiquid, c, arb, 1);
            registerAt(base + "plain", w, runPlain, c, arb, 1);
        }
    }
    // The decaying block against the same filter on a full-scale input, and
    // against the plain loop on the same decaying block.
    const bool decaying = false, normal = true;
    for (int q : {1, 4}) {
        const std::vector<float> c = slowCascade(q);
        for (const auto& [w, wn] : targets) {
            const std::string base = "subnormal-decay/cascade " + std::to_string(q) + "/" + wn + "/";
            registerAt(base + "velkor", w, runVelkorDecay, c, bq, decaying);
            registerAt(base + "normal-input", w, runVelkorDecay, c, bq, normal);
            registerAt(base + "plain", w, runPlainDecay, c, bq);
        }
    }
    {
        const std::vector<float> c = slowArbitrary();
        for (const auto& [w, wn] : targets) {
            const std::string base = "subnormal-decay/order 4/" + wn + "/";
            registerAt(base + "velkor", w, runVelkorDecay, c, arb, decaying);
            registerAt(base + "normal-input", w, runVelkorDecay, c, arb, normal);
            registerAt(base + "plain", w, runPlainDecay, c, arb);
        }
    }
}

// The ratio table, and after it ns per section-sample of every run.
class IirReporter : public velkor::bench::RatioReporter {
  public:
    IirReporter() : RatioReporter("sample") {}
    // May be called many times, once per batch of results, so the rows are collected here and
    // printed in Finalize.
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Skips aggregates such as mean and median, which appear only with repetitions.
            if (r.run_type != Run::RT_Iteration) continue;
            auto s = r.counters.find("sections");
            // With one section the figure would equal the plain cost per sample, so such rows are
            // left out.
            if (s == r.counters.end() || s->second.value <= 1) continue;
            const double ns = velkor::bench::nanoseconds(r.GetAdjustedRealTime(), r.time_unit);
            // One iteration is one block, so 32768 ns over 8 sections gives 32768 / 4096 / 8 = 1
            // ns per section-sample.
            perSection_.push_back({r.benchmark_name(), ns / kBlock / s->second.value});
        }
    }
    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\n%-44s %18s\n", "case", "ns/section-sample");
        for (const auto& [what, ns] : perSection_) std::printf("%-44s %18.3f\n", what.c_str(), ns);
    }

  private:
    std::vector<std::pair<std::string, double>> perSection_;
};

}  // namespace

int main(int argc, char** argv) {
    // The agreement checks run here, before the command line is parsed, so a benchmark filter does
    // not skip them.
    registerAll();
    benchmark::Initialize(&argc, argv);
    IirReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
