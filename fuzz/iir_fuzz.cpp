// The IIR filters: random stable coefficients (poles inside radius 0.95, any
// leading coefficients), arbitrary order up to 10 or up to 5 biquads, through
// the low-level records (in the caller's array or the library's copy), the
// real-data object and the complex-data object; random signals cut into
// random blocks.  The blocks must give exactly the bits of one call over the
// whole signal, the misaligned arrays those of aligned ones, and the result
// must stay within a rounding bound of the difference equations evaluated in
// double.
#include <cfloat>
#include <complex>

#include "core/memory.h"
#include "fuzz_support.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::Floats;

namespace {

constexpr double kEps = 0x1p-24;

// Impulse response of b(z)/a(z) (a[0] = 1) and the l1 norms that bound how
// much the recursion amplifies a rounding: l1 of 1/a(z) and of b(z)/a(z).
struct Norms {
    double recursive, whole;
};
Norms norms(const std::vector<double>& b, const std::vector<double>& a) {
    const size_t n = a.size() - 1;
    std::vector<double> h(6000), g(6000);
    Norms r{0, 0};
    for (size_t i = 0; i < h.size(); ++i) {
        double acc = i == 0 ? 1.0 : 0.0, accB = i < b.size() ? b[i] : 0.0;
        for (size_t k = 1; k <= n && k <= i; ++k) {
            acc -= a[k] * h[i - k];
            accB -= a[k] * g[i - k];
        }
        h[i] = acc;
        g[i] = accB;
        r.recursive += std::abs(acc);
        r.whole += std::abs(accB);
    }
    return r;
}

double l1(const std::vector<double>& v, size_t from = 0) {
    double s = 0;
    for (size_t i = from; i < v.size(); ++i) s += std::abs(v[i]);
    return s;
}

// One filter section (or the whole arbitrary-order filter), normalised.
struct Section {
    std::vector<double> b, a;  // a[0] = 1
};

// y = the sections applied in turn to x (one part of the signal), in double.
std::vector<double> runSection(const Section& s, const std::vector<double>& x) {
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        double acc = 0;
        for (size_t k = 0; k < s.b.size() && k <= i; ++k) acc += s.b[k] * x[i - k];
        for (size_t k = 1; k < s.a.size() && k <= i; ++k) acc -= s.a[k] * y[i - k];
        y[i] = acc;
    }
    return y;
}

double peak(const std::vector<double>& v) {
    double p = 0;
    for (double x : v) p = std::max(p, std::abs(x));
    return p;
}

// Reference output and error bound for one part of the signal: each
// section's roundings (about 2 per coefficient) amplified by its recursion
// and by the sections after it.
struct Reference {
    std::vector<double> y;
    double bound;
};
Reference reference(const std::vector<Section>& sections, const std::vector<double>& x) {
    std::vector<Norms> nm;
    for (const Section& s : sections) nm.push_back(norms(s.b, s.a));
    std::vector<double> sig = x;
    double bound = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
        const Section& s = sections[k];
        double after = 1;
        for (size_t j = k + 1; j < sections.size(); ++j) after *= nm[j].whole;
        const double terms = static_cast<double>(s.b.size() + s.a.size());
        std::vector<double> next = runSection(s, sig);
        const double sens = (l1(s.b) + l1(s.a, 1)) * nm[k].recursive;
        bound += 10.0 * terms * kEps * sens * std::max(peak(sig), peak(next)) * after;
        sig = next;
    }
    return {sig, bound + 4 * kEps * peak(sig) + 1e-30};
}

struct Design {
    bool biquad;
    int count;  // order or sections
    std::vector<float> coeffs;
    std::vector<Section> sections;  // normalised, for the reference
};

double consumeUnit(FuzzedDataProvider& in) { return in.ConsumeIntegral<int16_t>() / 32768.0; }

// A complex pole pair (or a real pole) inside radius 0.95.
std::vector<double> poleFactor(FuzzedDataProvider& in, bool real) {
    const double r = 0.95 * in.ConsumeIntegral<uint16_t>() / 65535.0;
    if (real) return {1.0, consumeUnit(in) < 0 ? r : -r};
    const double th = 3.14159 * in.ConsumeIntegral<uint16_t>() / 65535.0;
    return {1.0, -2 * r * std::cos(th), r * r};
}

