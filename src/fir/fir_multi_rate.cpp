// The multi-rate FIR kernels: the decimating one (U = 1) and the general
// polyphase one, both on the fine grid described in tovfirl_kernels.h.
//
// Every output is one branch's dot product, summed in increasing tap order
// in extended precision (double here: at least what is asked for, and the
// products of two floats are exact in it) and rounded once to float.  That
// order is the arithmetic itself: each output is a chain of double adds, so
// the work is in double and the only freedom is the schedule.  The outputs
// are grouped by their place in the output pattern: the pattern of branches
// repeats every lcm(U, D) steps, and the same place in consecutive periods
// uses the same taps on inputs R = D / gcd(U, D) apart.  Consecutive outputs
// of a place share the lanes of double vectors, each lane keeping its own
// output's order, so the builds of every width (see sources.cmake) give the
// same bits.  The outputs whose windows reach back into the history are few
// (they end before step max(U, N) + D); they take the same schedule, reading
// the history where the block has not begun yet.
//
// Hosts run filters on small worker stacks, so everything here lives within
// a few KiB of frame (see kPhaseScratch); the pieces are sized to that, and a
// piece's size changes no output's sums, only how many are formed at once.
#include <cstddef>

#include "core/simd.h"
#include "fir/byte_move.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {


int64_t gcd(int64_t a, int64_t b) {
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Taps of branch b: taps[b], taps[b + U], ... below N.
inline int64_t branchTaps(int32_t N, int32_t U, int64_t b) { return b < N ? (N - 1 - b) / U + 1 : 0; }

// Four consecutive lanes of the strided input: xs[0], xs[R], xs[2R], xs[3R].
template <bool Contiguous>
inline v4f fourInputs(const float* xs, int64_t R) {
    if constexpr (Contiguous) return loadu(xs);
    return set(xs[0], xs[R], xs[2 * R], xs[3 * R]);
}

#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
// The AVX build: 8 G outputs from base on (group g at base + 8 g R), in four
// double lanes a vector; the same products and sums per lane as the 128-bit
// build.  Two vectors' chains per group of eight are too few to hide the
// adder's latency, so the long runs take two groups at once.
template <bool Contiguous, int G>
inline void wideSums(const float* tb, int32_t U, int64_t nb, const float* base, int64_t R, v4f (&r)[2 * G]) {
    v4d a[2 * G];
    for (int i = 0; i < 2 * G; ++i) a[i] = set(0.0, 0.0, 0.0, 0.0);
    auto step = [&](int g, int64_t j, v4f lo, v4f hi) {
        const double tj = static_cast<double>(tb[j * U]);
        const v4d t = set(tj, tj, tj, tj);
        a[2 * g] = add(a[2 * g], mul(t, widen(lo)));
        a[2 * g + 1] = add(a[2 * g + 1], mul(t, widen(hi)));
    };
    int64_t j = 0;
    if (!Contiguous && R == 4) {
        // Decimation by four: the inputs of four taps in a row for eight
        // outputs are the 32 floats from base - j - 3 on, read as eight
        // vectors and transposed (each half of the 256-bit vectors holds
        // four outputs' rows), instead of one float at a time.  The same
        // range is read; only the loads change.
        for (; j + 4 <= nb; j += 4) {
            for (int g = 0; g < G; ++g) {
                const float* c = base + 32 * g - j - 3;
                v8f r0 = combine(loadu(c), loadu(c + 16)), r1 = combine(loadu(c + 4), loadu(c + 20));
                v8f r2 = combine(loadu(c + 8), loadu(c + 24)), r3 = combine(loadu(c + 12), loadu(c + 28));
                transpose(r0, r1, r2, r3);  // r3: tap j, r2: tap j + 1, r1: tap j + 2, r0: tap j + 3
                step(g, j, lowHalf(r3), highHalf(r3));
                step(g, j + 1, lowHalf(r2), highHalf(r2));
                step(g, j + 2, lowHalf(r1), highHalf(r1));
                step(g, j + 3, lowHalf(r0), highHalf(r0));
            }
        }
    }
    for (; j < nb; ++j) {
        for (int g = 0; g < G; ++g) {
            const float* s = base + 8 * g * R - j;
            step(g, j, fourInputs<Contiguous>(s, R), fourInputs<Contiguous>(s + 4 * R, R));
        }
    }
    for (int i = 0; i < 2 * G; ++i) r[i] = narrow(a[i]);
}
#endif

// The main schedule: the outputs of a place are worked through in pieces,
// and each piece first widens the inputs its windows read to double once,
// split by phase: row rho holds the inputs R apart that start rho after the
// piece's oldest one.  Outputs p and p + 1 read their input for tap j one
// place apart in the same row, so consecutive outputs' operands for a tap
// are doubles in a row, loaded as they are.  Each input is then converted
// once rather than once for every tap that weighs it, and no lanes are
// gathered or transposed per tap.  Every output keeps its own lane and the
// same sums at every width: acc = acc + t_j * x, j in increasing order,
// from 0.  Eight vectors of sums at a time keep the adders busy (32 outputs
// in the AVX build, 16 in the 128-bit one).
//
// All of it lives in one scratch array of kPhaseScratch doubles (5 KiB) in
// the frame: hosts run filters on small worker stacks.  A piece's rows hold
// its own inputs and the nb - 1 before them; from one piece to the next
// those are moved down rather than widened again, so pieces of a few dozen
// outputs cost hardly more than long ones as long as they fill the eight
// vectors.  The branch's taps are widened once per call into the front of
// the scratch where the rows after them still hold two batches of eight
// vectors (or as many outputs as without them).  Where they would not (long
// branches on inputs far apart, such as 256 taps decimated by 8), the rows
// take the whole scratch and each tap is widened where it is used, one
// conversion per tap and eight vectors of products: measured, bigger pieces
// win that trade there and lose it on contiguous inputs.  Rates whose rows
// hold fewer than 8 outputs take the schedules further down.
constexpr int64_t kPhaseScratch = 640;

// The doubles the taps take at the front of the scratch: nb rounded up to
// whole 32-byte lines, so that the rows start on one.
inline int64_t tapSlots(int64_t nb) { return (nb + 3) / 4 * 4; }

// The double lanes of this build.
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
using Doubles = v4d;
constexpr int kDoubleLanes = 4;
inline Doubles splatDoubles(double x) { return splat4D(x); }
inline v4f narrowFour(const Doubles* a) { return narrow(a[0]); }
inline void widenFour(v4f x, double* to) { storeu(to, widen(x)); }
#else
using Doubles = v2d;
constexpr int kDoubleLanes = 2;
inline Doubles splatDoubles(double x) { return splatD(x); }
inline v4f narrowFour(const Doubles* a) { return narrow(a[0], a[1]); }
inline void widenFour(v4f x, double* to) {
    storeu(to, widenLow(x));
    storeu(to + 2, widenHigh(x));
}
#endif
constexpr int kPerFour = 4 / kDoubleLanes;  // vectors for four outputs
constexpr int64_t kBatch = 8 * kDoubleLanes;  // outputs of eight vectors

// Rows a branch of nb taps reads: one per phase, but no more than its taps.
inline int64_t phaseRows(int64_t nb, int64_t R) { return nb < R ? nb : R; }

// Outputs per piece for a branch of nb taps on inputs R apart when its rows
// have `room` doubles: a multiple of 8, or 0 where not even 8 fit.
inline int64_t pieceOutputs(int64_t room, int64_t nb, int64_t R) {
    const int64_t rowSpare = (nb - 1) / R + 1;  // row length beyond the outputs
    const int64_t outputs = room / phaseRows(nb, R) - rowSpare;
    return outputs >= 8 ? outputs / 8 * 8 : 0;
}

struct PhasePlan {
    int64_t piece;     // outputs per piece; 0: the main schedule does not apply
    bool widenedTaps;  // the taps widened once at the front of the scratch
};

inline PhasePlan phasePlan(int64_t nb, int64_t R) {
    if (nb == 0) return {0, false};
    const int64_t widened = pieceOutputs(kPhaseScratch - tapSlots(nb), nb, R);
    const int64_t plain = pieceOutputs(kPhaseScratch, nb, R);
    if (widened >= 2 * kBatch || widened >= plain) return {widened, true};
    return {plain, false};
}

// A branch's taps as doubles: widened once into the scratch, or taken from
// the caller's array (every U-th float) and widened where they are used.
struct WidenedTaps {
    const double* t;
    double operator[](int64_t j) const { return t[j]; }
};
struct CallerTaps {
    const float* t;
    int64_t stride;
    double operator[](int64_t j) const { return static_cast<double>(t[j * stride]); }
};

// xs[0], xs[R], ..., xs[(n - 1) R] widened to double into row[0 .. n-1].
template <bool Contiguous>
inline void widenRow(const float* xs, int64_t R, int64_t n, double* row) {
    int64_t m = 0;
    for (; m + 4 <= n; m += 4) widenFour(fourInputs<Contiguous>(xs + m * R, R), row + m);
    for (; m < n; ++m) row[m] = static_cast<double>(xs[m * R]);
}

// The same for stream inputs first, first + R, ...: those before the block
// (first + m R < 0) come from the history, newest first there, the rest from
// the block.
template <bool Contiguous>
inline void widenStreamRow(const float* hist, const float* x, int64_t first, int64_t R, int64_t n, double* row) {
    int64_t m = 0;
    if (first < 0) {
        const int64_t before = (-first + R - 1) / R;  // inputs before the block
        const float* h = hist - 1 - first;           // the oldest one
        for (const int64_t end = before < n ? before : n; m < end; ++m) row[m] = static_cast<double>(h[-m * R]);
    }
    if (m < n) widenRow<Contiguous>(x + first + m * R, R, n - m, row + m);
}

// row[0 .. n-1] = row[by .. by + n - 1] (by > 0), ascending: each vector is
// read before the stores reach it.
inline void moveDown(double* row, int64_t by, int64_t n) {
    int64_t m = 0;
    for (; m + kDoubleLanes <= n; m += kDoubleLanes) storeu(row + m, loadu<Doubles>(row + by + m));
    for (; m < n; ++m) row[m] = row[by + m];
}

// The rows of a place's pieces, `piece` outputs each, for a branch of nb
// taps on inputs R apart.  Tap j's input, counted from a piece's oldest
// one, is back = nb - 1 - j: row back mod R, column back / R.  Row rho
// begins with keep = (nb - 1 - rho) / R inputs from before its piece: that
// is top for the rows up to topRow = (nb - 1) mod R and top - 1 after them.
// Everything lies within the scratch, so these are pointer offsets.
struct RowShape {
    ptrdiff_t len;     // doubles per row: piece + (nb - 1) / R + 1
    ptrdiff_t used;    // rows read
    ptrdiff_t top;     // (nb - 1) / R: tap 0's column
    ptrdiff_t topRow;  // (nb - 1) mod R: tap 0's row
    ptrdiff_t keep(ptrdiff_t rho) const { return rho <= topRow ? top : top - 1; }
};

inline RowShape rowShape(int64_t nb, int64_t R, int64_t piece) {
    return {static_cast<ptrdiff_t>(piece + (nb - 1) / R + 1), static_cast<ptrdiff_t>(phaseRows(nb, R)),
            static_cast<ptrdiff_t>((nb - 1) / R), static_cast<ptrdiff_t>((nb - 1) % R)};
}

// Where tap j's inputs start in the rows, for j = 0, 1, ...: one row down
// each tap, and back to the last row one column left where row 0 is passed.
// With R = 1 there is one row, walked backwards.
template <bool Contiguous>
class TapWalk {
  public:
    TapWalk(const double* rows, const RowShape& g)
        : at_(rows + g.topRow * g.len + g.top), row_(g.topRow), wrap_((g.used - 1) * g.len - 1), len_(g.len),
          last_(g.used - 1) {}
    const double* at() const { return at_; }
    void next() {
        if (row_ != 0) {
            at_ -= len_;
            --row_;
        } else {
            at_ += wrap_;
            row_ = last_;
        }
    }

  private:
    const double* at_;
    ptrdiff_t row_, wrap_, len_, last_;
};

template <>
class TapWalk<true> {
  public:
    TapWalk(const double* rows, const RowShape& g) : at_(rows + g.top) {}
    const double* at() const { return at_; }
    void next() {
        --at_;
#if defined(__x86_64__)
        // Tap j + 2's loads are then tap j's, one vector over.  GCC's
        // predictive commoning (-O3) would carry them from one tap to the
        // next, which beside eight sums in 16 registers spills in the
        // 128-bit build (256 taps at U = D = 1: 37.3 instead of 31.0 ns per
        // output, measured); the empty statement hides where the pointer
        // went.  With 8 registers (32-bit x86) the sums spill either way and
        // the carried loads save more than they cost (48.5 against 61.6 ns).
        __asm__("" : "+r"(at_));
#endif
    }

  private:
    const double* at_;
};

// Outputs at .. at + K kDoubleLanes - 1 of a piece (counted from the rows'
// start) in K vectors of sums, one lane each, handed to emit4 four at a
// time.
template <int K, bool Contiguous, class Taps, class Emit>
inline void phaseVectors(const Taps& taps, int64_t nb, const RowShape& g, const double* rows, int64_t at,
                         Emit& emit4) {
    Doubles a[K];
    for (int i = 0; i < K; ++i) a[i] = splatDoubles(0.0);
    TapWalk<Contiguous> w(rows + at, g);
    for (int64_t j = 0; j < nb; ++j, w.next()) {
        const Doubles t = splatDoubles(taps[j]);
        const double* xs = w.at();
        for (int i = 0; i < K; ++i) a[i] = add(a[i], mul(t, loadu<Doubles>(xs + kDoubleLanes * i)));
    }
    for (int i = 0; i < K / kPerFour; ++i) emit4(at + 4 * i, narrowFour(a + kPerFour * i));
}

// Outputs p < count of a place, `piece` at a time, over the rows from
// `rows` on: output p's newest input is stream input q + p R (hist: the
// history, for the outputs that reach before the block; null where none
// does).
template <bool Contiguous, class Taps, class Emit>
inline void phasePieces(const Taps& taps, int64_t nb, const float* hist, const float* x, int64_t q, int64_t R,
                        int64_t count, int64_t piece, double* rows, Emit& emit4, float* out, int64_t outStride) {
    const RowShape g = rowShape(nb, R, piece);
    for (int64_t p0 = 0; p0 < count; p0 += piece) {
        const int64_t b = count - p0 < piece ? count - p0 : piece;
        // The piece reads stream inputs q + p0 R - nb + 1 .. q + (p0 + b - 1) R,
        // b + keep of them in row rho.  The first keep are the last of the
        // previous piece's row, moved down rather than widened again.
        const int64_t oldest = q + p0 * R - (nb - 1);
        for (ptrdiff_t rho = 0; rho < g.used; ++rho) {
            double* const row = rows + rho * g.len;
            const ptrdiff_t keep = g.keep(rho);
            if (p0 == 0)
                widenStreamRow<Contiguous>(hist, x, oldest + rho, R, keep, row);
            else
                moveDown(row, piece, keep);
            widenStreamRow<Contiguous>(hist, x, oldest + rho + keep * R, R, b, row + keep);
        }
        // Eight vectors at a time, then the piece's last groups of four
        // outputs together, as many chains as they fill vectors.
        auto emitAt = [&emit4, p0](int64_t p, v4f r) { emit4(p0 + p, r); };
        int64_t p = 0;
        for (; p + kBatch <= b; p += kBatch) phaseVectors<8, Contiguous>(taps, nb, g, rows, p, emitAt);
        const int groups = static_cast<int>((b - p) / 4);
        switch (groups * kPerFour) {
            case 7: phaseVectors<7, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 6: phaseVectors<6, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 5: phaseVectors<5, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 4: phaseVectors<4, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 3: phaseVectors<3, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 2: phaseVectors<2, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            case 1: phaseVectors<1, Contiguous>(taps, nb, g, rows, p, emitAt); break;
            default: break;
        }
        p += 4 * groups;
        for (; p < b; ++p) {
            double acc = 0.0;
            TapWalk<Contiguous> w(rows + p, g);
            for (int64_t j = 0; j < nb; ++j, w.next()) acc = acc + taps[j] * *w.at();
            out[(p0 + p) * outStride] = static_cast<float>(acc);
        }
    }
}

// The main schedule for a place (see phasePlan), with the scratch in its
// frame.  One function for each way of taking the taps, so that a call's
// frame holds the spills of one of them only.
template <bool Contiguous, bool WidenTaps>
[[gnu::noinline]] void phaseSums(const float* tb, int32_t U, int64_t nb, const float* hist, const float* x, int64_t q,
                                 int64_t R, int64_t count, int64_t piece, float* out, int64_t outStride) {
    alignas(32) double scratch[kPhaseScratch];
    auto emit4 = [out, outStride](int64_t p, v4f r) {
        if (outStride == 1) {
            storeu(out + p, r);
        } else {
            alignas(16) float lanes[4];
            store(lanes, r);
            for (int l = 0; l < 4; ++l) out[(p + l) * outStride] = lanes[l];
        }
    };
    if constexpr (WidenTaps) {
        for (int64_t j = 0; j < nb; ++j) scratch[j] = static_cast<double>(tb[j * U]);
        phasePieces<Contiguous>(WidenedTaps{scratch}, nb, hist, x, q, R, count, piece, scratch + tapSlots(nb), emit4,
                                out, outStride);
    } else {
        phasePieces<Contiguous>(CallerTaps{tb, U}, nb, hist, x, q, R, count, piece, scratch, emit4, out, outStride);
    }
}

// out[p * outStride] = sum over j < nb of tb[j U] * xq[p R - j], p < count,
// for the branches and rates the main schedule does not take; xq[p R - j]
// never reaches before the block.
template <bool Contiguous>
[[gnu::noinline]] void directSums(const float* tb, int32_t U, int64_t nb, const float* xq, int64_t R, float* out,
                                  int64_t outStride, int64_t count) {
    auto emit = [&](int64_t p, v4f r0, v4f r1) {
        if (outStride == 1) {
            storeu(out + p, r0);
            storeu(out + p + 4, r1);
        } else {
            alignas(16) float lanes[8];
            store(lanes, r0);
            store(lanes + 4, r1);
            for (int l = 0; l < 8; ++l) out[(p + l) * outStride] = lanes[l];
        }
    };
    int64_t p = 0;
#if !defined(VELKOR_SIMD_SCALAR) && defined(__AVX__)
    for (; p + 16 <= count; p += 16) {
        v4f r[4];
        wideSums<Contiguous, 2>(tb, U, nb, xq + p * R, R, r);
        emit(p, r[0], r[1]);
        emit(p + 8, r[2], r[3]);
    }
    for (; p + 8 <= count; p += 8) {
        v4f r[2];
        wideSums<Contiguous, 1>(tb, U, nb, xq + p * R, R, r);
        emit(p, r[0], r[1]);
    }
#else
    for (; p + 8 <= count; p += 8) {
        const float* base = xq + p * R;
        v2d a0 = splatD(0.0), a1 = a0, a2 = a0, a3 = a0;
        for (int64_t j = 0; j < nb; ++j) {
            const v2d t = splatD(static_cast<double>(tb[j * U]));
            const float* s = base - j;
            const v4f lo = fourInputs<Contiguous>(s, R);
            const v4f hi = fourInputs<Contiguous>(s + 4 * R, R);
            a0 = add(a0, mul(t, widenLow(lo)));
            a1 = add(a1, mul(t, widenHigh(lo)));
            a2 = add(a2, mul(t, widenLow(hi)));
            a3 = add(a3, mul(t, widenHigh(hi)));
        }
        emit(p, narrow(a0, a1), narrow(a2, a3));
    }
#endif
    for (; p < count; ++p) {
        const float* base = xq + p * R;
        double acc = 0.0;
        for (int64_t j = 0; j < nb; ++j)
            acc = acc + static_cast<double>(tb[j * U]) * static_cast<double>(base[-j]);
        out[p * outStride] = static_cast<float>(acc);
    }
}

// out[p * outStride] = sum over j < nb of tb[j U] * v(q + p R - j), p < count,
// with v the stream of the block x and, before it, the history hist.  hist
// is null where no window reaches before the block.  The schedules are
// functions of their own, so that a call's stack holds one of them only.
template <bool Contiguous>
void stridedSums(const float* tb, int32_t U, int64_t nb, const float* hist, const float* x, int64_t q, int64_t R,
                 float* out, int64_t outStride, int64_t count) {
    if (const PhasePlan plan = phasePlan(nb, R); plan.piece > 0) {
        if (plan.widenedTaps)
            phaseSums<Contiguous, true>(tb, U, nb, hist, x, q, R, count, plan.piece, out, outStride);
        else
            phaseSums<Contiguous, false>(tb, U, nb, hist, x, q, R, count, plan.piece, out, outStride);
    } else if (hist) {
        // The few outputs before the block's history runs out, on rates the
        // main schedule does not take: one at a time, the terms on the block
        // first (stream input q + p R - j for j up to q + p R), then those on
        // the history.
        for (int64_t p = 0; p < count; ++p) {
            const int64_t newest = q + p * R;
            const int64_t inBlock = newest < 0 ? 0 : (newest < nb ? newest + 1 : nb);
            double acc = 0.0;
            int64_t j = 0;
            for (; j < inBlock; ++j)
                acc = acc + static_cast<double>(tb[j * U]) * static_cast<double>(x[newest - j]);
            for (; j < nb; ++j)
                acc = acc + static_cast<double>(tb[j * U]) * static_cast<double>(hist[j - newest - 1]);
            out[p * outStride] = static_cast<float>(acc);
        }
    } else {
        directSums<Contiguous>(tb, U, nb, x + q, R, out, outStride, count);
    }
}

}  // namespace

