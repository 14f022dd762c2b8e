// Filters and vector functions on several threads at once.  The library
// promises that distinct records may be used on different threads
// concurrently; that holds only if nothing on these paths writes shared
// state, the allocator included (each IIR object's initialisation allocates).
// Every thread runs the same workload on records of its own, repeatedly,
// while the others do; each result must equal, bit for bit, the same
// workload run alone.  Built with ThreadSanitizer (the tsan preset), any
// shared write on the way is reported as a data race and fails the run.
//
// This program uses no allocation-failure injection, so the tests' allocator
// observer is not linked in: the allocator runs exactly as in the shared
// library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/memory.h"
#include "fir/fir_reference.h"
#include "velkor/velkor.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 20;
constexpr int32_t kBlock = 203;  // odd, so every kernel runs a head and a tail

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Everything one workload produces, flattened, to compare bit for bit.
using Result = std::vector<uint32_t>;
void append(Result& r, const float* p, size_t n) {
    for (size_t i = 0; i < n; ++i) r.push_back(bitsOf(p[i]));
}

// Stable biquad sections: complex pole pairs of radius below 1.
std::vector<float> biquadTaps(std::mt19937& gen, int quads) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), radius(0.3f, 0.9f), angle(0.1f, 3.0f);
    std::vector<float> t;
    for (int k = 0; k < quads; ++k) {
        const float r = radius(gen), th = angle(gen);
        t.insert(t.end(), {1.0f + 0.5f * u(gen), u(gen), u(gen), 1.0f, -2.0f * r * std::cos(th), r * r});
    }
    return t;
}

// An arbitrary-order filter of order 2*quads: the cascade's polynomials
// multiplied out (b0..bN, a0..aN).
std::vector<float> arbitraryTaps(std::mt19937& gen, int quads) {
    const std::vector<float> bq = biquadTaps(gen, quads);
    std::vector<double> b{1.0}, a{1.0};
    auto mul = [](std::vector<double>& p, const float* q) {
        std::vector<double> out(p.size() + 2, 0.0);
        for (size_t i = 0; i < p.size(); ++i)
            for (size_t j = 0; j < 3; ++j) out[i + j] += p[i] * q[j];
        p = out;
    };
    for (int k = 0; k < quads; ++k) {
        mul(b, &bq[6 * k]);
        mul(a, &bq[6 * k + 3]);
    }
    std::vector<float> t;
    for (double v : b) t.push_back(static_cast<float>(v));
    for (double v : a) t.push_back(static_cast<float>(v));
    return t;
}

std::vector<float> signal(std::mt19937& gen, size_t n, float lo, float hi) {
    std::uniform_real_distribution<float> d(lo, hi);
    std::vector<float> v(n);
    for (float& x : v) x = d(gen);
    return v;
}

// IIR objects, real and complex data, arbitrary order and biquads, created,
// run over a block split in two and freed.
void iirObjects(std::mt19937& gen, Result& out) {
    const std::vector<float> arb = arbitraryTaps(gen, 3), bq = biquadTaps(gen, 3);
    const std::vector<float> x = signal(gen, 2 * kBlock, -1.0f, 1.0f);
    std::vector<float> y(2 * kBlock);
    struct Init {
        void (*init)(int32_t, const float*, int32_t, IirState*);
        bool biquad, complex;
    };
    for (const Init& i : {Init{tovsIirInit, false, false}, Init{tovsIirInitBq, true, false},
                          Init{tovcsIirInit, false, true}, Init{tovcsIirInitBq, true, true}}) {
        IirState s;
        std::memset(&s, 0, sizeof s);
        i.init(0, i.biquad ? bq.data() : arb.data(), 6 / (i.biquad ? 2 : 1), &s);
        const int32_t first = 77;
        auto run = i.complex ? tovcsbIir : tovsbIir;
        const size_t width = i.complex ? 2 : 1;
        run(&s, x.data(), y.data(), first);
        run(&s, x.data() + width * first, y.data() + width * first, kBlock - first);
        append(out, y.data(), width * kBlock);
        tovIirFree(&s);
    }
}

// Low-level IIR records: in place in the caller's array and in a library
// buffer (which allocates), both forms.
void iirLowLevel(std::mt19937& gen, Result& out) {
    const std::vector<float> x = signal(gen, kBlock, -1.0f, 1.0f);
    std::vector<float> y(kBlock);
    for (int form = 0; form < 2; ++form) {
        std::vector<float> taps = form ? biquadTaps(gen, 4) : arbitraryTaps(gen, 2);
        for (int32_t type : {IIR_TYPE_IN_PLACE, IIR_TYPE_LIBRARY_COPY}) {
            std::vector<float> arr = taps;
            float* ptr = arr.data();
            void* tapsArg = type == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&ptr) : static_cast<void*>(arr.data());
            IirTapState ts{};
            if (form)
                tovsIirlInitBq(type, tapsArg, 4, &ts);
            else
                tovsIirlInit(type, tapsArg, 4, &ts);
            std::vector<float> dly(static_cast<size_t>(ts.order));
            IirDlyState ds{};
            tovsIirlInitDlyl(&ts, dly.data(), &ds);
            tovsbIirl(&ts, &ds, x.data(), y.data(), 100);
            tovsbIirl(&ts, &ds, x.data() + 100, y.data() + 100, kBlock - 100);
            append(out, y.data(), y.size());
            append(out, dly.data(), dly.size());
            if (type == IIR_TYPE_LIBRARY_COPY) velkor::alignedFree(ptr);  // the library's buffer
        }
    }
}

