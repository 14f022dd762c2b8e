// Complex-data IIR filtering: tovcsbIir on cascades of 1 to 8 biquads (blocks
// of 64, 1024 and 4096 samples) and on an order-6 filter, beside liquid-dsp's
// iirfilt_crcf (second-order sections and direct form) and a plain scalar loop
// over the interleaved samples, each velkor case at every target the machine
// has.  Every filter keeps its state from one block to the next, as a
// stream would.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <liquid/liquid.h>

#include "bench_support.h"
#include "velkor/velkor.h"

namespace {

constexpr int32_t kBlock = 1024;  // complex samples per call, unless a case says otherwise

// Section coefficients b0 b1 b2 a0 a1 a2 with a0 = 1, poles at radius 0.9.
std::vector<float> cascadeCoefficients(int sections) {
    std::vector<float> c;
    for (int k = 0; k < sections; ++k) {
        const double r = 0.9, th = 0.3 + 0.5 * k;
        const float sec[6] = {0.2f + 0.1f * k, 0.3f, 0.1f, 1.0f, static_cast<float>(-2 * r * std::cos(th)),
                              static_cast<float>(r * r)};
        c.insert(c.end(), sec, sec + 6);
    }
    return c;
}

// b0..b6, a0..a6 of the product of three sections (a0 = 1).
std::vector<float> order6Coefficients() {
    const std::vector<float> s = cascadeCoefficients(3);
    std::vector<double> b{1.0}, a{1.0};
    auto times = [](const std::vector<double>& p, const float* q) {
        std::vector<double> r(p.size() + 2, 0.0);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < 3; ++j) r[i + j] += p[i] * q[j];
        return r;
    };
    for (int k = 0; k < 3; ++k) {
        b = times(b, &s[6 * k]);
        a = times(a, &s[6 * k + 3]);
    }
    std::vector<float> c;
    for (double x : b) c.push_back(static_cast<float>(x));
    for (double x : a) c.push_back(static_cast<float>(x));
    return c;
}

std::vector<float> signal(size_t floats) { return velkor::bench::uniformFloats(floats, 1, -1.0f, 1.0f); }

// ---- the plain scalar peers, as an ordinary -O2 build compiles them ----------

// Direct form II per section; coefficients b0 b1 b2 a1 a2 per section (a0 = 1),
// state w1 re, w1 im, w2 re, w2 im per section.
__attribute__((noinline, optimize("O2"))) void plainCascade(const float* coef, int sections, float* state,
                                                            const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        float xr = in[2 * i], xi = in[2 * i + 1];
        for (int k = 0; k < sections; ++k) {
            const float* c = coef + 5 * k;
            float* s = state + 4 * k;
            const float wr = xr - c[3] * s[0] - c[4] * s[2];
            const float wi = xi - c[3] * s[1] - c[4] * s[3];
            xr = c[0] * wr + c[1] * s[0] + c[2] * s[2];
            xi = c[0] * wi + c[1] * s[1] + c[2] * s[3];
            s[2] = s[0];
            s[3] = s[1];
            s[0] = wr;
            s[1] = wi;
        }
        out[2 * i] = xr;
        out[2 * i + 1] = xi;
    }
}

// Transposed direct form II of order `order` (a0 = 1), complex state d[k].
__attribute__((noinline, optimize("O2"))) void plainDirect(const float* b, const float* a, int order, float* d,
                                                           const float* in, float* out, int n) {
    for (int i = 0; i < n; ++i) {
        const float xr = in[2 * i], xi = in[2 * i + 1];
        const float yr = b[0] * xr + d[0], yi = b[0] * xi + d[1];
        for (int k = 1; k < order; ++k) {
            d[2 * k - 2] = d[2 * k] + b[k] * xr - a[k] * yr;
            d[2 * k - 1] = d[2 * k + 1] + b[k] * xi - a[k] * yi;
        }
        d[2 * order - 2] = b[order] * xr - a[order] * yr;
        d[2 * order - 1] = b[order] * xi - a[order] * yi;
        out[2 * i] = yr;
        out[2 * i + 1] = yi;
    }
}

// ---- the three contestants behind one interface --------------------------------

// A cascade of 1 to 8 sections, or the order-6 filter.
struct Shape {
    int sections;  // 0: order 6
    bool order6() const { return sections == 0; }
};

struct Velkor {
    IirState s{};
    explicit Velkor(Shape shape) {
        if (shape.order6()) {
            const std::vector<float> c = order6Coefficients();
            tovcsIirInit(0, c.data(), 6, &s);
        } else {
            const int q = shape.sections;
            const std::vector<float> c = cascadeCoefficients(q);
            tovcsIirInitBq(0, c.data(), q, &s);
        }
    }
    ~Velkor() { tovIirFree(&s); }
    void run(const float* in, float* out, int n) { tovcsbIir(&s, in, out, n); }
};

