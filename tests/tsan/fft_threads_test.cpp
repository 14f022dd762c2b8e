// FFT calls on several threads at once.  The table cache and the work buffer
// are process-wide, so this is where overlapping calls meet: transforms of
// one order or of different ones, first calls that build tables, tables-only
// requests, and releases that take tables out from under a transform of the
// same order.  Every transform must give, call for call, the bits of the same
// call made alone; under ThreadSanitizer (the tsan preset) any unordered
// access to the cache is reported and fails the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "velkor/velkor.h"

namespace {

constexpr int kThreads = 8;

// The orders the threads draw from: the kernels' sizes, the gathering and
// planar first passes (128 to 4096 points), and one size above the kernels'
// largest, which joins pieces and uses the long twiddles.
#if defined(__SANITIZE_THREAD__)
constexpr int32_t kOrders[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16};
constexpr int kCallsPerThread = 150;
#else
constexpr int32_t kOrders[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
constexpr int kCallsPerThread = 600;
#endif
constexpr int kOrderCount = sizeof kOrders / sizeof kOrders[0];

enum Kind { kReal, kCcs };
// forward, inverse, inverse unscaled
constexpr int32_t kDirections[] = {FFT_FORWARD, FFT_INVERSE, FFT_INVERSE | FFT_UNSCALED};

uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The input of (order, kind): fixed values, n + 2 floats.
std::vector<float> inputOf(int32_t order, int seed) {
    std::mt19937 gen(static_cast<uint32_t>(order * 7 + seed));
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v((size_t{1} << order) + 2);
    for (float& x : v) x = d(gen);
    return v;
}

// One transform in a buffer of its own, at a float offset (an odd offset
// leaves the array off the 16-byte boundary, which sends the kernels to the
// work buffer).
std::vector<uint32_t> transform(int32_t order, Kind kind, int32_t flags, size_t offset) {
    const std::vector<float> in = inputOf(order, kind);
    std::vector<float> buf(in.size() + 8);
    float* p = buf.data() + offset;
    std::memcpy(p, in.data(), in.size() * sizeof(float));
    (kind == kReal ? tovsRealFft : tovsCcsFft)(p, order, flags);
    std::vector<uint32_t> bits(in.size());
    for (size_t i = 0; i < in.size(); ++i) bits[i] = bitsOf(p[i]);
    return bits;
}

struct Reference {
    std::vector<uint32_t> bits[kOrderCount][2][3];
};

Reference referenceResults() {
    Reference r;
    for (int o = 0; o < kOrderCount; ++o)
        for (int k = 0; k < 2; ++k)
            for (int d = 0; d < 3; ++d)
                r.bits[o][k][d] = transform(kOrders[o], static_cast<Kind>(k), kDirections[d], 0);
    return r;
}

// A thread's calls: mostly transforms (aligned or not) of random orders,
// kinds and directions, some tables-only requests and some releases of a
// random order and kind.  Counts the transforms whose bits differ from the
// call made alone.
int mixedCalls(const Reference& ref, uint32_t seed, bool releases) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> order(0, kOrderCount - 1), kind(0, 1), dir(0, 2), what(0, 19), offset(0, 3);
    int wrong = 0;
    for (int call = 0; call < kCallsPerThread; ++call) {
        const int o = order(gen);
        const Kind k = static_cast<Kind>(kind(gen));
        const int w = what(gen);
        auto op = k == kReal ? tovsRealFft : tovsCcsFft;
        if (releases && w == 0) {
            op(nullptr, kOrders[o], FFT_RELEASE);
        } else if (w == 1) {
            op(nullptr, kOrders[o], FFT_TABLES_ONLY);
        } else {
            const int d = dir(gen);
            const size_t off = static_cast<size_t>(offset(gen));
            if (transform(kOrders[o], k, kDirections[d], off) != ref.bits[o][k][d]) ++wrong;
        }
    }
    return wrong;
}

void releaseAll() {
    for (int32_t order : kOrders) {
        tovsRealFft(nullptr, order, FFT_RELEASE);
        tovsCcsFft(nullptr, order, FFT_RELEASE);
    }
}

void runThreads(const Reference& ref, bool releases) {
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { wrong[t] = mixedCalls(ref, 500u + static_cast<uint32_t>(t), releases); });
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t << ": transforms that differ from the call alone";
}

TEST(Threads, FftCallsOfEveryOrderOnEightThreadsGiveTheBitsOfEachCallAlone) {
    const Reference ref = referenceResults();
    // From an empty cache, so that the threads build the tables as they go.
    releaseAll();
    runThreads(ref, false);
    releaseAll();
}

TEST(Threads, FftReleasesOnOtherThreadsNeverDisturbATransformInFlight) {
    const Reference ref = referenceResults();
    releaseAll();
    runThreads(ref, true);
    // Whatever the threads left cached still gives the same bits.
    EXPECT_EQ(transform(kOrders[3], kReal, FFT_FORWARD, 1), ref.bits[3][kReal][0]);
    releaseAll();
}

}  // namespace
