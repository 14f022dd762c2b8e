// tovsbMpy1 against a plain scaling loop, tovsbCopy against memcpy, at
// 1 KiB, 64 KiB and 16 MiB, on aligned and misaligned vectors.  The scale
// runs at each target the machine has (cases ".../sse2" and ".../avx"; the
// peer runs in each case); the copy has one build.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "core/dispatch.h"
#include "core/memory.h"
#include "vector/tovarith.h"
#include "velkor/velkor.h"

namespace {

// The peer is compiled as an ordinary -O2 loop would be.
__attribute__((noinline, optimize("O2"))) void plainScale(float val, float* dst, int32_t n) {
    // One multiplication per element in place, so val is applied once and n of zero leaves dst
    // untouched. The noinline attribute keeps a real call in the timed loop, as the kernel has.
    for (int32_t i = 0; i < n; ++i) dst[i] *= val;
}

// Two vectors of n floats with equal contents, both starting offset floats into their allocations.
// The eight extra floats leave room for that shift, so offset must stay within 0 to 8.
struct Buffers {
    float* a;
    float* b;
    explicit Buffers(int32_t n, int32_t offset) {
        a = velkor::alignedAllocFloats(n + 8) + offset;
        b = velkor::alignedAllocFloats(n + 8) + offset;
        // The pattern repeats every 97 elements: i = 0 gives 1.0, i = 96 gives 1.096 and i = 97
        // gives 1.0 again, so the values are never zero or subnormal.
        for (int32_t i = 0; i < n; ++i) a[i] = b[i] = 1.0f + static_cast<float>(i % 97) * 1e-3f;
    }
};

// Scaling by a factor and then by its inverse keeps the values in range
// across millions of iterations; both halves are timed alike for both sides.
void checkOnce(int32_t n, int32_t offset) {
    Buffers buf(n, offset);
    tovsbMpy1(1.25f, buf.a, n);
    plainScale(1.25f, buf.b, n);
    // A bytewise comparison is fair here because each element undergoes a single multiplication,
    // whose correctly rounded result is the same in scalar and vector form.
    if (std::memcmp(buf.a, buf.b, static_cast<size_t>(n) * 4) != 0) {
        std::fprintf(stderr, "tovsbMpy1 differs from the plain loop (n=%d, offset=%d)\n", n, offset);
        std::exit(1);
    }
    // Four spare floats let the destination start at the same offset as the source without running
    // past the end.
    std::vector<float> dst(static_cast<size_t>(n) + 4);
    velkor::tovsbCopy(buf.a, dst.data() + offset, n);
    if (std::memcmp(buf.a, dst.data() + offset, static_cast<size_t>(n) * 4) != 0) {
        std::fprintf(stderr, "tovsbCopy differs from the source (n=%d)\n", n);
        std::exit(1);
    }
}

void scaleVelkor(benchmark::State& state, int32_t n, int32_t offset, velkor::KernelWidth width) {
    Buffers buf(n, offset);
    const velkor::KernelWidth before = velkor::activeKernelWidth();
    // The forced width is global state and registration leaves it at the best one, so the case
    // sets its own width at run time and puts the previous one back for whichever benchmark
    // follows.
    velkor::forceKernelWidth(width);
    for (auto _ : state) {
        tovsbMpy1(1.0001f, buf.a, n);
        tovsbMpy1(0.9999f, buf.a, n);
        benchmark::ClobberMemory();
    }
    velkor::forceKernelWidth(before);
    // Each iteration scales the vector twice, so n = 256 counts as 512 elements; the reporter
    // divides the iteration's time by this figure.
    state.counters["units"] = 2.0 * n;
    state.SetBytesProcessed(state.iterations() * 2 * int64_t(n) * 4);
}

void scalePlain(benchmark::State& state, int32_t n, int32_t offset) {
    Buffers buf(n, offset);
    for (auto _ : state) {
        plainScale(1.0001f, buf.a, n);
        plainScale(0.9999f, buf.a, n);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = 2.0 * n;
    state.SetBytesProcessed(state.iterations() * 2 * int64_t(n) * 4);
}

void copyVelkor(benchmark::State& state, int32_t n, int32_t offset) {
    Buffers buf(n, offset);
    for (auto _ : state) {
        // The source comes first here, unlike in memcpy; both contenders copy from a to b.
        velkor::tovsbCopy(buf.a, buf.b, n);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = n;
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4);
}

void copyMemcpy(benchmark::State& state, int32_t n, int32_t offset) {
    Buffers buf(n, offset);
    for (auto _ : state) {
        std::memcpy(buf.b, buf.a, static_cast<size_t>(n) * 4);
        benchmark::ClobberMemory();
    }
    state.counters["units"] = n;
    state.SetBytesProcessed(state.iterations() * int64_t(n) * 4);
}

void registerAll() {
    std::vector<std::pair<velkor::KernelWidth, const char*>> widths = {{velkor::KernelWidth::Sse2, "sse2"}};
    if (velkor::kernelWidthSupported(velkor::KernelWidth::Avx)) widths.push_back({velkor::KernelWidth::Avx, "avx"});
    const int32_t sizes[] = {256, 16384, 4 * 1024 * 1024};  // 1 KiB, 64 KiB, 16 MiB of floats
    for (int32_t n : sizes) {
        for (int32_t offset : {0, 1}) {
            char name[96];
            const char* kib = n == 256 ? "1KiB" : n == 16384 ? "64KiB" : "16MiB";
            const char* al = offset ? "misaligned" : "aligned";
            for (auto [width, widthName] : widths) {
                // Forcing here serves only checkOnce; the timed run receives width as an argument
                // and forces it again.
                velkor::forceKernelWidth(width);
                checkOnce(n, offset);
                std::snprintf(name, sizeof name, "scale/%s/%s/%s/velkor", kib, al, widthName);
                benchmark::RegisterBenchmark(name, scaleVelkor, n, offset, width);
                std::snprintf(name, sizeof name, "scale/%s/%s/%s/plain", kib, al, widthName);
                benchmark::RegisterBenchmark(name, scalePlain, n, offset);
            }
            // The copy cases force nothing themselves, so they run at the width left here.
            velkor::forceKernelWidth(velkor::bestKernelWidth());
            std::snprintf(name, sizeof name, "copy/%s/%s/velkor", kib, al);
            benchmark::RegisterBenchmark(name, copyVelkor, n, offset);
            std::snprintf(name, sizeof name, "copy/%s/%s/memcpy", kib, al);
            benchmark::RegisterBenchmark(name, copyMemcpy, n, offset);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The checks run during registration, so a mismatch ends the program with status 1 before any
    // timing.
    registerAll();
    return velkor::bench::runWithRatioTable(argc, argv, "elem");
}
