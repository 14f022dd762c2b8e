// FFT tables, the per-size cache in LibContext and the work buffer.
#include "fft/fft_tables.h"

#include <cmath>

#include "core/context.h"
#include "core/memory.h"

namespace velkor::fft {

namespace {

constexpr int32_t kSlots = kFftSlots;

bool validIndex(int32_t i) { return i >= 0 && i < kSlots; }

int64_t pow2(int32_t k) { return int64_t{1} << k; }

template <typename T>
void freeEntry(T*& entry) {
    alignedFree(entry);
    entry = nullptr;
}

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
    entry = table;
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
    if (entry) return entry;
    int32_t* list = static_cast<int32_t*>(alignedAlloc(bitReversalWords(L) * 4));
    if (!list) return nullptr;
    if (L <= 1) {
        list[0] = 0;  // never read; filled so that the entry is complete
    } else {
        fillBitReversalList(list, L);
    }
    entry = list;
    return list;
}

float* getStageTwiddles(int32_t L) {
    if (!validIndex(L) || L > kKernelMaxLog2) return nullptr;
    float*& entry = getContext()->stageTwiddleTables[L];
    if (entry) return entry;
    return buildFromSine(entry, stageTwiddleFloats(L), L, [L](float* table, const float* sine) {
        if (L >= 4) fillStageTwiddles(table, sine, L);
    });
}

float* getLongTwiddles(int32_t L) {
    if (!validIndex(L) || L <= kKernelMaxLog2) return nullptr;
    float*& entry = getContext()->longTwiddleTables[L];
    if (entry) return entry;
    return buildFromSine(entry, longTwiddleFloats(L), L,
                         [L](float* table, const float* sine) { fillLongTwiddles(table, sine, L); });
}

float* getRealSplitTable(int32_t order) {
    if (!validIndex(order)) return nullptr;
    float*& entry = getContext()->realSplitTables[order];
    if (entry) return entry;
    return buildFromSine(entry, splitTableFloats(order), order, [order](float* table, const float* sine) {
        fillSplitTable(table, order, sine, realSplitCoefficients);
    });
}

float* getCcsSplitTable(int32_t order) {
    if (!validIndex(order)) return nullptr;
    float*& entry = getContext()->ccsSplitTables[order];
    if (entry) return entry;
    return buildFromSine(entry, splitTableFloats(order), order, [order](float* table, const float* sine) {
        fillSplitTable(table, order, sine, ccsSplitCoefficients);
    });
}

void releaseBitReversalList(int32_t L) {
    if (validIndex(L)) freeEntry(getContext()->bitReversalTables[L]);
}

void releaseTwiddles(int32_t L) {
    if (!validIndex(L)) return;
    LibContext* ctx = getContext();
    freeEntry(ctx->stageTwiddleTables[L]);
    if (L > kKernelMaxLog2) {
        freeEntry(ctx->longTwiddleTables[L]);
        releaseTwiddles(kKernelMaxLog2);
    }
}

void releaseRealSplitTable(int32_t order) {
    if (validIndex(order)) freeEntry(getContext()->realSplitTables[order]);
}

void releaseCcsSplitTable(int32_t order) {
    if (validIndex(order)) freeEntry(getContext()->ccsSplitTables[order]);
}

void flushFftTables() {
    LibContext* ctx = getContext();
    for (int32_t i = 0; i < kSlots; ++i) {
        freeEntry(ctx->bitReversalTables[i]);
        freeEntry(ctx->longTwiddleTables[i]);
        freeEntry(ctx->stageTwiddleTables[i]);
        freeEntry(ctx->realSplitTables[i]);
        freeEntry(ctx->ccsSplitTables[i]);
    }
}

float* getWorkBuffer(int32_t count, int32_t kind) {
    if (count <= 0 || kind < 0 || kind >= kWorkBufferKinds) return nullptr;
    LibContext* ctx = getContext();
    if (ctx->workBuffers[kind]) {
        if (ctx->workBufferSizes[kind] >= count) return ctx->workBuffers[kind];
        freeEntry(ctx->workBuffers[kind]);
        ctx->workBufferSizes[kind] = 0;
    }
    float* buffer = alignedAllocComplex(count);
    if (!buffer) return nullptr;
    ctx->workBuffers[kind] = buffer;
    ctx->workBufferSizes[kind] = count;
    return buffer;
}

void releaseWorkBuffer(int32_t kind) {
    if (kind < 0 || kind >= kWorkBufferKinds) return;
    LibContext* ctx = getContext();
    freeEntry(ctx->workBuffers[kind]);
    ctx->workBufferSizes[kind] = 0;
}

Acquired acquireFftTables(int32_t order, SplitKind kind, FftTables* out) {
    const int32_t L = order - 1;
    // Every call after the first of a size finds everything in place; taking
    // the entries straight from the context then gives the same result as the
    // getters below without their calls, which matter for the small sizes.
    if (L >= 0 && L <= kKernelMaxLog2 && validIndex(order)) {
        LibContext* ctx = getContext();
        float* twiddles = ctx->stageTwiddleTables[L];
        float* split = kind == SplitKind::Real ? ctx->realSplitTables[order] : ctx->ccsSplitTables[order];
        int32_t* list = ctx->bitReversalTables[L];
        float* work = ctx->workBuffers[FFT_WORK_KIND];
        if (twiddles && split && list && work && ctx->workBufferSizes[FFT_WORK_KIND] >= FFT_WORK_MIN) {
            *out = FftTables{twiddles, nullptr, split, list, work};
            return Acquired::Ok;
        }
    }
    for (int pass = 0;; ++pass) {
        // All three kinds are requested even when an earlier one failed.  A
        // failure frees the tables of every size (other sizes may be what
        // filled the memory) and they are asked for once more.
        const bool large = L > kKernelMaxLog2;
        out->stageTwiddles = getStageTwiddles(large ? kKernelMaxLog2 : L);
        out->longTwiddles = large && out->stageTwiddles ? getLongTwiddles(L) : nullptr;
        const bool twiddles = out->stageTwiddles && (!large || out->longTwiddles);
        out->split = kind == SplitKind::Real ? getRealSplitTable(order) : getCcsSplitTable(order);
        out->bitReversal = getBitReversalList(L);
        if (twiddles && out->split && out->bitReversal) break;
        if (pass == 1) return Acquired::TablesMissing;
        flushFftTables();
    }
    LibContext* ctx = getContext();
    if (ctx->workBufferSizes[FFT_WORK_KIND] < FFT_WORK_MIN) {
        out->work = getWorkBuffer(FFT_WORK_MIN, FFT_WORK_KIND);
    } else {
        out->work = ctx->workBuffers[FFT_WORK_KIND];
    }
    return out->work ? Acquired::Ok : Acquired::NoWorkBuffer;
}

void releaseFftTables(int32_t order, SplitKind kind) {
    // Any order comes here unchecked; every L below 0 is ignored alike.
    const int32_t L = order > 0 ? order - 1 : -1;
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