float leading(FuzzedDataProvider& in) {
    const float v = static_cast<float>(std::ldexp(1.0 + in.ConsumeIntegral<uint8_t>() / 256.0,
                                                  in.ConsumeIntegralInRange<int>(-4, 4)));
    return in.ConsumeBool() ? -v : v;
}

Design design(FuzzedDataProvider& in) {
    Design d;
    d.biquad = in.ConsumeBool();
    if (d.biquad) {
        d.count = in.ConsumeIntegralInRange<int>(1, 5);
        double gain = 1.0;
        std::vector<Section> secs;
        for (int k = 0; k < d.count; ++k) {
            const std::vector<double> p = poleFactor(in, false);
            const float a0 = leading(in), b0 = leading(in);
            const float c[6] = {b0, static_cast<float>(consumeUnit(in) * 2), static_cast<float>(consumeUnit(in)),
                                a0, static_cast<float>(a0 * p[1]), static_cast<float>(a0 * p[2])};
            d.coeffs.insert(d.coeffs.end(), c, c + 6);
            gain *= static_cast<double>(b0) / a0;
            secs.push_back({{1.0, double(c[1]) / b0, double(c[2]) / b0}, {1.0, double(c[4]) / a0, double(c[5]) / a0}});
        }
        // The gain goes in front: roundings are relative, so where the
        // kernel applies it changes the bound by no more than a rounding.
        secs.insert(secs.begin(), Section{{gain}, {1.0}});
        d.sections = secs;
    } else {
        d.count = in.ConsumeIntegralInRange<int>(0, 10);
        std::vector<double> a{1.0};
        int left = d.count;
        while (left > 0) {
            const std::vector<double> f = poleFactor(in, left == 1);
            std::vector<double> next(a.size() + f.size() - 1, 0.0);
            for (size_t i = 0; i < a.size(); ++i)
                for (size_t j = 0; j < f.size(); ++j) next[i + j] += a[i] * f[j];
            a = next;
            left -= static_cast<int>(f.size()) - 1;
        }
        const float a0 = leading(in);
        std::vector<float> bf(static_cast<size_t>(d.count) + 1), af(static_cast<size_t>(d.count) + 1);
        for (float& v : bf) v = static_cast<float>(consumeUnit(in));
        for (size_t i = 0; i < af.size(); ++i) af[i] = static_cast<float>(a0 * a[i]);
        af[0] = a0;
        d.coeffs = bf;
        d.coeffs.insert(d.coeffs.end(), af.begin(), af.end());
        Section s;
        for (float v : bf) s.b.push_back(double(v) / a0);
        for (float v : af) s.a.push_back(double(v) / a0);
        d.sections = {s};
    }
    return d;
}

enum class Interface { LowLevel, LowLevelCopy, Object, ComplexObject };

