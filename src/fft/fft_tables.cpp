// FFT tables, the per-size cache in LibContext and the work buffer.
#include "fft/fft_tables.h"

#include <atomic>
#include <cmath>

#include "core/context.h"
#include "core/entry.h"
#include "core/memory.h"

namespace velkor::fft {

namespace {

constexpr int32_t kSlots = kFftSlots;

bool validIndex(int32_t i) { return i >= 0 && i < kSlots; }

int64_t pow2(int32_t k) { return int64_t{1} << k; }

// ---- Transforms on several threads ----------------------------------------
//
// A transform whose tables are cached reads the entries without a lock; it
// announces itself first and withdraws when it no longer uses what it read.
// Whatever takes tables out of the cache (a release, the flush after a
// failed build) first empties their entries, then waits until every
// transform that may have read them has withdrawn, and frees them only then.
// Builds, releases and flushes are serialised among themselves by one cache
// lock, which a transform of cached sizes never takes; a table is published
// in its entry only once it is complete.  Every entry is read and written
// through atomic_ref, so a reader sees either null or a whole table.
//
// Announcing: the first transform to find it free takes the primary token
// (one compare-and-swap; withdrawing is a plain store), and with it the
// context's work buffer.  A transform that overlaps the holder counts itself
// in one of 64 reader lanes instead, picked from its stack address so that
// threads seldom share a cache line, and works in a spare buffer.  A
// single-threaded host only ever takes the token.
//
// Waiting: for the token, until its holder at the time has let it go.  For
// the lanes: each has two counters, new transforms count in the one the
// phase names, and a waiter flips the phase before it waits, so that
// transforms starting meanwhile do not keep it waiting.  It waits for both
// counters in turn: a transform that read the phase just before a flip may
// have counted in the old one after the waiter looked at it; it then cannot
// have read what that waiter took out, but it may hold what the next waiter
// takes out, so every waiter drains both.
}  // namespace

std::atomic<uint32_t> g_fftToken{0};

namespace {

std::atomic<uint32_t>& g_primary = g_fftToken;  // odd while a transform holds the token

constexpr int kLanes = 64;
struct alignas(64) Lane {
    std::atomic<int32_t> inFlight[2];
};
Lane g_lanes[kLanes];
std::atomic<uint32_t> g_phase{0};

int32_t laneOfCaller() {
    const auto sp = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    return static_cast<int32_t>(((sp >> 12) * 0x9E3779B97F4A7C15ull) >> 58);
}

void waitForReaders() {
    const uint32_t holder = g_primary.load();
    if (holder & 1u)
        while (g_primary.load() == holder) yieldThread();
    for (int round = 0; round < 2; ++round) {
        const uint32_t old = g_phase.fetch_xor(1) & 1u;
        for (Lane& lane : g_lanes)
            while (lane.inFlight[old].load() != 0) yieldThread();
    }
}

// The cache lock.  Recursive for its owner (the acquisition sequence holds it
// across the getters and the flush, which take it as well); other threads
// yield until it is free.
std::atomic<uintptr_t> g_lockOwner{0};
int32_t g_lockDepth = 0;  // only the owner touches it

class CacheLock {
public:
    CacheLock() {
        const uintptr_t me = currentThreadToken();
        // Only this thread can have stored its own token there.
        if (g_lockOwner.load(std::memory_order_relaxed) == me) {
            ++g_lockDepth;
            return;
        }
        uintptr_t expected = 0;
        while (!g_lockOwner.compare_exchange_weak(expected, me, std::memory_order_acquire, std::memory_order_relaxed)) {
            expected = 0;
            yieldThread();
        }
        g_lockDepth = 1;
    }
    ~CacheLock() {
        if (--g_lockDepth == 0) g_lockOwner.store(0, std::memory_order_release);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

template <typename T>
T* loadEntry(T* const& entry) {
    return std::atomic_ref<T* const>(entry).load();
}
template <typename T>
void publish(T*& entry, T* table) {
    std::atomic_ref<T*>(entry).store(table);
}
int32_t loadSize(const int32_t& size) { return std::atomic_ref<const int32_t>(size).load(); }
void storeSize(int32_t& size, int32_t value) { std::atomic_ref<int32_t>(size).store(value); }

// Blocks taken out of the cache by one release or flush, freed together once
// no transform can still be reading them.
class Retired {
public:
    template <typename T>
    void take(T*& entry) {
        T* block = std::atomic_ref<T*>(entry).exchange(nullptr);
        if (block) blocks_[count_++] = block;
    }
    ~Retired() {
        if (count_ == 0) return;
        waitForReaders();
        for (int32_t i = 0; i < count_; ++i) alignedFree(blocks_[i]);
    }

private:
    void* blocks_[5 * kSlots + 1];  // a flush: every table; or one work buffer
    int32_t count_ = 0;
};

// The bit-reversal swap list of L >= 2, B + 1 words with B = N/4 = 2^(L-2):
// the pairs (4i, 4c) for i < c = rev(i) in increasing i, a 0, the words 4i of
// the self-reversed i in decreasing i, and a closing 0.  rev reverses L - 2
// bits.  The pairs and the self-reversed indices together take B - 1 words,
// so the self-reversed words are written from word B-1 downwards (the first
// i found lands last, which gives the decreasing order) while the pairs grow
// from word 0 upwards; the one word left between the two runs is the
// separator.
void fillBitReversalList(int32_t* list, int32_t L) {
    const int64_t B = pow2(L - 2);
    int64_t front = 0;
    int64_t back = B - 1;
    int64_t c = 0;
    for (int64_t i = 1; i < B; ++i) {
        c = reversedIncrement(c, B / 2);  // rev(i)
        if (i < c) {
            list[front++] = static_cast<int32_t>(4 * i);
            list[front++] = static_cast<int32_t>(4 * c);
        } else if (i == c) {
            list[back--] = static_cast<int32_t>(4 * i);
        }
    }
    list[front] = 0;  // front == back here: the word between the runs
    list[B] = 0;
}

// Factor W^t = exp(-2 pi j t / N) for 0 <= t < 3Q from the quarter-wave sine
// table with Q = N/4 entries past 0: exact copies and negations only.
struct Factor {
    float re, im;
};
Factor factorFromSine(const float* sine, int64_t Q, int64_t t) {
    if (t <= Q) return {sine[Q - t], -sine[t]};
    if (t <= 2 * Q) return {-sine[t - Q], -sine[2 * Q - t]};
    return {-sine[3 * Q - t], sine[t - 2 * Q]};
}

// Stage twiddles of L >= 4: one section per radix-4 stage size S = 2^r,
// r = 4 (L even) or 5 (L odd), then every second power up to N.  A section
// holds W^k, W^2k, W^3k for k < S/4 as groups of four k, each group six rows
// of four floats (Re W^k, Im W^k, Re W^2k, Im W^2k, Re W^3k, Im W^3k).
void fillStageTwiddles(float* table, const float* sine, int32_t L) {
    const int64_t N = pow2(L);
    const int64_t Q = N / 4;
    float* section = table;
    for (int32_t r = (L % 2 == 0) ? 4 : 5; r <= L; r += 2) {
        const int64_t S = pow2(r);
        const int64_t stride = N / S;  // W_S^k = W_N^(k * N/S)
        for (int64_t k = 0; k < S / 4; ++k) {
            float* group = section + 24 * (k / 4);
            const int64_t lane = k % 4;
            for (int64_t m = 1; m <= 3; ++m) {
                Factor w = factorFromSine(sine, Q, m * k * stride);
                group[8 * (m - 1) + lane] = w.re;
                group[8 * (m - 1) + 4 + lane] = w.im;
            }
        }
        section += 6 * (S / 4);
    }
}

// Long twiddles of L >= 15: W_N^i for i < N/4, then for L >= 16 the 8192
// factors W_32768^i, which the joins of 16384-point pieces use.
void fillLongTwiddles(float* table, const float* sine, int32_t L) {
    const int64_t Q = pow2(L - 2);
    for (int64_t i = 0; i < Q; ++i) {
        table[2 * i] = sine[Q - i];
        table[2 * i + 1] = -sine[i];
    }
    if (L >= 16) {
        float* second = table + 2 * Q;
        const int64_t step = pow2(L - 15);
        for (int64_t i = 0; i < 8192; ++i) {
            second[2 * i] = sine[(8192 - i) * step];
            second[2 * i + 1] = -sine[i * step];
        }
    }
}

// Split tables: two coefficients (first, second) per k.  n <= 8: the pairs of
// k = 0 .. n/4 - 1 interleaved; n >= 16: k = 1 .. n/4 in groups of four, four
// first coefficients then four second ones.
template <typename Coefficients>
void fillSplitTable(float* table, int32_t order, const float* sine, Coefficients coefficients) {
    const int64_t n = pow2(order);
    const int64_t Q = n / 4;
    if (n <= 8) {
        for (int64_t k = 0; k < Q; ++k) {
            Factor p = coefficients(sine, Q, k);
            table[2 * k] = p.re;
            table[2 * k + 1] = p.im;
        }
        return;
    }
    for (int64_t k = 1; k <= Q; ++k) {
        float* group = table + 8 * ((k - 1) / 4);
        const int64_t lane = (k - 1) % 4;
        Factor p = coefficients(sine, Q, k);
        group[lane] = p.re;
        group[4 + lane] = p.im;
    }
}

// beta_k = 0.5 cos(2 pi k / n), alpha_k = 0.5 - 0.5 sin(2 pi k / n), each in
// double from the float entries and rounded once.
Factor realSplitCoefficients(const float* sine, int64_t Q, int64_t k) {
    double beta = 0.5 * static_cast<double>(sine[Q - k]);
    double alpha = 0.5 - 0.5 * static_cast<double>(sine[k]);
    return {static_cast<float>(beta), static_cast<float>(alpha)};
}

// (c_k, s_k) = exp(-2 pi j k / n), exact copies.
Factor ccsSplitCoefficients(const float* sine, int64_t Q, int64_t k) { return {sine[Q - k], -sine[k]}; }

// The build sequence shared by the getters that derive from a sine table:
// block, sine table (freeing the block when that fails), fill, free the sine
// table, store.
template <typename Fill>
float* buildFromSine(float*& entry, int64_t floats, int32_t sineOrder, Fill fill) {
    float* table = alignedAllocFloats(floats);
    if (!table) return nullptr;
    float* sine = buildSineTable(sineOrder);
    if (!sine) {
        alignedFree(table);
        return nullptr;
    }
    fill(table, sine);
    alignedFree(sine);
    publish(entry, table);
    return table;
}

}  // namespace

int64_t sineTableFloats(int32_t k) { return k < 2 ? 1 : pow2(k - 2) + 1; }

int64_t bitReversalWords(int32_t L) { return L <= 1 ? 1 : pow2(L - 2) + 1; }

int64_t stageTwiddleFloats(int32_t L) { return L < 2 ? 8 : 2 * (pow2(L) + 4); }

int64_t longTwiddleFloats(int32_t L) {
    if (L < 15) return 0;
    int64_t complexCount = pow2(L - 2) + (L >= 16 ? 8192 : 0);
    return 2 * complexCount;
}

int64_t splitTableFloats(int32_t order) {
    int64_t quarter = order >= 2 ? pow2(order - 2) : 0;
    return 2 * (quarter > 2 ? quarter : 2);
}

float* buildSineTable(int32_t k) {
    if (k < 0 || k >= kSlots) return nullptr;
    float* table = alignedAllocFloats(sineTableFloats(k));
    if (!table) return nullptr;
    const int64_t M = pow2(k);
    // 2 pi as the double 6.283185307179586; each entry evaluated in double
    // and rounded once.  Sine up to an eighth of a turn, the cosine of the
    // complementary angle above it, so that every argument stays small.
    const double step = 6.283185307179586 / static_cast<double>(M);
    const int64_t eighth = M / 8;
    const int64_t quarter = M / 4;
    for (int64_t i = 0; i <= eighth; ++i) table[i] = static_cast<float>(std::sin(static_cast<double>(i) * step));
    for (int64_t i = eighth + 1; i <= quarter; ++i)
        table[i] = static_cast<float>(std::cos(static_cast<double>(quarter - i) * step));
    return table;
}

int32_t* getBitReversalList(int32_t L) {
    if (!validIndex(L)) return nullptr;
    int32_t*& entry = getContext()->bitReversalTables[L];
    if (int32_t* cached = loadEntry(entry)) return cached;
    CacheLock lock;
    if (int32_t* cached = loadEntry(entry)) return cached;  // built meanwhile
    int32_t* list = static_cast<int32_t*>(alignedAlloc(bitReversalWords(L) * 4));
    if (!list) return nullptr;
    if (L <= 1) {
        list[0] = 0;  // never read; filled so that the entry is complete
    } else {
        fillBitReversalList(list, L);
    }
    publish(entry, list);
    return list;
}

namespace {

// The getters that derive a float table from a sine table: the cached
// entry, else (under the cache lock, where another thread may just have
// built it) a new one.
template <typename Fill>
float* cachedOrBuilt(float*& entry, int64_t floats, int32_t sineOrder, Fill fill) {
    if (float* cached = loadEntry(entry)) return cached;
    CacheLock lock;
    if (float* cached = loadEntry(entry)) return cached;
    return buildFromSine(entry, floats, sineOrder, fill);
}

}  // namespace

float* getStageTwiddles(int32_t L) {
    if (!validIndex(L) || L > kKernelMaxLog2) return nullptr;
    return cachedOrBuilt(getContext()->stageTwiddleTables[L], stageTwiddleFloats(L), L,
                         [L](float* table, const float* sine) {
                             if (L >= 4) fillStageTwiddles(table, sine, L);
                         });
}

float* getLongTwiddles(int32_t L) {
    if (!validIndex(L) || L <= kKernelMaxLog2) return nullptr;
    return cachedOrBuilt(getContext()->longTwiddleTables[L], longTwiddleFloats(L), L,
                         [L](float* table, const float* sine) { fillLongTwiddles(table, sine, L); });
}

float* getRealSplitTable(int32_t order) {
    if (!validIndex(order)) return nullptr;
    return cachedOrBuilt(getContext()->realSplitTables[order], splitTableFloats(order), order,
                         [order](float* table, const float* sine) {
                             fillSplitTable(table, order, sine, realSplitCoefficients);
                         });
}

float* getCcsSplitTable(int32_t order) {
    if (!validIndex(order)) return nullptr;
    return cachedOrBuilt(getContext()->ccsSplitTables[order], splitTableFloats(order), order,
                         [order](float* table, const float* sine) {
                             fillSplitTable(table, order, sine, ccsSplitCoefficients);
                         });
}

void releaseBitReversalList(int32_t L) {
    if (!validIndex(L)) return;
    CacheLock lock;
    Retired retired;
    retired.take(getContext()->bitReversalTables[L]);
}

void releaseTwiddles(int32_t L) {
    if (!validIndex(L)) return;
    CacheLock lock;
    LibContext* ctx = getContext();
    {
        Retired retired;
        retired.take(ctx->stageTwiddleTables[L]);
        if (L > kKernelMaxLog2) retired.take(ctx->longTwiddleTables[L]);
    }
    if (L > kKernelMaxLog2) releaseTwiddles(kKernelMaxLog2);
}

void releaseRealSplitTable(int32_t order) {
    if (!validIndex(order)) return;
    CacheLock lock;
    Retired retired;
    retired.take(getContext()->realSplitTables[order]);
}

void releaseCcsSplitTable(int32_t order) {
    if (!validIndex(order)) return;
    CacheLock lock;
    Retired retired;
    retired.take(getContext()->ccsSplitTables[order]);
}

void flushFftTables() {
    CacheLock lock;
    LibContext* ctx = getContext();
    Retired retired;
    for (int32_t i = 0; i < kSlots; ++i) {
        retired.take(ctx->bitReversalTables[i]);
        retired.take(ctx->longTwiddleTables[i]);
        retired.take(ctx->stageTwiddleTables[i]);
        retired.take(ctx->realSplitTables[i]);
        retired.take(ctx->ccsSplitTables[i]);
    }
}

float* getWorkBuffer(int32_t count, int32_t kind) {
    if (count <= 0 || kind < 0 || kind >= kWorkBufferKinds) return nullptr;
    CacheLock lock;
    LibContext* ctx = getContext();
    if (float* buffer = loadEntry(ctx->workBuffers[kind])) {
        if (loadSize(ctx->workBufferSizes[kind]) >= count) return buffer;
        Retired retired;
        retired.take(ctx->workBuffers[kind]);
        storeSize(ctx->workBufferSizes[kind], 0);
    }
    float* buffer = alignedAllocComplex(count);
    if (!buffer) return nullptr;
    // The capacity first: a transform that finds the buffer finds its size.
    storeSize(ctx->workBufferSizes[kind], count);
    publish(ctx->workBuffers[kind], buffer);
    return buffer;
}

void releaseWorkBuffer(int32_t kind) {
    if (kind < 0 || kind >= kWorkBufferKinds) return;
    CacheLock lock;
    LibContext* ctx = getContext();
    Retired retired;
    retired.take(ctx->workBuffers[kind]);
    storeSize(ctx->workBufferSizes[kind], 0);
}

namespace {

// The entries a transform of `order` runs on, straight from the context;
// false when any is missing, the work buffer included.
__attribute__((always_inline)) inline bool cachedTables(int32_t order, SplitKind kind, FftTables* out) {
    if (!validIndex(order)) return false;
    const int32_t L = order - 1;
    LibContext* ctx = getContext();
    if (L <= kKernelMaxLog2) {
        out->stageTwiddles = loadEntry(ctx->stageTwiddleTables[L]);
        out->longTwiddles = nullptr;
    } else {
        out->stageTwiddles = loadEntry(ctx->stageTwiddleTables[kKernelMaxLog2]);
        out->longTwiddles = loadEntry(ctx->longTwiddleTables[L]);
        if (!out->longTwiddles) return false;
    }
    out->split = loadEntry(kind == SplitKind::Real ? ctx->realSplitTables[order] : ctx->ccsSplitTables[order]);
    out->bitReversal = loadEntry(ctx->bitReversalTables[L]);
    out->work = loadEntry(ctx->workBuffers[FFT_WORK_KIND]);
    return out->stageTwiddles && out->split && out->bitReversal && out->work &&
           loadSize(ctx->workBufferSizes[FFT_WORK_KIND]) >= FFT_WORK_MIN;
}

// The documented sequence, run under the cache lock by a transform that
// found something missing.  What it returns is re-read by the caller as a
// reader, so it only has to leave the entries filled.
__attribute__((noinline)) Acquired buildFftTables(int32_t order, SplitKind kind) {
    CacheLock lock;
    const int32_t L = order - 1;
    FftTables got{};
    for (int pass = 0;; ++pass) {
        // All three kinds are requested even when an earlier one failed.  A
        // failure frees the tables of every size (other sizes may be what
        // filled the memory) and they are asked for once more.
        const bool large = L > kKernelMaxLog2;
        got.stageTwiddles = getStageTwiddles(large ? kKernelMaxLog2 : L);
        got.longTwiddles = large && got.stageTwiddles ? getLongTwiddles(L) : nullptr;
        const bool twiddles = got.stageTwiddles && (!large || got.longTwiddles);
        got.split = kind == SplitKind::Real ? getRealSplitTable(order) : getCcsSplitTable(order);
        got.bitReversal = getBitReversalList(L);
        if (twiddles && got.split && got.bitReversal) break;
        if (pass == 1) return Acquired::TablesMissing;
        flushFftTables();
    }
    LibContext* ctx = getContext();
    float* work = loadEntry(ctx->workBuffers[FFT_WORK_KIND]);
    if (loadSize(ctx->workBufferSizes[FFT_WORK_KIND]) < FFT_WORK_MIN) work = getWorkBuffer(FFT_WORK_MIN, FFT_WORK_KIND);
    return work ? Acquired::Ok : Acquired::NoWorkBuffer;
}

}  // namespace

// Announce first, then read: a release that empties an entry after this
// point waits for the session; one that emptied it before is seen as a
// missing table.
__attribute__((always_inline)) inline bool announceAndRead(int32_t order, SplitKind kind, FftSession* session) {
    uint32_t token = g_primary.load(std::memory_order_relaxed);
    if (!(token & 1u) && g_primary.compare_exchange_strong(token, token + 1)) {
        session->primary_ = token + 2;
    } else {
        session->lane_ = laneOfCaller();
        session->phase_ = static_cast<int32_t>(g_phase.load(std::memory_order_relaxed) & 1u);
        g_lanes[session->lane_].inFlight[session->phase_].fetch_add(1);
    }
    return cachedTables(order, kind, &session->tables);
}

namespace {

// Everything but the common case: a missing table, or a transform that
// overlaps the token's holder.  Kept out of line, so that the common case
// is a short function of its own.
__attribute__((noinline)) Acquired acquireSlowly(int32_t order, SplitKind kind, FftSession* session, bool needWork,
                                                 bool cached) {
    while (!cached) {
        // Withdrawn while building: a flush on the way waits for readers.
        session->end();
        const Acquired built = buildFftTables(order, kind);
        if (built != Acquired::Ok) return built;
        // Read again; a release on another thread since then sends this
        // round back to build what it took.
        cached = announceAndRead(order, kind, session);
    }
    if (!needWork) {
        session->tables.work = nullptr;
        return Acquired::Ok;
    }
    if (session->primary_ != 0) return Acquired::Ok;  // the token brings the context's buffer
    // Another transform is working in the context's buffer.
    session->spareWork_ = alignedAllocComplex(FFT_WORK_MIN);
    session->tables.work = session->spareWork_;
    if (!session->spareWork_) {
        session->end();
        return Acquired::NoWorkBuffer;
    }
    return Acquired::Ok;
}

}  // namespace

Acquired acquireFftTables(int32_t order, SplitKind kind, FftSession* session, bool needWork) {
    session->end();
    const bool cached = announceAndRead(order, kind, session);
    if (cached && session->primary_ != 0) [[likely]] {
        if (!needWork) session->tables.work = nullptr;
        return Acquired::Ok;
    }
    return acquireSlowly(order, kind, session, needWork, cached);
}

void FftSession::endInLane() {
    alignedFree(spareWork_);
    spareWork_ = nullptr;
    g_lanes[lane_].inFlight[phase_].fetch_sub(1, std::memory_order_release);
    lane_ = -1;
}

void releaseFftTables(int32_t order, SplitKind kind) {
    // Any order comes here unchecked; every L below 0 is ignored alike.
    const int32_t L = order > 0 ? order - 1 : -1;
    CacheLock lock;
    releaseTwiddles(L);
    if (kind == SplitKind::Real) {
        releaseRealSplitTable(order);
    } else {
        releaseCcsSplitTable(order);
    }
    releaseBitReversalList(L);
    releaseWorkBuffer(FFT_WORK_KIND);
}

}  // namespace velkor::fft
