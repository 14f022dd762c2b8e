// FFT tables, their per-size cache in LibContext, and the work buffer.
//
// Sizes: `order` is the argument of the exported transforms, n = 2^order real
// points, N = n/2 complex points, L = order - 1 = log2 N.  The complex core's
// tables (bit-reversal list, twiddles) are indexed by L, the split tables by
// `order`, so a real and a packed-spectrum transform of the same order share
// the list and the twiddles.
//
// Every table is derived from a quarter-wave sine table of its size, so each
// twiddle factor is an exact copy or negation of one sine evaluation.  All
// sizes are counted in 64 bits: the largest admitted orders need blocks of
// several GiB, and a size the allocator cannot take is a failed allocation.
#pragma once

#include <atomic>
#include <cstdint>

namespace velkor::fft {

// Work-buffer kind used by the transforms, and the capacity (complex floats)
// it is kept at: one kernel call never works on more than this many points.
constexpr int32_t FFT_WORK_KIND = 3;
constexpr int32_t FFT_WORK_MIN = 16384;
// Largest complex size the radix-4 kernels take in one call (log2 is 14).
constexpr int32_t kKernelMaxLog2 = 14;

// Bit reversal, for the swap list and the permuting passes.  rev3(j), j < 8:
constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The reversed increment: rev(i + 1) from r = rev(i), the reversal over the
// bits from `top` (the highest, a power of two) down; all ones go to 0.
// (Internal linkage: the per-width kernel files use it too, and no copy
// built with wider flags may stand in for another.)
static constexpr int64_t reversedIncrement(int64_t r, int64_t top) {
    while (top > 0 && (r & top)) {
        r ^= top;
        top >>= 1;
    }
    return r | top;
}

// Sizes of the tables, in floats (the element counts the getters allocate).
int64_t sineTableFloats(int32_t k);
int64_t bitReversalWords(int32_t L);
int64_t stageTwiddleFloats(int32_t L);
int64_t longTwiddleFloats(int32_t L);
int64_t splitTableFloats(int32_t order);

// Quarter-wave sine table of order k (M = 2^k): M/4 + 1 floats (one when
// k < 2), entry i = sin(2 pi i / M).  Caller frees it; null on failure.
float* buildSineTable(int32_t k);

// Getters: the cached table, else built, stored and returned; null when an
// allocation fails (nothing is left behind) or the index is outside 0..31.
int32_t* getBitReversalList(int32_t L);
// Stage twiddles of L = 0..14 (the radix-4 kernels'), long twiddles of
// L = 15..31 (the joining stages'); each returns its one kind, null outside
// its range.  Transforms above 16384 points use both: the stage twiddles of
// 14 for their 16384-point pieces and the long twiddles of their own L.
float* getStageTwiddles(int32_t L);
float* getLongTwiddles(int32_t L);
float* getRealSplitTable(int32_t order);
float* getCcsSplitTable(int32_t order);

// Release operations: free the entry and empty it; indices outside 0..31 do
// nothing.  releaseTwiddles(L > 14) also empties the long twiddles of L and
// then the stage twiddles of 14.
void releaseBitReversalList(int32_t L);
void releaseTwiddles(int32_t L);
void releaseRealSplitTable(int32_t order);
void releaseCcsSplitTable(int32_t order);
// Every entry of the five table arrays; the work buffers are left alone.
void flushFftTables();

// Work buffer of `kind` (0..4) holding at least `count` complex floats; it
// never shrinks and its contents are not kept.  Null when count <= 0, the
// kind is unknown or the allocation fails.
float* getWorkBuffer(int32_t count, int32_t kind);
void releaseWorkBuffer(int32_t kind);

// The two transform kinds, which differ only in their split table.
enum class SplitKind { Real, Ccs };

// What a transform of one order runs on, gathered once by the front and
// handed down to the core and the kernels.
struct FftTables {
    const float* stageTwiddles;  // of L, or of 14 when L > 14
    const float* longTwiddles;   // of L when L > 14, else null
    const float* split;          // the split table of the kind, for `order`
    const int32_t* bitReversal;  // of L
    float* work;                 // the work buffer, capacity >= FFT_WORK_MIN
};

enum class Acquired { Ok, TablesMissing, NoWorkBuffer };

class FftSession;
// The primary token of the transforms in flight (see fft_tables.cpp); here
// for the inline end of a session.
extern std::atomic<uint32_t> g_fftToken;
// The acquisition sequence for order >= 2: the twiddles (stage twiddles of
// min(L, 14), then for L > 14 the long twiddles of L, which are not asked for
// when the first failed), the split table and the list, with one flush of
// every cached table and one retry when any is missing, then the work buffer
// (no flush, no retry).  Says which of the two could not be had.  When
// everything is cached it takes no lock and allocates nothing; `needWork`
// false (a tables-only request) makes the work buffer as well but does not
// take it (tables.work stays null).
Acquired acquireFftTables(int32_t order, SplitKind kind, FftSession* session, bool needWork = true);

// One transform's hold on the cache, from its acquisition to its end.  While
// a session holds tables, a release or flush on another thread takes them
// out of the cache at once but frees them only after the session has ended;
// and the work buffer it was given is its own (the context's buffer, or a
// spare one when another transform is using that).  A session must end
// before its own thread releases or flushes anything.
class FftSession {
public:
    FftSession() = default;
    FftSession(const FftSession&) = delete;
    FftSession& operator=(const FftSession&) = delete;
    ~FftSession() { end(); }
    void end() {
        if (primary_ != 0) {
            g_fftToken.store(primary_, std::memory_order_release);
            primary_ = 0;
        } else if (lane_ >= 0) {
            endInLane();
        }
    }

    FftTables tables{};

    // The cache's own bookkeeping (fft_tables.cpp); nothing else touches it.
    void endInLane();
    uint32_t primary_ = 0;       // holding the primary token: the value that lets it go
    int32_t lane_ = -1;          // else the reader lane it counts in (-1: none)
    int32_t phase_ = 0;          // which of the lane's two counters
    float* spareWork_ = nullptr; // a work buffer of its own, freed at the end
};

// The release sequence: twiddles and list of L = order - 1, the split table of
// the kind for `order`, the work buffer.  Any order is accepted.
void releaseFftTables(int32_t order, SplitKind kind);

}  // namespace velkor::fft
