// tovsRealFft forward against FFTW's r2c plan, and tovsCcsFft inverse (with
// its 1/n and unscaled) against FFTW's c2r plan, single precision,
// FFTW_MEASURE, in place and out of place, at orders 6 to 20.  Prints ns per
// transform, MFlops = 2.5 n log2 n / t and the ratios velkor / FFTW (below 1:
// velkor faster), each from the fastest of several repetitions, the ratio to
// the faster of FFTW's two plans from the fastest and from the medians, and
// the largest of those ratios in each band of orders.
//
// Every result is compared with FFTW's once before anything is timed.  The
// timed loops transform the same buffer again and again; to keep the values
// finite and clear of subnormals, all contenders copy the input back every
// eighth call (the copy is timed for all alike).  Pin the program to one core
// (taskset -c N) on a shared machine.  Where the machine's speed drifts while
// the program runs, more and shorter repetitions taken in random order let
// every contender see the same slow and fast spells:
//   VELKOR_BENCH_REPETITIONS=21 velkor_fft_bench --benchmark_min_time=0.05
//   --benchmark_enable_random_interleaving=true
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
#include <utility>
#include <vector>

#include "bench_support.h"
#include "core/memory.h"
#include "velkor/velkor.h"

namespace {

constexpr int kFirstOrder = 6;
constexpr int kLastOrder = 20;
constexpr int kRefreshEvery = 8;
// Repetitions per case: 7, or VELKOR_BENCH_REPETITIONS.
int repetitions() {
    const char* v = std::getenv("VELKOR_BENCH_REPETITIONS");
    const int n = v ? std::atoi(v) : 0;
    return n >= 1 ? n : 7;
}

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

// CcsInverse divides by n, CcsInverseUnscaled does not (as FFTW's c2r).
enum class Kind { RealForward, CcsInverse, CcsInverseUnscaled };

bool isInverse(Kind k) { return k != Kind::RealForward; }
int32_t velkorFlags(Kind k) {
    return k == Kind::RealForward ? FFT_FORWARD : k == Kind::CcsInverse ? FFT_INVERSE : FFT_INVERSE | FFT_UNSCALED;
}
const char* kindName(Kind k) {
    return k == Kind::RealForward ? "realFwd" : k == Kind::CcsInverse ? "ccsInv" : "ccsInvUnsc";
}
enum class Place { InPlace, OutOfPlace };

fftwf_plan makePlan(Kind kind, Place place, int order, FftwBuffers& b) {
    const int n = 1 << order;
    float* target = place == Place::InPlace ? b.in : b.out;
    if (!isInverse(kind))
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
    const std::vector<float> in = !isInverse(kind) ? signal(n + 2, 11) : spectrum(order, 12);
    float* v = velkor::alignedAllocFloats(static_cast<int64_t>(n + 2));
    std::memcpy(v, in.data(), (n + 2) * 4);
    (isInverse(kind) ? tovsCcsFft : tovsRealFft)(v, order, velkorFlags(kind));
    const size_t outFloats = !isInverse(kind) ? n + 2 : n;
    for (Place place : {Place::InPlace, Place::OutOfPlace}) {
        FftwBuffers b(n);
        fftwf_plan plan = makePlan(kind, place, order, b);  // planning may overwrite the arrays
        float* src = (isInverse(kind) && place == Place::OutOfPlace) ? b.out : b.in;
        std::memcpy(src, in.data(), (n + 2) * 4);
        fftwf_execute(plan);
        const float* res = (!isInverse(kind) && place == Place::OutOfPlace) ? b.out : b.in;
        // FFTW's c2r is unscaled; velkor's inverse divides by n unless told not to.
        const double scale = kind == Kind::CcsInverse ? 1.0 / static_cast<double>(n) : 1.0;
        std::vector<double> want(outFloats);
        for (size_t i = 0; i < outFloats; ++i) want[i] = res[i] * scale;
        const double err = relativeRms(v, want);
        if (!(err < 4e-7 * order)) {
            std::fprintf(stderr, "%s order %d differs from FFTW (%s): relative RMS %.3g\n",
                         kindName(kind), order,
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
    const std::vector<float> in = !isInverse(kind) ? signal(n + 2, 21) : spectrum(order, 22);
    float* v = velkor::alignedAllocFloats(static_cast<int64_t>(n + 2));
    std::memcpy(v, in.data(), (n + 2) * 4);
    const auto fn = isInverse(kind) ? tovsCcsFft : tovsRealFft;
    const int32_t flags = velkorFlags(kind);
    int i = 0;
    for (auto _ : state) {
        if (++i == kRefreshEvery) {
            std::memcpy(v, in.data(), (n + 2) * 4);
            i = 0;
        }
        fn(v, order, flags);
        benchmark::ClobberMemory();
    }
    setCounters(state, order);
    velkor::alignedFree(v);
}

void runFftw(benchmark::State& state, Kind kind, Place place, int order) {
    const size_t n = size_t{1} << order;
    const std::vector<float> in = !isInverse(kind) ? signal(n + 2, 21) : spectrum(order, 22);
    FftwBuffers b(n);
    fftwf_plan plan = makePlan(kind, place, order, b);
    float* src = (isInverse(kind) && place == Place::OutOfPlace) ? b.out : b.in;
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
// disturbed by other work), as processor ns per transform and MFlops, the ratios
// velkor / FFTW in place and out of place, and velkor / the faster FFTW plan
// from the fastest and from the median repetitions; then the largest of the
// last two ratios in each band of orders.
class FftReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            const bool minimum = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !minimum && !median) continue;
            const std::string name = r.run_name.function_name;
            const auto slash = name.rfind('/');
            const std::string what = name.substr(0, slash), who = name.substr(slash + 1);
            // Processor time of the one thread: on a shared machine it leaves
            // out the time the benchmark was not running at all.
            const double ns = velkor::bench::nanoseconds(r.GetAdjustedCPUTime(), r.time_unit);
            if (single || minimum) fastest_[what][who] = ns;
            if (single || median) median_[what][who] = ns;
            // With random interleaving a case reports more than once, and
            // the cases come in any order: each is listed once, and the
            // table is sorted by kind and order below.
            if (std::find(order_.begin(), order_.end(), what) == order_.end()) order_.push_back(what);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nns per transform (fastest of the repetitions), MFlops = 2.5 n log2 n / t;\n"
                    "best: velkor / the faster FFTW plan, from the fastest and from the median repetitions\n");
        std::printf("%-14s %11s %8s | %11s %8s %7s | %11s %8s %7s | %9s %9s\n", "case", "velkor ns", "MFlops",
                    "fftw-in ns", "MFlops", "ratio", "fftw-out ns", "MFlops", "ratio", "best/min", "best/med");
        struct Band {
            int first, last;
        };
        const Band bands[] = {{6, 9}, {10, 14}, {15, 16}, {17, 20}};
        std::map<std::string, std::map<int, std::pair<double, double>>> worst;  // kind -> band -> (min, median)
        std::vector<std::string> kinds;
        const auto rank = [](const std::string& what) {
            const std::string kind = what.substr(0, what.find('/'));
            int k = 0;
            while (k < 3 && kind != kindName(static_cast<Kind>(k))) ++k;
            return std::make_pair(k, what);
        };
        std::sort(order_.begin(), order_.end(),
                  [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
        for (const std::string& what : order_) {
            auto& row = fastest_[what];
            auto& med = median_[what];
            const int order = std::atoi(what.c_str() + what.find('/') + 1);
            const double flops = flopsPerTransform(order);
            const double v = row["velkor"], a = row["fftw_inplace"], b = row["fftw_outofplace"];
            const double bestMin = v / std::min(a, b);
            const double bestMed = med["velkor"] / std::min(med["fftw_inplace"], med["fftw_outofplace"]);
            std::printf("%-14s %11.1f %8.0f | %11.1f %8.0f %7.3f | %11.1f %8.0f %7.3f | %9.3f %9.3f\n", what.c_str(),
                        v, flops / v * 1e3, a, flops / a * 1e3, v / a, b, flops / b * 1e3, v / b, bestMin, bestMed);
            const std::string kind = what.substr(0, what.find('/'));
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
            for (int i = 0; i < 4; ++i) {
                if (order < bands[i].first || order > bands[i].last) continue;
                auto& w = worst[kind][i];
                w.first = std::max(w.first, bestMin);
                w.second = std::max(w.second, bestMed);
            }
        }
        std::printf("\nlargest ratio to the faster FFTW plan per band of orders (fastest / median)\n%-14s", "case");
        for (const Band& band : bands) std::printf("   %2d-%-2d        ", band.first, band.last);
        std::printf("\n");
        for (const std::string& kind : kinds) {
            std::printf("%-14s", kind.c_str());
            for (int i = 0; i < 4; ++i) {
                auto it = worst[kind].find(i);
                if (it == worst[kind].end()) {
                    std::printf("   %-15s", "-");
                } else {
                    std::printf("   %5.3f / %5.3f", it->second.first, it->second.second);
                }
            }
            std::printf("\n");
        }
    }

  private:
    std::map<std::string, std::map<std::string, double>> fastest_, median_;
    std::vector<std::string> order_;
};

// repetitions() repetitions of a case, with their minimum as an extra statistic.
void withMinimum(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
    b->Repetitions(repetitions());
    b->DisplayAggregatesOnly(true);
}

void registerAll() {
    for (Kind kind : {Kind::RealForward, Kind::CcsInverse, Kind::CcsInverseUnscaled}) {
        for (int order = kFirstOrder; order <= kLastOrder; ++order) {
            checkAgainstFftw(kind, order);
            char name[64];
            const char* op = kindName(kind);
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
