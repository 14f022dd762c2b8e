// Shared pieces of the benchmark programs: a reporter that pairs each velkor
// figure with its peer's and prints the ratio table after the run.
//
// Benchmarks are named "<case>/velkor" and "<case>/<peer>"; the table has one
// row per case and peer with both times and velkor / peer.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/dispatch.h"

namespace velkor::bench {

// Registers `name` as body(state, args...) run with the kernels of width w
// forced (the peers ignore it), the width in force before restored after.
template <class... Args>
void registerAt(const std::string& name, KernelWidth w, void (*body)(::benchmark::State&, Args...), Args... args) {
    ::benchmark::RegisterBenchmark(name.c_str(), [=](::benchmark::State& state) {
        const KernelWidth before = activeKernelWidth();
        forceKernelWidth(w);
        body(state, args...);
        forceKernelWidth(before);
    });
}

// n floats drawn uniformly from [lo, hi) by a generator seeded with `seed`:
// every contender of a case gets the same input.
inline std::vector<float> uniformFloats(size_t n, uint32_t seed, float lo, float hi) {
    std::vector<float> v(n);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& x : v) x = d(gen);
    return v;
}

// A reported time in nanoseconds, whatever unit the run used.
inline double nanoseconds(double value, ::benchmark::TimeUnit unit) {
    switch (unit) {
        case ::benchmark::kNanosecond: return value;
        case ::benchmark::kMicrosecond: return value * 1e3;
        case ::benchmark::kMillisecond: return value * 1e6;
        case ::benchmark::kSecond: return value * 1e9;
    }
    return value;
}

class RatioReporter : public ::benchmark::ConsoleReporter {
  public:
    // unitsPerIteration: e.g. elements per call, for the "ns per unit" column.
    explicit RatioReporter(std::string unitName) : unitName_(std::move(unitName)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;
            std::string name = r.benchmark_name();
            // Rows timed by hand carry this suffix; the pair is the name before it.
            const std::string manual = "/manual_time";
            if (name.size() > manual.size() && name.compare(name.size() - manual.size(), manual.size(), manual) == 0)
                name.resize(name.size() - manual.size());
            auto slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            std::string who = name.substr(slash + 1);
            std::string what = name.substr(0, slash);
            const double ns = nanoseconds(r.GetAdjustedRealTime(), r.time_unit);
            double units = 1.0;
            auto it = r.counters.find("units");
            if (it != r.counters.end() && it->second.value > 0) units = it->second.value;
            Row& row = rows_[what];
            row.order.push_back(who);
            row.ns[who] = ns;
            row.perUnit[who] = ns / units;
            if (std::find(cases_.begin(), cases_.end(), what) == cases_.end()) cases_.push_back(what);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %-10s %14s %14s %14s %9s\n", "case", "peer", "velkor ns", "peer ns",
                    ("velkor ns/" + unitName_).c_str(), "ratio");
        for (const std::string& what : cases_) {
            Row& row = rows_[what];
            auto v = row.ns.find("velkor");
            if (v == row.ns.end()) continue;
            for (const std::string& who : row.order) {
                if (who == "velkor") continue;
                std::printf("%-44s %-10s %14.1f %14.1f %14.3f %9.3f\n", what.c_str(), who.c_str(), v->second,
                            row.ns[who], row.perUnit["velkor"], v->second / row.ns[who]);
            }
        }
    }

  private:
    struct Row {
        std::vector<std::string> order;
        std::map<std::string, double> ns, perUnit;
    };
    std::string unitName_;
    std::vector<std::string> cases_;
    std::map<std::string, Row> rows_;
};

// main() body shared by the programs: run everything, print the table.
inline int runWithRatioTable(int argc, char** argv, const char* unitName) {
    ::benchmark::Initialize(&argc, argv);
    RatioReporter reporter(unitName);
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    return 0;
}

}  // namespace velkor::bench