struct Liquid {
    iirfilt_crcf q;
    explicit Liquid(Shape shape) {
        if (shape.order6()) {
            std::vector<float> c = order6Coefficients();
            q = iirfilt_crcf_create(c.data(), 7, c.data() + 7, 7);
        } else {
            const int k = shape.sections;
            const std::vector<float> c = cascadeCoefficients(k);
            std::vector<float> b, a;
            for (int i = 0; i < k; ++i) {
                b.insert(b.end(), c.begin() + 6 * i, c.begin() + 6 * i + 3);
                a.insert(a.end(), c.begin() + 6 * i + 3, c.begin() + 6 * i + 6);
            }
            q = iirfilt_crcf_create_sos(b.data(), a.data(), k);
        }
    }
    ~Liquid() { iirfilt_crcf_destroy(q); }
    void run(const float* in, float* out, int n) {
        iirfilt_crcf_execute_block(q, reinterpret_cast<liquid_float_complex*>(const_cast<float*>(in)),
                                   static_cast<unsigned>(n), reinterpret_cast<liquid_float_complex*>(out));
    }
};

struct Plain {
    Shape shape;
    std::vector<float> coef, b, a, state;
    int sections = 0, order = 0;
    explicit Plain(Shape sh) : shape(sh) {
        if (sh.order6()) {
            const std::vector<float> c = order6Coefficients();
            b.assign(c.begin(), c.begin() + 7);
            a.assign(c.begin() + 7, c.end());
            order = 6;
            state.assign(12, 0.0f);
        } else {
            sections = sh.sections;
            const std::vector<float> c = cascadeCoefficients(sections);
            for (int k = 0; k < sections; ++k)
                for (int j : {0, 1, 2, 4, 5}) coef.push_back(c[6 * k + j]);
            state.assign(4 * static_cast<size_t>(sections), 0.0f);
        }
    }
    void run(const float* in, float* out, int n) {
        if (shape.order6()) plainDirect(b.data(), a.data(), order, state.data(), in, out, n);
        else plainCascade(coef.data(), sections, state.data(), in, out, n);
    }
};

// A fast wrong answer is no win: all three must agree from rest first.
void checkOnce(Shape shape, const char* name) {
    const std::vector<float> in = signal(2 * kBlock);
    std::vector<float> v(in.size()), l(in.size()), p(in.size());
    Velkor(shape).run(in.data(), v.data(), kBlock);
    Liquid(shape).run(in.data(), l.data(), kBlock);
    Plain(shape).run(in.data(), p.data(), kBlock);
    double peak = 1.0, errL = 0.0, errP = 0.0;
    for (size_t i = 0; i < in.size(); ++i) {
        peak = std::fmax(peak, std::fabs(p[i]));
        errL = std::fmax(errL, std::fabs(double(v[i]) - l[i]));
        errP = std::fmax(errP, std::fabs(double(v[i]) - p[i]));
    }
    if (errL > 1e-4 * peak || errP > 1e-4 * peak) {
        std::fprintf(stderr, "%s: tovcsbIir differs from its peers (liquid %g, plain %g, peak %g)\n", name, errL,
                     errP, peak);
        std::exit(1);
    }
}

template <class Filter>
void runBench(benchmark::State& state, Shape shape, int32_t block) {
    Filter f(shape);
    const std::vector<float> in = signal(2 * static_cast<size_t>(block));
    std::vector<float> out(in.size());
    for (auto _ : state) {
        f.run(in.data(), out.data(), block);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["units"] = block;
}

void registerAll() {
    using velkor::KernelWidth;
    std::vector<std::pair<KernelWidth, std::string>> targets = {{KernelWidth::Sse2, "sse2"}};
    if (velkor::kernelWidthSupported(KernelWidth::Avx)) targets.push_back({KernelWidth::Avx, "avx"});
    struct Case {
        std::string name;
        Shape shape;
        int32_t block;
    };
    std::vector<Case> cases;
    for (int32_t block : {64, 1024, 4096})
        for (int q = 1; q <= 8; ++q) cases.push_back({"complex_cascade_" + std::to_string(q), Shape{q}, block});
    cases.push_back({"complex_order_6", Shape{0}, kBlock});
    for (const Case& c : cases) {
        for (const auto& [w, tag] : targets) {
            velkor::forceKernelWidth(w);
            checkOnce(c.shape, c.name.c_str());
        }
        velkor::forceKernelWidth(velkor::bestKernelWidth());
        for (const auto& [w, tag] : targets) {
            const std::string base = c.name + "/" + std::to_string(c.block) + "/" + tag + "/";
            velkor::bench::registerAt(base + "velkor", w, runBench<Velkor>, c.shape, c.block);
            velkor::bench::registerAt(base + "liquid", w, runBench<Liquid>, c.shape, c.block);
            velkor::bench::registerAt(base + "plain", w, runBench<Plain>, c.shape, c.block);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    return velkor::bench::runWithRatioTable(argc, argv, "sample");
}
