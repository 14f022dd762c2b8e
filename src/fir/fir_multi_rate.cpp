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
// output's order, so every target's build (see width_kernels.h) gives the
// same bits.  The outputs whose windows reach back into the history are few
// (they end before step max(U, N) + D); they take the same schedule, reading
// the history where the block has not begun yet.
//
// Hosts run filters on small worker stacks, so everything here lives within
// a few KiB of frame (see kPhaseScratch); the pieces are sized to that, and a
// piece's size changes no output's sums, only how many are formed at once.
#include <cstddef>

#include "core/simd.h"
#include "fir/tovfirl_kernels.h"

namespace velkor::fir {

using namespace simd;

namespace {

// The target's vectors: the sums are vectors of double lanes, kSumLanes
// outputs each; a vector of floats holds the inputs of two of them.
using Floats = Target::Floats;
using Doubles = Target::Doubles;
constexpr int kLanes = Target::kLanes;
constexpr int kSumLanes = kLanes / 2;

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

// Consecutive lanes of the strided input, xs[0], xs[R], xs[2R], ...,
// widened to double.
template <bool Contiguous>
inline Doubles widenedInputs(const float* xs, int64_t R) {
    if constexpr (Contiguous) return loadWidened<Doubles>(xs);
    return loadWidenedStrided<Doubles>(xs, R);
}

// The sums of V kLanes outputs from base on (a[i]'s inputs from
// base + i kSumLanes R on) for directSums, each lane summing its own
// output's products in increasing tap order.  Two vectors' chains per
// kLanes outputs are too few to hide the adder's latency, so the long runs
// take V = 2.
template <bool Contiguous, int V>
inline void laneSums(const float* tb, int32_t U, int64_t nb, const float* base, int64_t R, Doubles (&a)[2 * V]) {
    for (int i = 0; i < 2 * V; ++i) a[i] = splat<Doubles>(0.0);
    auto step = [&](int v, int64_t j, Doubles lo, Doubles hi) {
        const Doubles t = splat<Doubles>(static_cast<double>(tb[j * U]));
        a[2 * v] = add(a[2 * v], mul(t, lo));
        a[2 * v + 1] = add(a[2 * v + 1], mul(t, hi));
    };
    int64_t j = 0;
    if (!Contiguous && R == 4) {
        // Decimation by four: the inputs of four taps in a row for a vector
        // of outputs are the 4 kLanes floats from base - j - 3 on, read as
        // four vectors and transposed (each group of four lanes holds four
        // outputs' rows), instead of one float at a time.  The same range is
        // read; only the loads change.
        for (; j + 4 <= nb; j += 4) {
            for (int v = 0; v < V; ++v) {
                const float* c = base + 4 * kLanes * v - j - 3;
                Floats r0 = loadGroups<Floats>(c, 16), r1 = loadGroups<Floats>(c + 4, 16);
                Floats r2 = loadGroups<Floats>(c + 8, 16), r3 = loadGroups<Floats>(c + 12, 16);
                transpose(r0, r1, r2, r3);  // r3: tap j, r2: tap j + 1, r1: tap j + 2, r0: tap j + 3
                step(v, j, widenLow(r3), widenHigh(r3));
                step(v, j + 1, widenLow(r2), widenHigh(r2));
                step(v, j + 2, widenLow(r1), widenHigh(r1));
                step(v, j + 3, widenLow(r0), widenHigh(r0));
            }
        }
    }
    for (; j < nb; ++j) {
        for (int v = 0; v < V; ++v) {
            const float* s = base + kLanes * v * R - j;
            step(v, j, widenedInputs<Contiguous>(s, R), widenedInputs<Contiguous>(s + kSumLanes * R, R));
        }
    }
}

// Outputs p .. p + kSumLanes - 1 at out[p * outStride], ..., from a vector
// of their sums, each rounded once to float.
inline void storeOutputs(float* out, int64_t outStride, int64_t p, Doubles sums) {
    if (outStride == 1) {
        storeNarrowed(out + p, sums);
    } else {
        float lanes[kSumLanes];
        storeNarrowed(lanes, sums);
        for (int l = 0; l < kSumLanes; ++l) out[(p + l) * outStride] = lanes[l];
    }
}

// The main schedule: the outputs of a place are worked through in pieces,
// and each piece first widens the inputs its windows read to double once,
// split by phase: row rho holds the inputs R apart that start rho after the
// piece's oldest one.  Outputs p and p + 1 read their input for tap j one
// place apart in the same row, so consecutive outputs' operands for a tap
// are doubles in a row, loaded as they are.  Each input is then converted
// once rather than once for every tap that weighs it, and no lanes are
// gathered or transposed per tap.  Every output keeps its own lane and the
// same sums on every target: acc = acc + t_j * x, j in increasing order,
// from 0.  Eight vectors of sums at a time keep the adders busy (32 outputs
// at avx, 16 at sse2).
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

constexpr int kPerFour = 4 / kSumLanes;  // vectors of sums for four outputs
constexpr int64_t kBatch = 8 * kSumLanes;  // outputs of eight vectors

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

// xs[0], xs[R], ..., xs[(n - 1) R] widened to double into row[0 .. n-1],
// four at a time, then one by one.  Steps of a vector of doubles each (two
// at sse2) with a shorter rest were slower on the short rows of blocks of a
// few outputs, measured.
template <bool Contiguous>
inline void widenRow(const float* xs, int64_t R, int64_t n, double* row) {
    int64_t m = 0;
    for (; m + 4 <= n; m += 4)
        for (int h = 0; h < 4; h += kSumLanes) storeu(row + m + h, widenedInputs<Contiguous>(xs + (m + h) * R, R));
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
    for (; m + kSumLanes <= n; m += kSumLanes) storeu(row + m, loadu<Doubles>(row + by + m));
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
        // Tap j + 2's loads are then tap j's, one vector over.  GCC's
        // predictive commoning (-O3) would carry them from one tap to the
        // next, which beside eight sums in 16 registers spills at sse2 (256
        // taps at U = D = 1: 37.3 instead of 31.0 ns per output, measured);
        // the empty statement hides where the pointer went.  With 8
        // registers (32-bit x86) the sums spill either way and the carried
        // loads save more than they cost (48.5 against 61.6 ns).
        if constexpr (Target::kRegisters == 16) __asm__("" : "+r"(at_));
    }

