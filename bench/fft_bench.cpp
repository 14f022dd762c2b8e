// tovsRealFft forward against FFTW's r2c plan and tovsCcsFft inverse against
// FFTW's c2r plan, single precision, FFTW_MEASURE, in place and out of place,
// at orders 6 to 20.  Prints ns per transform, MFlops = 2.5 n log2 n / t and
// the ratio velkor / FFTW, each from the fastest of several repetitions.
//
// Every result is compared with FFTW's once before anything is timed.  The
// timed loops transform the same buffer again and again; to keep the values
// finite and clear of subnormals, all contenders copy the input back every
// eighth call (the copy is timed for all alike).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/memory.h"
#include "velkor/velkor.h"

namespace {

constexpr int kFirstOrder = 6;
constexpr int kLastOrder = 20;
constexpr int kRefreshEvery = 8;
constexpr int kRepetitions = 5;

double flopsPerTransform(int order) {
    const double n = std::ldexp(1.0, order);
    return 2.5 * n * order;
}

std::vector<float> signal(size_t count, uint32_t seed) { return velkor::bench::uniformFloats(count, seed, -1.0f, 1.0f); }

// A packed spectrum: the forward transform of a signal (so that its inverse
// is an ordinary signal again).
std::vector<float> spectrum(int order, uint32_t seed) {
    const size_t n = size_t{1} << order;
    std::vector<float> v = signal(n + 2, seed);
    tovsRealFft(v.data(), order, FFT_FORWARD);
    return v;
}

struct FftwBuffers {
    float* in;   // n + 2 floats: the in-place array, or the real side out of place
    float* out;  // (n/2 + 1) complex, the complex side out of place
    explicit FftwBuffers(size_t n) {
        in = fftwf_alloc_real(n + 2);
        out = fftwf_alloc_real(n + 2);
    }
    ~FftwBuffers() {
        fftwf_free(in);
        fftwf_free(out);
    }
};

enum class Kind { RealForward, CcsInverse };
enum class Place { InPlace, OutOfPlace };

fftwf_plan makePlan(Kind kind, Place place, int order, FftwBuffers& b) {
    const int n = 1 << order;
    float* target = place == Place::InPlace ? b.in : b.out;
    if (kind == Kind::RealForward)
        return fftwf_plan_dft_r2c_1d(n, b.in, reinterpret_cast<fftwf_complex*>(target), FFTW_MEASURE);
    // c2r: complex side first.  Out of place, the spectrum sits in b.out and
    // the samples go to b.in.
    if (place == Place::InPlace)
        return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(b.in), b.in, FFTW_MEASURE);
    return fftwf_plan_dft_c2r_1d(n, reinterpret_cast<fftwf_complex*>(b.out), b.in, FFTW_MEASURE);
}

double relativeRms(const float* got, const std::vector<double>& want) {
    double num = 0, den = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        num += (got[i] - want[i]) * (got[i] - want[i]);
        den += want[i] * want[i];
    }
    return std::sqrt(num / den);
}

// velkor's result against each FFTW plan's on the same input; ends the
// program when they disagree by more than single-precision rounding.
void checkAgainstFftw(Kind kind, int order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> in = kind == Kind::RealForward ? signal(n + 2, 11) : spectrum(order, 12);
    float* v = velkor::alignedAllocFloats(static_cast<int64_t>(n + 2));
    std::memcpy(v, in.data(), (n + 2) * 4);
    if (kind == Kind::RealForward) {
        tovsRealFft(v, order, FFT_FORWARD);
    } else {
        tovsCcsFft(v, order, FFT_INVERSE);
    }
    const size_t outFloats = kind == Kind::RealForward ? n + 2 : n;
    for (Place place : {Place::InPlace, Place::OutOfPlace}) {
        FftwBuffers b(n);
        fftwf_plan plan = makePlan(kind, place, order, b);  // planning may overwrite the arrays
        float* src = (kind == Kind::CcsInverse && place == Place::OutOfPlace) ? b.out : b.in;
        std::memcpy(src, in.data(), (n + 2) * 4);
        fftwf_execute(plan);
        const float* res = (kind == Kind::RealForward && place == Place::OutOfPlace) ? b.out : b.in;
        // FFTW's c2r is unscaled; velkor's inverse divides by n.
        const double scale = kind == Kind::CcsInverse ? 1.0 / static_cast<double>(n) : 1.0;
        std::vector<double> want(outFloats);
        for (size_t i = 0; i < outFloats; ++i) want[i] = res[i] * scale;
        const double err = relativeRms(v, want);
        if (!(err < 4e-7 * order)) {
            std::fprintf(stderr, "%s order %d differs from FFTW (%s): relative RMS %.3g\n",
                         kind == Kind::RealForward ? "tovsRealFft" : "tovsCcsFft", order,
                         place == Place::InPlace ? "in place" : "out of place", err);
            std::exit(1);
        }
        fftwf_destroy_plan(plan);
    }
    velkor::alignedFree(v);
}

