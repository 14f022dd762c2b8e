// tovsbFirl against liquid-dsp's FIR objects and a plain scalar loop:
// single-rate filtering with 16, 64 and 256 taps on 4096-sample blocks,
// decimation by 4 and interpolation by 4 with 64 taps, and a multi-rate
// record at rates 1 / 1 with 256 taps (the polyphase kernel's longest
// branches on contiguous inputs, beside liquid's single-rate filter).
// velkor runs on each target the machine has (cases ".../sse2" and
// ".../avx"; the peers run in each case).  Where VOLK is installed
// (libvolk2-dev), single-rate filtering with 64 and 256 taps is also timed
// against a direct-form FIR of volk_32f_x2_dot_prod_32f, one dot product per
// output over buffers aligned to volk_get_alignment() ("volk").  Every velkor result is checked
// against the peers once, on each target, before anything is timed.
#include <benchmark/benchmark.h>
#include <liquid/liquid.h>
#if defined(VELKOR_BENCH_HAVE_VOLK)
#include <volk/volk.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/dispatch.h"
#include "velkor/velkor.h"

namespace {

// Must stay a multiple of kRate: the rate-changing cases use kBlock / kRate = 1024 samples on
// their slower side.
constexpr int32_t kBlock = 4096;

// The same seed, count and scale give the same vector, which is how contenders of one case share
// their taps and input. A longer vector from the same seed and scale begins with the shorter one,
// so the checks' first block matches the timed input.
std::vector<float> randomVector(size_t n, uint32_t seed, float scale) { return velkor::bench::uniformFloats(n, seed, -scale, scale); }

// The plain peer: history and block laid out in one work buffer, one
// accumulator per output, compiled as an ordinary -O2 loop would be.
struct PlainFir {
    // The work buffer holds n - 1 history samples followed by one block, so 16 taps need 15 + 4096
    // = 4111 floats. The history starts at zero, and h must hold at least one tap.
    std::vector<float> taps, work;
    int32_t n;
    PlainFir(const std::vector<float>& h, int32_t block) : taps(h), work(h.size() - 1 + block, 0.0f), n(int32_t(h.size())) {}
};

// Computes y[i] as the sum of h[k] * x[i - k], with samples before the block taken from the
// history. The count c must not exceed the block size the PlainFir was built with.
__attribute__((noinline, optimize("O2"))) void plainFilter(PlainFir& f, const float* x, float* y, int32_t c) {
    const int32_t n = f.n;
    float* w = f.work.data();
    const float* h = f.taps.data();
    std::memcpy(w + n - 1, x, sizeof(float) * c);
    for (int32_t i = 0; i < c; ++i) {
        float acc = 0.0f;
        // The newest sample for output i sits at w[i + n - 1]. With 16 taps, output 0 pairs h[0]
        // with w[15], which is x[0], and h[15] with w[0], the oldest history sample.
        for (int32_t k = 0; k < n; ++k) acc += h[k] * w[i + n - 1 - k];
        y[i] = acc;
    }
    // Keeps the last n - 1 samples as history for the next call: with n = 16 and c = 4096,
    // w[4096..4110] moves to w[0..14]. It has to be memmove, since the ranges overlap when c is
    // less than n - 1.
    std::memmove(w, w + c, sizeof(float) * (n - 1));
}

#if defined(VELKOR_BENCH_HAVE_VOLK)
// The VOLK peer: the plain peer's layout with the taps reversed, so that
// output i is one dot product of the work buffer from i with them; VOLK
// picks its kernel for the machine at run time (and its aligned form where
// both pointers are aligned).  Buffers from volk_malloc at its alignment.
struct VolkFir {
    float* taps;
    float* work;
    int32_t n;
    VolkFir(const std::vector<float>& h, int32_t block) : n(int32_t(h.size())) {
        const size_t align = volk_get_alignment();
        taps = static_cast<float*>(volk_malloc(sizeof(float) * h.size(), align));
        work = static_cast<float*>(volk_malloc(sizeof(float) * (h.size() - 1 + block), align));
        // A dot product walks both arrays forwards, while convolution needs the taps backwards
        // against time. After the reversal taps[0] is h[n - 1], which meets the oldest sample
        // work[i], and taps[n - 1] is h[0], which meets the newest.
        for (int32_t k = 0; k < n; ++k) taps[k] = h[size_t(n - 1 - k)];
        std::memset(work, 0, sizeof(float) * (h.size() - 1 + block));
    }
    ~VolkFir() {
        volk_free(taps);
        volk_free(work);
    }
    // The object owns two raw buffers that its destructor frees; a copy would free them a second
    // time.
    VolkFir(const VolkFir&) = delete;
    VolkFir& operator=(const VolkFir&) = delete;
    // Same steps as plainFilter: append the block after the history, compute c outputs, then shift
    // the last n - 1 samples to the front. Here too c is limited by the block size given to the
    // constructor.
    void run(const float* x, float* y, int32_t c) {
        std::memcpy(work + n - 1, x, sizeof(float) * c);
        for (int32_t i = 0; i < c; ++i) volk_32f_x2_dot_prod_32f(y + i, work + i, taps, unsigned(n));
        std::memmove(work, work + c, sizeof(float) * (n - 1));
    }
};
#endif

// A velkor record pair with a zeroed history.
struct VelkorFir {
    // The object keeps its own copy of the taps beside the delay line, so the storage handed to
    // the records lasts as long as they do.
    std::vector<float> taps, dly;
    FirTapState ts;
    FirDlyState ds;
    VelkorFir(const std::vector<float>& h, int32_t up, int32_t down, bool multiRate = false)
        : taps(h), dly(h.size() + 1) {
        tovsFirlInit(taps.data(), int32_t(taps.size()), &ts);
        // The rates go in after tovsFirlInit has filled the record and before the delay line is
        // set up from it, so the delay calls see the final factors. The multiRate flag selects the
        // multi-rate form even at 1 / 1, where the factors alone would leave the record
        // single-rate.
        if (multiRate || up != 1 || down != 1) {
            ts.multiRate = 1;
            ts.upFactor = up;
            ts.downFactor = down;
        }
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        tovsFirlSetDlyl(&ts, nullptr, &ds);
    }
    // One iteration consumes downFactor inputs and produces upFactor outputs. Thus 1024 iterations
    // turn 4096 inputs into 1024 outputs when decimating by 4, and 1024 inputs into 4096 outputs
    // when interpolating by 4.
    void run(const float* x, float* y, int32_t numIters) { tovsbFirl(&ts, &ds, x, y, numIters); }
};

// Compares the first count outputs, which both vectors must hold, and exits with status 1 on a
// mismatch. The differences are taken in double so that the subtraction adds no single-precision
// rounding of its own.
void compareOrDie(const char* what, const std::vector<float>& ours, const std::vector<float>& peer, size_t count) {
    double maxAbs = 0.0, maxDiff = 0.0;
    for (size_t i = 0; i < count; ++i) {
        maxAbs = std::fmax(maxAbs, std::fabs(peer[i]));
        maxDiff = std::fmax(maxDiff, std::fabs(double(ours[i]) - peer[i]));
    }
    // The tolerance is relative to the peer's largest output, not to each sample: a peak of 0.5
    // allows a difference of 5e-6 anywhere. An all-zero peer output is refused, since agreeing
    // with it would prove nothing.
    if (!(maxDiff <= 1e-5 * maxAbs) || maxAbs == 0.0) {
        std::fprintf(stderr, "%s: velkor differs from the peer (max diff %g, max |y| %g)\n", what, maxDiff, maxAbs);
        std::exit(1);
    }
}

// The outputs of one iteration and the taps that contribute to each of them; the reporters use
// both as divisors, so neither may be zero.
void setCounters(benchmark::State& state, double outputs, double taps) {
    state.counters["units"] = outputs;
    state.counters["taps"] = taps;
}

// ---- single-rate ------------------------------------------------------------

void singleVelkor(benchmark::State& state, int32_t n) {
    // Seeds 1 and 2 are shared by the single-rate contenders and their checks. Taps within 1 / n
    // of zero keep the sum of their magnitudes at about 1 or less, so outputs stay near the
    // input's range at each length.
    const auto h = randomVector(size_t(n), 1, 1.0f / n), x = randomVector(kBlock, 2, 1.0f);
    std::vector<float> y(kBlock);
    VelkorFir f(h, 1, 1);
    for (auto _ : state) {
        f.run(x.data(), y.data(), kBlock);
        // Makes the output pointer escape, and the clobber after it then forces the stores to
        // count as used, so the compiler cannot drop the filtering.
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock, n);
}

void singleLiquid(benchmark::State& state, int32_t n) {
    auto h = randomVector(size_t(n), 1, 1.0f / n), x = randomVector(kBlock, 2, 1.0f);
    std::vector<float> y(kBlock);
    // Creating and destroying the filter outside the loop keeps its setup out of the timing. Its
    // history carries over between iterations, as in the other contenders.
    firfilt_rrrf q = firfilt_rrrf_create(h.data(), unsigned(n));
    for (auto _ : state) {
        firfilt_rrrf_execute_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    firfilt_rrrf_destroy(q);
    setCounters(state, kBlock, n);
}

void singlePlain(benchmark::State& state, int32_t n) {
    const auto h = randomVector(size_t(n), 1, 1.0f / n), x = randomVector(kBlock, 2, 1.0f);
    std::vector<float> y(kBlock);
    PlainFir f(h, kBlock);
    for (auto _ : state) {
        plainFilter(f, x.data(), y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock, n);
}

#if defined(VELKOR_BENCH_HAVE_VOLK)
void singleVolk(benchmark::State& state, int32_t n) {
    const auto h = randomVector(size_t(n), 1, 1.0f / n), x = randomVector(kBlock, 2, 1.0f);
    // The output comes from VOLK's allocator like the filter's own buffers, and so must be
    // released with volk_free.
    float* y = static_cast<float*>(volk_malloc(sizeof(float) * kBlock, volk_get_alignment()));
    VolkFir f(h, kBlock);
    for (auto _ : state) {
        f.run(x.data(), y, kBlock);
        benchmark::DoNotOptimize(y);
        benchmark::ClobberMemory();
    }
    volk_free(y);
    setCounters(state, kBlock, n);
}

// The VOLK FIR against velkor over two blocks (the second from carried-over
// history), within the tolerance of the other peers.
void checkVolk(int32_t n) {
    auto h = randomVector(size_t(n), 1, 1.0f / n);
    const auto x = randomVector(2 * kBlock, 2, 1.0f);
    std::vector<float> yv(2 * kBlock), yk(2 * kBlock);
    VelkorFir v(h, 1, 1);
    VolkFir k(h, kBlock);
    // VolkFir has room for one block, so the 8192 samples go through in two calls.
    for (int b = 0; b < 2; ++b) {
        v.run(x.data() + b * kBlock, yv.data() + b * kBlock, kBlock);
        k.run(x.data() + b * kBlock, yk.data() + b * kBlock, kBlock);
    }
    compareOrDie(("VOLK single-rate " + std::to_string(n) + " taps").c_str(), yv, yk, yv.size());
}
#endif

void checkSingle(int32_t n) {
    // Not const, because liquid's create function takes a pointer to non-const taps.
    auto h = randomVector(size_t(n), 1, 1.0f / n);
    const auto x = randomVector(2 * kBlock, 2, 1.0f);
    std::vector<float> yv(2 * kBlock), yl(2 * kBlock), yp(2 * kBlock);
    VelkorFir v(h, 1, 1);
    PlainFir p(h, kBlock);
    firfilt_rrrf q = firfilt_rrrf_create(h.data(), unsigned(n));
    // Two blocks, so that the second one starts from carried-over history.
    for (int b = 0; b < 2; ++b) {
        v.run(x.data() + b * kBlock, yv.data() + b * kBlock, kBlock);
        plainFilter(p, x.data() + b * kBlock, yp.data() + b * kBlock, kBlock);
        // The cast only satisfies the library's non-const parameter; the input is shared with the
        // other two filters, which get the same samples.
        firfilt_rrrf_execute_block(q, const_cast<float*>(x.data()) + b * kBlock, kBlock, yl.data() + b * kBlock);
    }
    firfilt_rrrf_destroy(q);
    std::string what = "single-rate " + std::to_string(n) + " taps";
    compareOrDie(what.c_str(), yv, yl, yv.size());
    compareOrDie(what.c_str(), yv, yp, yv.size());
}

// ---- decimation and interpolation by 4, 64 taps ------------------------------

constexpr int32_t kRate = 4;
// A multiple of kRate, so interpolation splits the taps into four equal branches of 16.
constexpr int32_t kRateTaps = 64;

void decimVelkor(benchmark::State& state) {
    const auto h = randomVector(kRateTaps, 3, 1.0f / kRateTaps), x = randomVector(kBlock, 4, 1.0f);
    std::vector<float> y(kBlock / kRate);
    VelkorFir f(h, 1, kRate);
    for (auto _ : state) {
        // The count is of outputs: 1024 of them use up the whole input block of 4096 samples.
        f.run(x.data(), y.data(), kBlock / kRate);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // Decimation skips outputs but not taps, so each of the 1024 outputs still costs all 64.
    setCounters(state, kBlock / kRate, kRateTaps);
}

void decimLiquid(benchmark::State& state) {
    auto h = randomVector(kRateTaps, 3, 1.0f / kRateTaps), x = randomVector(kBlock, 4, 1.0f);
    std::vector<float> y(kBlock / kRate);
    firdecim_rrrf q = firdecim_rrrf_create(kRate, h.data(), kRateTaps);
    for (auto _ : state) {
        // The block length is given in outputs here; liquid reads kRate inputs for each.
        firdecim_rrrf_execute_block(q, x.data(), kBlock / kRate, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    firdecim_rrrf_destroy(q);
    setCounters(state, kBlock / kRate, kRateTaps);
}

void interpVelkor(benchmark::State& state) {
    // These taps are not scaled down by their number, unlike in the other cases. The check still
    // holds because its tolerance follows the output's peak.
    const auto h = randomVector(kRateTaps, 5, 1.0f), x = randomVector(kBlock / kRate, 6, 1.0f);
    std::vector<float> y(kBlock);
    VelkorFir f(h, kRate, 1);
    for (auto _ : state) {
        f.run(x.data(), y.data(), kBlock / kRate);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    // Each output is one branch of kRateTaps / kRate taps.
    setCounters(state, kBlock, kRateTaps / kRate);
}

void interpLiquid(benchmark::State& state) {
    auto h = randomVector(kRateTaps, 5, 1.0f), x = randomVector(kBlock / kRate, 6, 1.0f);
    std::vector<float> y(kBlock);
    firinterp_rrrf q = firinterp_rrrf_create(kRate, h.data(), kRateTaps);
    for (auto _ : state) {
        // The length counts inputs here, and each one yields kRate outputs, filling the 4096
        // floats of y.
        firinterp_rrrf_execute_block(q, x.data(), kBlock / kRate, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    firinterp_rrrf_destroy(q);
    setCounters(state, kBlock, kRateTaps / kRate);
}

// A multi-rate record with U = D = 1: every output is the full convolution
// summed in double.
constexpr int32_t kUnitRateTaps = 256;

void unitRateVelkor(benchmark::State& state) {
    const auto h = randomVector(kUnitRateTaps, 7, 1.0f / kUnitRateTaps), x = randomVector(kBlock, 8, 1.0f);
    std::vector<float> y(kBlock);
    // The final argument forces the multi-rate record; without it, factors of 1 / 1 would time the
    // single-rate path again.
    VelkorFir f(h, 1, 1, true);
    for (auto _ : state) {
        f.run(x.data(), y.data(), kBlock);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock, kUnitRateTaps);
}

void unitRateLiquid(benchmark::State& state) {
    auto h = randomVector(kUnitRateTaps, 7, 1.0f / kUnitRateTaps), x = randomVector(kBlock, 8, 1.0f);
    std::vector<float> y(kBlock);
    // The peer is the ordinary single-rate filter, which computes the same outputs as a multi-rate
    // one at 1 / 1.
    firfilt_rrrf q = firfilt_rrrf_create(h.data(), unsigned(kUnitRateTaps));
    for (auto _ : state) {
        firfilt_rrrf_execute_block(q, x.data(), kBlock, y.data());
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
    firfilt_rrrf_destroy(q);
    setCounters(state, kBlock, kUnitRateTaps);
}

// Runs each rate case over two blocks with the seeds of its timed counterpart, so the second block
// depends on correctly carried history. The caller forces the kernel width beforehand.
void checkRates() {
    {
        auto h = randomVector(kRateTaps, 3, 1.0f / kRateTaps);
        auto x = randomVector(2 * kBlock, 4, 1.0f);
        const int32_t outs = kBlock / kRate;
        std::vector<float> yv(2 * outs), yl(2 * outs);
        VelkorFir v(h, 1, kRate);
        firdecim_rrrf q = firdecim_rrrf_create(kRate, h.data(), kRateTaps);
        for (int b = 0; b < 2; ++b) {
            // Input and output advance by different steps: block 1 reads from sample 4096 but
            // writes from output 1024.
            v.run(x.data() + b * kBlock, yv.data() + b * outs, outs);
            firdecim_rrrf_execute_block(q, x.data() + b * kBlock, outs, yl.data() + b * outs);
        }
        firdecim_rrrf_destroy(q);
        compareOrDie("decimation by 4", yv, yl, yv.size());
    }
    {
        auto h = randomVector(kRateTaps, 5, 1.0f);
        auto x = randomVector(2 * kBlock / kRate, 6, 1.0f);
        const int32_t ins = kBlock / kRate;
        std::vector<float> yv(2 * kBlock), yl(2 * kBlock);
        VelkorFir v(h, kRate, 1);
        firinterp_rrrf q = firinterp_rrrf_create(kRate, h.data(), kRateTaps);
        for (int b = 0; b < 2; ++b) {
            // The reverse of decimation: block 1 reads from sample 1024 and writes from output
            // 4096.
            v.run(x.data() + b * ins, yv.data() + b * kBlock, ins);
            firinterp_rrrf_execute_block(q, x.data() + b * ins, ins, yl.data() + b * kBlock);
        }
        firinterp_rrrf_destroy(q);
        compareOrDie("interpolation by 4", yv, yl, yv.size());
    }
    {
        auto h = randomVector(kUnitRateTaps, 7, 1.0f / kUnitRateTaps);
        auto x = randomVector(2 * kBlock, 8, 1.0f);
        std::vector<float> yv(2 * kBlock), yl(2 * kBlock);
        VelkorFir v(h, 1, 1, true);
        firfilt_rrrf q = firfilt_rrrf_create(h.data(), unsigned(kUnitRateTaps));
        for (int b = 0; b < 2; ++b) {
            v.run(x.data() + b * kBlock, yv.data() + b * kBlock, kBlock);
            firfilt_rrrf_execute_block(q, x.data() + b * kBlock, kBlock, yl.data() + b * kBlock);
        }
        firfilt_rrrf_destroy(q);
        compareOrDie("multi-rate at 1 / 1", yv, yl, yv.size());
    }
}

// The shared ratio table gives ns per output; this one adds ns per tap
// (per output and tap of its branch) for every implementation.
class FirReporter : public velkor::bench::RatioReporter {
  public:
    FirReporter() : RatioReporter("output") {}
    // The base class collects its rows for the ratio table first; this class then keeps its own
    // list, separate from the base's private rows_. Aggregate runs and runs lacking either counter
    // are left out.
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            auto u = r.counters.find("units");
            auto t = r.counters.find("taps");
            if (u == r.counters.end() || t == r.counters.end()) continue;
            const double ns = velkor::bench::nanoseconds(r.GetAdjustedRealTime(), r.time_unit);
            // An iteration of 40960 ns with 4096 outputs of 16 taps gives 10 ns per output and 10
            // / 16 = 0.625 ns per tap.
            rows_.push_back({r.benchmark_name(), ns / u->second.value, ns / (u->second.value * t->second.value)});
        }
    }
    void Finalize() override {
        RatioReporter::Finalize();
        std::printf("\n%-36s %14s %14s\n", "benchmark", "ns/output", "ns/tap");
        for (const Row& r : rows_) std::printf("%-36s %14.3f %14.4f\n", r.name.c_str(), r.perOutput, r.perTap);
    }

  private:
    struct Row {
        std::string name;
        double perOutput, perTap;
    };
    std::vector<Row> rows_;
};

}  // namespace

using velkor::bench::registerAt;

int main(int argc, char** argv) {
    std::vector<std::pair<velkor::KernelWidth, std::string>> widths = {{velkor::KernelWidth::Sse2, "sse2"}};
    if (velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) widths.push_back({velkor::KernelWidth::Avx, "avx"});
    // Each width is forced in turn so that its own kernels are checked. A failed comparison exits
    // here, before any benchmark is registered.
    for (const auto& [w, wn] : widths) {
        velkor::forceKernelWidth(w);
        for (int32_t n : {16, 64, 256}) checkSingle(n);
#if defined(VELKOR_BENCH_HAVE_VOLK)
        for (int32_t n : {64, 256}) checkVolk(n);
#endif
        checkRates();
    }
    velkor::forceKernelWidth(velkor::bestKernelWidth());
    // The loop variable is int32_t because registerAt deduces its argument types from both the
    // function and the value passed, and the two must agree.
    for (int32_t n : {16, 64, 256}) {
        for (const auto& [w, wn] : widths) {
            // The reporter pairs results by the name up to the last slash, so the contenders of a
            // case must share this base exactly.
            const std::string base = "single/" + std::to_string(n) + "taps/" + wn + "/";
            registerAt(base + "velkor", w, singleVelkor, n);
            registerAt(base + "liquid", w, singleLiquid, n);
            registerAt(base + "plain", w, singlePlain, n);
#if defined(VELKOR_BENCH_HAVE_VOLK)
            // VOLK is timed only at the lengths checkVolk has compared, 64 and 256.
            if (n != 16) registerAt(base + "volk", w, singleVolk, n);
#endif
        }
    }
    for (const auto& [w, wn] : widths) {
        // Registered with no extra arguments, since these functions take their rate and tap count
        // from constants. The peers are repeated for each width so that each velkor row has a
        // partner.
        registerAt("decim4/64taps/" + wn + "/velkor", w, decimVelkor);
        registerAt("decim4/64taps/" + wn + "/liquid", w, decimLiquid);
        registerAt("interp4/64taps/" + wn + "/velkor", w, interpVelkor);
        registerAt("interp4/64taps/" + wn + "/liquid", w, interpLiquid);
        registerAt("rate1/256taps/" + wn + "/velkor", w, unitRateVelkor);
        registerAt("rate1/256taps/" + wn + "/liquid", w, unitRateLiquid);
    }

    benchmark::Initialize(&argc, argv);
    // The shared runWithRatioTable builds a plain RatioReporter, so the steps are spelled out here
    // to pass the reporter with the extra table.
    FirReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