// Low-level FIR: single-rate, decimating and general multi-rate records.
void fir(std::mt19937& gen, Result& out) {
    struct Rate {
        int32_t U, Pu, D, Pd;
    };
    for (const Rate& r : {Rate{1, 0, 1, 0}, Rate{1, 0, 3, 2}, Rate{3, 1, 2, 1}}) {
        const bool multi = !(r.U == 1 && r.D == 1);
        std::vector<float> taps = signal(gen, 29, -0.5f, 0.5f);
        FirTapState ts{};
        tovsFirlInit(taps.data(), 29, &ts);
        if (multi) {
            velkor::test::setMultiRate(ts, r.U, r.Pu, r.D, r.Pd);
        }
        FirDlyState ds{};
        std::vector<float> dly(29);
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        const std::vector<float> hist = signal(gen, 29, -1.0f, 1.0f);
        tovsFirlSetDlyl(&ts, hist.data(), &ds);
        const int32_t iters = 61;
        const std::vector<float> x = signal(gen, static_cast<size_t>(iters * r.D * 2), -1.0f, 1.0f);
        std::vector<float> y(static_cast<size_t>(iters * r.U * 2));
        tovsbFirl(&ts, &ds, x.data(), y.data(), iters);
        tovsbFirl(&ts, &ds, x.data() + iters * r.D, y.data() + iters * r.U, iters);
        append(out, y.data(), y.size());
        append(out, dly.data(), static_cast<size_t>(ds.dlylLen));
    }
}

void vectors(std::mt19937& gen, Result& out) {
    std::vector<float> v = signal(gen, kBlock, -4.0f, 4.0f), w(kBlock);
    tovsbMpy1(1.5f, v.data() + 1, kBlock - 1);
    tovsbAbs1(v.data(), kBlock);
    tovsbThresh1(v.data(), kBlock, 0.25f, CLIP_BELOW);
    tovsbThresh1(v.data(), kBlock, 5.0f, CLIP_ABOVE);
    tovsbSqrt1(v.data() + 2, kBlock - 2);
    tovsbLn2(v.data(), w.data(), kBlock);
    append(out, v.data(), v.size());
    append(out, w.data(), w.size());
    const std::vector<float> c = signal(gen, 2 * kBlock, -2.0f, 2.0f);
    std::vector<float> mag(kBlock), ph(kBlock), back(2 * kBlock);
    tovcbCartToPolar(c.data(), mag.data(), ph.data(), kBlock);
    tovcbPolarToCart(mag.data(), ph.data(), back.data(), kBlock);
    append(out, mag.data(), mag.size());
    append(out, ph.data(), ph.size());
    append(out, back.data(), back.size());
    std::vector<float> up(3 * kBlock), down(kBlock);
    int32_t upLen = 0, downLen = 0, upPhase = 2, downPhase = 1;
    tovsUpSample(c.data(), kBlock, up.data(), &upLen, 3, &upPhase);
    tovsDownSample(c.data(), kBlock, down.data(), &downLen, 2, &downPhase);
    append(out, up.data(), static_cast<size_t>(upLen));
    append(out, down.data(), static_cast<size_t>(downLen));
    out.push_back(static_cast<uint32_t>(downPhase));
}

Result workload(uint32_t seed) {
    std::mt19937 gen(seed);
    Result out;
    iirObjects(gen, out);
    iirLowLevel(gen, out);
    fir(gen, out);
    vectors(gen, out);
    return out;
}

TEST(Threads, RecordsOnDifferentThreadsGiveTheSingleThreadedBits) {
    // Each thread its own seed, so the threads' data differ as well.
    std::vector<Result> alone;
    for (int t = 0; t < kThreads; ++t) alone.push_back(workload(1000u + static_cast<uint32_t>(t)));
    ASSERT_GT(alone[0].size(), 1000u);

    std::vector<std::vector<Result>> together(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &together] {
            for (int round = 0; round < kRounds; ++round)
                together[t].push_back(workload(1000u + static_cast<uint32_t>(t)));
        });
    for (std::thread& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t)
        for (int round = 0; round < kRounds; ++round)
            EXPECT_TRUE(together[t][round] == alone[t]) << "thread " << t << " round " << round;
}

}  // namespace