template <KernelWidth Width>
void multiRateBlockAt(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu, int32_t D,
                      int32_t Pd, const float* x, float* y, int32_t numIters) {
    // Counts in 64 bits: D * numIters inputs and U * numIters outputs need
    // not fit in 32.
    const int64_t inputs = static_cast<int64_t>(D) * numIters;
    const int64_t outputs = static_cast<int64_t>(U) * numIters;
    const int64_t longest = N / U + (N % U != 0);  // ceil(N / U), the history kept

    // From output tA on, q(t) >= longest - 1, so no window reaches before the
    // block.  (longest - 1) * U < N keeps this in range.
    const int64_t need = (longest - 1) * U + Pu - Pd;
    int64_t tA = need <= 0 ? 0 : (need + D - 1) / D;
    if (tA > outputs) tA = outputs;

    // Outputs t0, t0 + 1, ... below t1 are taken by their place rho in the
    // pattern: t0 + rho, t0 + rho + W, ..., their inputs read through hist
    // where they reach before the block.
    const int64_t g = gcd(U, D);
    const int64_t W = U / g;
    const int64_t R = D / g;
    // The outputs whose windows reach into the history, then the rest (the
    // same floats in the same order either way, so the same bits as one by
    // one through the history, only more at a time).
    for (int part = 0; part < 2; ++part) {
        const int64_t t0 = part == 0 ? 0 : tA;
        const int64_t t1 = part == 0 ? tA : outputs;
        const float* const hist = part == 0 ? d : nullptr;
        for (int64_t rho = 0; rho < W && t0 + rho < t1; ++rho) {
            const int64_t t = t0 + rho;
            const int64_t rel = Pd + t * D - Pu;
            const int64_t q = rel >= 0 ? rel / U : -((-rel + U - 1) / U);
            const int64_t b = rel - q * U;
            const int64_t count = (t1 - t + W - 1) / W;
            const int64_t nb = branchTaps(N, U, b);
            if (R == 1)
                stridedSums<true>(taps + b, U, nb, hist, x, q, R, y + t, W, count);
            else
                stridedSums<false>(taps + b, U, nb, hist, x, q, R, y + t, W, count);
        }
    }

    // The delay line as the pushes would leave it: when fewer inputs than
    // delay elements arrived, the older history moves up; then the newest
    // inputs, newest first.
    if (inputs < L) shiftUpFloats(d, inputs, L - inputs);
    const int64_t reload = inputs < longest ? inputs : longest;
    for (int64_t k = 0; k < reload; ++k) d[k] = x[inputs - 1 - k];
}

template void multiRateBlockAt<kBuildWidth>(const float*, int32_t, float*, int32_t, int32_t, int32_t, int32_t,
                                            int32_t, const float*, float*, int32_t);

}  // namespace velkor::fir