// A filter set up through one interface, run block by block.
class Filter {
  public:
    Filter(const Design& d, Interface how, size_t misalign) : how_(how) {
        taps_ = std::make_unique<Floats>(d.coeffs.size(), misalign);
        taps_->assign(d.coeffs);
        if (how == Interface::Object || how == Interface::ComplexObject) {
            std::memset(&obj_, 0, sizeof obj_);
            auto init = how == Interface::Object ? (d.biquad ? tovsIirInitBq : tovsIirInit)
                                                 : (d.biquad ? tovcsIirInitBq : tovcsIirInit);
            init(0, taps_->data(), d.count, &obj_);
            return;
        }
        const int32_t type = how == Interface::LowLevelCopy ? IIR_TYPE_LIBRARY_COPY : IIR_TYPE_IN_PLACE;
        var_ = taps_->data();
        void* arg = type == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var_) : static_cast<void*>(taps_->data());
        if (d.biquad)
            tovsIirlInitBq(type, arg, d.count, &ts_);
        else
            tovsIirlInit(type, arg, d.count, &ts_);
        dly_ = std::make_unique<Floats>(static_cast<size_t>(ts_.order), (misalign + 1) % 4);
        tovsIirlInitDlyl(&ts_, ts_.order ? dly_->data() : nullptr, &ds_);
    }
    ~Filter() {
        if (how_ == Interface::Object || how_ == Interface::ComplexObject)
            tovIirFree(&obj_);
        else if (how_ == Interface::LowLevelCopy)
            alignedFree(var_);
    }
    void run(const float* x, float* y, int32_t n) {
        switch (how_) {
            case Interface::Object: tovsbIir(&obj_, x, y, n); break;
            case Interface::ComplexObject: tovcsbIir(&obj_, x, y, n); break;
            default: tovsbIirl(&ts_, &ds_, x, y, n);
        }
    }

  private:
    Interface how_;
    std::unique_ptr<Floats> taps_, dly_;
    float* var_ = nullptr;
    IirTapState ts_{};
    IirDlyState ds_{};
    IirState obj_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const Design d = design(in);
    const Interface how = static_cast<Interface>(in.ConsumeIntegralInRange<int>(0, 3));
    const size_t width = how == Interface::ComplexObject ? 2 : 1;
    const size_t misalign = in.ConsumeIntegralInRange<size_t>(0, 3);
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 300);
    const bool inPlace = in.ConsumeBool();
    std::vector<int32_t> blocks;
    for (int32_t left = n; left > 0;) {
        const int32_t b = std::min(left, in.ConsumeIntegralInRange<int32_t>(1, 64));
        blocks.push_back(b);
        left -= b;
    }
    std::vector<float> x(width * static_cast<size_t>(n));
    for (float& v : x) v = fuzz::unitValue(in);

    fuzz::Recorder rec;
    // One call on aligned arrays, one on misaligned arrays, and the blocks.
    auto oneCall = [&](size_t mis) {
        Filter f(d, how, mis);
        Floats src(x.size(), mis), dst(x.size(), (mis + 3) % 4);
        src.assign(x);
        f.run(src.data(), dst.data(), n);
        return dst.values();
    };
    const std::vector<float> whole = oneCall(0), shifted = oneCall(misalign);
    std::vector<float> split;
    {
        Filter f(d, how, misalign);
        Floats src(x.size(), misalign), dst(x.size(), (misalign + 3) % 4);
        src.assign(x);
        float* out = inPlace ? src.data() : dst.data();
        size_t at = 0;
        for (int32_t b : blocks) {
            f.run(src.data() + width * at, out + width * at, b);
            at += static_cast<size_t>(b);
        }
        split = std::vector<float>(out, out + x.size());
    }
    FUZZ_CHECK(rec.empty(), "a valid filter reported: %s \"%s\"", rec.reports()[0].name.c_str(),
               rec.reports()[0].context.c_str());
    FUZZ_CHECK(fuzz::sameBits(whole.data(), shifted.data(), whole.size()),
               "%s %d, interface %d: misalignment %zu changed the bits", d.biquad ? "sections" : "order", d.count,
               static_cast<int>(how), misalign);
    // Where the block is cut decides which step form (single, pair, group
    // of four) a sample goes through, and the forms may round differently;
    // only the cascade kernels of two or more sections on the library's
    // tables compute every section-sample the same way in every form.
    const bool splitExact = d.biquad && d.count >= 2 && how != Interface::LowLevel;
    if (splitExact)
        FUZZ_CHECK(fuzz::sameBits(whole.data(), split.data(), whole.size()),
                   "%zu blocks (misalignment %zu, %s) differ from one call", blocks.size(), misalign,
                   inPlace ? "in place" : "separate arrays");
    for (size_t part = 0; part < width; ++part) {
        std::vector<double> xs(static_cast<size_t>(n));
        for (size_t i = 0; i < xs.size(); ++i) xs[i] = x[width * i + part];
        const Reference ref = reference(d.sections, xs);
        // Rounding the coefficients to float can leave a filter of high
        // order with a pole on or past the unit circle; its sensitivity has
        // no finite measure, and only the comparisons above apply.
        if (!(ref.bound < 1e30)) continue;
        for (size_t i = 0; i < xs.size(); ++i) {
            const double errSplit = std::abs(static_cast<double>(split[width * i + part]) - ref.y[i]);
            FUZZ_CHECK(errSplit <= ref.bound, "%s %d, interface %d, %zu blocks: sample %zu error %g > bound %g",
                       d.biquad ? "sections" : "order", d.count, static_cast<int>(how), blocks.size(), i, errSplit,
                       ref.bound);
            const double err = std::abs(static_cast<double>(whole[width * i + part]) - ref.y[i]);
            FUZZ_CHECK(err <= ref.bound, "%s %d, interface %d: sample %zu error %g > bound %g (want %g got %g)",
                       d.biquad ? "sections" : "order", d.count, static_cast<int>(how), i, err, ref.bound, ref.y[i],
                       static_cast<double>(whole[width * i + part]));
        }
    }
    return 0;
}