void setCounters(benchmark::State& state, int order) {
    state.counters["MFlops"] =
        benchmark::Counter(flopsPerTransform(order) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void runVelkor(benchmark::State& state, Kind kind, int order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> in = kind == Kind::RealForward ? signal(n + 2, 21) : spectrum(order, 22);
    float* v = velkor::alignedAllocFloats(static_cast<int64_t>(n + 2));
    std::memcpy(v, in.data(), (n + 2) * 4);
    int i = 0;
    for (auto _ : state) {
        if (++i == kRefreshEvery) {
            std::memcpy(v, in.data(), (n + 2) * 4);
            i = 0;
        }
        if (kind == Kind::RealForward) {
            tovsRealFft(v, order, FFT_FORWARD);
        } else {
            tovsCcsFft(v, order, FFT_INVERSE);
        }
        benchmark::ClobberMemory();
    }
    setCounters(state, order);
    velkor::alignedFree(v);
}

void runFftw(benchmark::State& state, Kind kind, Place place, int order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> in = kind == Kind::RealForward ? signal(n + 2, 21) : spectrum(order, 22);
    FftwBuffers b(n);
    fftwf_plan plan = makePlan(kind, place, order, b);
    float* src = (kind == Kind::CcsInverse && place == Place::OutOfPlace) ? b.out : b.in;
    std::memcpy(src, in.data(), (n + 2) * 4);
    int i = 0;
    for (auto _ : state) {
        if (++i == kRefreshEvery) {
            std::memcpy(src, in.data(), (n + 2) * 4);
            i = 0;
        }
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    setCounters(state, order);
    fftwf_destroy_plan(plan);
}

// The table of the run: for every case the fastest of the repetitions of each
// contender (the machine may be shared, and the minimum is the figure least
// disturbed by other work), as ns per transform and MFlops, and the ratios
// velkor / FFTW in place and velkor / FFTW out of place.
class FftReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool minimum = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            if (!single && !minimum) continue;
            const std::string name = r.run_name.function_name;
            const auto slash = name.rfind('/');
            const std::string what = name.substr(0, slash), who = name.substr(slash + 1);
            double ns = r.GetAdjustedRealTime();
            if (r.time_unit == benchmark::kMicrosecond) ns *= 1e3;
            if (r.time_unit == benchmark::kMillisecond) ns *= 1e6;
            if (r.time_unit == benchmark::kSecond) ns *= 1e9;
            rows_[what][who] = ns;
            if (order_.empty() || order_.back() != what) order_.push_back(what);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nns per transform (fastest of the repetitions), MFlops = 2.5 n log2 n / t\n");
        std::printf("%-12s %11s %8s | %11s %8s %7s | %11s %8s %7s\n", "case", "velkor ns", "MFlops", "fftw-in ns",
                    "MFlops", "ratio", "fftw-out ns", "MFlops", "ratio");
        for (const std::string& what : order_) {
            auto& row = rows_[what];
            const int order = std::atoi(what.c_str() + what.find('/') + 1);
            const double flops = flopsPerTransform(order);
            const double v = row["velkor"], a = row["fftw_inplace"], b = row["fftw_outofplace"];
            std::printf("%-12s %11.1f %8.0f | %11.1f %8.0f %7.3f | %11.1f %8.0f %7.3f\n", what.c_str(), v,
                        flops / v * 1e3, a, flops / a * 1e3, v / a, b, flops / b * 1e3, v / b);
        }
    }

  private:
    std::map<std::string, std::map<std::string, double>> rows_;
    std::vector<std::string> order_;
};

// kRepetitions repetitions of a case, with their minimum as an extra statistic.
void withMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Repetitions(kRepetitions);
    b->DisplayAggregatesOnly(true);
}

void registerAll() {
    for (Kind kind : {Kind::RealForward, Kind::CcsInverse}) {
        for (int order = kFirstOrder; order <= kLastOrder; ++order) {
            checkAgainstFftw(kind, order);
            char name[64];
            const char* op = kind == Kind::RealForward ? "realFwd" : "ccsInv";
            std::snprintf(name, sizeof name, "%s/%02d/velkor", op, order);
            withMinimum(benchmark::RegisterBenchmark(name, runVelkor, kind, order));
            std::snprintf(name, sizeof name, "%s/%02d/fftw_inplace", op, order);
            withMinimum(benchmark::RegisterBenchmark(name, runFftw, kind, Place::InPlace, order));
            std::snprintf(name, sizeof name, "%s/%02d/fftw_outofplace", op, order);
            withMinimum(benchmark::RegisterBenchmark(name, runFftw, kind, Place::OutOfPlace, order));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    ::benchmark::Initialize(&argc, argv);
    FftReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    return 0;
}