  private:
    const double* at_;
};

// Outputs at .. at + K kSumLanes - 1 of a piece (counted from the rows'
// start) in K vectors of sums, one lane each, each vector handed to emit
// with its first output.
template <int K, bool Contiguous, class Taps, class Emit>
inline void phaseVectors(const Taps& taps, int64_t nb, const RowShape& g, const double* rows, int64_t at,
                         Emit& emit) {
    Doubles a[K];
    for (int i = 0; i < K; ++i) a[i] = splat<Doubles>(0.0);
    TapWalk<Contiguous> w(rows + at, g);
    for (int64_t j = 0; j < nb; ++j, w.next()) {
        const Doubles t = splat<Doubles>(taps[j]);
        const double* xs = w.at();
        for (int i = 0; i < K; ++i) a[i] = add(a[i], mul(t, loadu<Doubles>(xs + kSumLanes * i)));
    }
    for (int i = 0; i < K; ++i) emit(at + kSumLanes * i, a[i]);
}

// Outputs p < count of a place, `piece` at a time, over the rows from
// `rows` on: output p's newest input is stream input q + p R (hist: the
// history, for the outputs that reach before the block; null where none
// does).
template <bool Contiguous, class Taps, class Emit>
inline void phasePieces(const Taps& taps, int64_t nb, const float* hist, const float* x, int64_t q, int64_t R,
                        int64_t count, int64_t piece, double* rows, Emit& emit, float* out, int64_t outStride) {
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
        auto emitAt = [&emit, p0](int64_t p, Doubles sums) { emit(p0 + p, sums); };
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
    auto emit = [out, outStride](int64_t p, Doubles sums) { storeOutputs(out, outStride, p, sums); };
    if constexpr (WidenTaps) {
        for (int64_t j = 0; j < nb; ++j) scratch[j] = static_cast<double>(tb[j * U]);
        phasePieces<Contiguous>(WidenedTaps{scratch}, nb, hist, x, q, R, count, piece, scratch + tapSlots(nb), emit,
                                out, outStride);
    } else {
        phasePieces<Contiguous>(CallerTaps{tb, U}, nb, hist, x, q, R, count, piece, scratch, emit, out, outStride);
    }
}

// out[p * outStride] = sum over j < nb of tb[j U] * xq[p R - j], p < count,
// for the branches and rates the main schedule does not take; xq[p R - j]
// never reaches before the block.
template <bool Contiguous>
[[gnu::noinline]] void directSums(const float* tb, int32_t U, int64_t nb, const float* xq, int64_t R, float* out,
                                  int64_t outStride, int64_t count) {
    int64_t p = 0;
    for (; p + 2 * kLanes <= count; p += 2 * kLanes) {
        Doubles a[4];
        laneSums<Contiguous, 2>(tb, U, nb, xq + p * R, R, a);
        for (int i = 0; i < 4; ++i) storeOutputs(out, outStride, p + kSumLanes * i, a[i]);
    }
    for (; p + kLanes <= count; p += kLanes) {
        Doubles a[2];
        laneSums<Contiguous, 1>(tb, U, nb, xq + p * R, R, a);
        for (int i = 0; i < 2; ++i) storeOutputs(out, outStride, p + kSumLanes * i, a[i]);
    }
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

template <>
void multiRateBlockAt<kBuildWidth>(const float* taps, int32_t N, float* d, int32_t L, int32_t U, int32_t Pu,
                                   int32_t D, int32_t Pd, const float* x, float* y, int32_t numIters) {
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

}  // namespace velkor::fir
