// The vector functions on random bit patterns at random lengths and
// misalignments, element by element against their definitions: exact
// results where the arithmetic is one IEEE operation or a bit operation
// (scale, absolute value, threshold, the square root's exact path), ulp
// budgets against double references elsewhere (the square root's estimate
// path, the logarithm's two paths, the conversions), and the documented
// special values and reports.  Misaligned arrays must also give the bits of
// aligned ones.
#include "fuzz_support.h"
#include "vector/vector_checks.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::bitsOf;
using fuzz::Floats;
using fuzz::floatOf;
using test::ulpError;

namespace {

// With the sign masked off, infinity is exactly 0x7F800000 and a larger value has a nonzero
// fraction, so 0xFFC00000 counts as a NaN and 0xFF800000 does not.
bool isNaN(uint32_t b) { return (b & 0x7FFFFFFFu) > 0x7F800000u; }
// The unsigned comparison also rejects negatives, since a set sign bit makes the pattern at least
// 0x80000000; zeros, subnormals, infinities and NaNs fall outside the range too.
bool positiveNormal(uint32_t b) { return b >= 0x00800000u && b < 0x7F800000u; }

// kOps must stay last: it is the number of operations, and kOps - 1 is the upper end of the random
// choice.
enum Op { Mpy, Abs, Sqrt, Thresh, Ln, ToPolar, ToCart, kOps };

// Mpy, Abs, Sqrt and Thresh overwrite a and ignore b and c. Ln reads a and writes b, which may be
// the same array. ToPolar reads n interleaved pairs from a and writes magnitudes to b and phases
// to c; ToCart reads magnitudes from a and phases from b and writes interleaved pairs to c.
void run(Op op, float* a, float* b, float* c, int32_t n, float val, int32_t relation) {
    switch (op) {
        case Mpy: tovsbMpy1(val, a, n); break;
        case Abs: tovsbAbs1(a, n); break;
        case Sqrt: tovsbSqrt1(a, n); break;
        case Thresh: tovsbThresh1(a, n, val, relation); break;
        case Ln: tovsbLn2(a, b, n); break;
        case ToPolar: tovcbCartToPolar(a, b, c, n); break;
        case ToCart: tovcbPolarToCart(a, b, c, n); break;
        default: break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The parameters are drawn in the same order for every operation, whether it uses them or not.
    // Reordering the draws changes what an already saved input means.
    const Op op = static_cast<Op>(in.ConsumeIntegralInRange<int>(0, kOps - 1));
    const int32_t n = in.ConsumeIntegralInRange<int32_t>(1, 200);
    // Elements of a braced list are evaluated left to right, so the order of these three draws is
    // fixed, unlike that of function arguments.
    const size_t m[3] = {in.ConsumeIntegralInRange<size_t>(0, 3), in.ConsumeIntegralInRange<size_t>(0, 3),
                         in.ConsumeIntegralInRange<size_t>(0, 3)};
    const float val = floatOf(in.ConsumeIntegral<uint32_t>());
    const int32_t relation = in.ConsumeIntegralInRange<int32_t>(-1, 2);
    const bool inPlaceLn = in.ConsumeBool();
    const size_t N = static_cast<size_t>(n);
    // Array sizes: a is the input (2n floats for a complex input), b and c outputs
    // or the second input.
    const size_t na = op == ToPolar ? 2 * N : N, nb = N, nc = op == ToCart ? 2 * N : N;
    std::vector<float> a(na), b(nb);
    // Once the fuzzer's bytes run out the provider returns the low end of the range, so a short
    // input leaves +0.0 in the remaining elements.
    for (float& v : a) v = floatOf(in.ConsumeIntegral<uint32_t>());
    if (op == ToCart)
        for (float& v : b) v = floatOf(in.ConsumeIntegral<uint32_t>());

    fuzz::Recorder rec;
    // Aligned first, then misaligned: the same bits.
    std::vector<float> outA[2], outB[2], outC[2];
    for (int pass = 0; pass < 2; ++pass) {
        // Arrays an operation does not touch keep the constructor's fill pattern in both passes,
        // which lets the comparisons after the loop run on B and C for every operation.
        Floats A(na, pass ? m[0] : 0), B(nb, pass ? m[1] : 0), C(nc, pass ? m[2] : 0);
        A.assign(a);
        if (op == ToCart) B.assign(b);
        float* lnDst = op == Ln && inPlaceLn ? A.data() : B.data();
        // Without this, a square root report from the aligned pass would be counted again in the
        // misaligned one.
        rec.clear();
        run(op, A.data(), op == Ln ? lnDst : B.data(), C.data(), n, val, relation);
        if (op == Sqrt) {
            // The sign bit decides, not a comparison with zero, so -0.0 and NaNs with the sign set
            // count too. However many such elements there are, one call must report exactly once.
            bool anySign = false;
            for (float v : a) anySign |= (bitsOf(v) >> 31) != 0;
            FUZZ_CHECK(rec.reports().size() == (anySign ? 1u : 0u), "square root: %zu reports, sign bits %d",
                       rec.reports().size(), anySign);
            if (anySign)
                FUZZ_CHECK(rec.reports()[0].status == STATUS_BAD_ARGUMENT &&
                               rec.reports()[0].context == "Element of input vector is negative",
                           "square root: wrong report");
        } else {
            FUZZ_CHECK(rec.empty(), "operation %d reported", op);
        }
        outA[pass] = A.values();
        // After an in-place logarithm the result lies in A; storing it as outB lets the checks
        // below read one place in both cases.
        outB[pass] = op == Ln && inPlaceLn ? A.values() : B.values();
        outC[pass] = C.values();
        if (op == Ln && !inPlaceLn) FUZZ_CHECK(fuzz::sameBits(A.data(), a.data(), na), "logarithm changed its input");
        if (op == ToPolar || op == ToCart)
            FUZZ_CHECK(fuzz::sameBits(A.data(), a.data(), na), "conversion changed its input");
    }
    // The square root alone may differ: which path a group takes depends on
    // the group's members, and groups are formed on the running address.
    if (op != Sqrt)
        FUZZ_CHECK(std::memcmp(outA[0].data(), outA[1].data(), na * 4) == 0,
                   "operation %d: misalignment changed the result (first array)", op);
    // memcmp compares bits, so equal NaNs match here, where a float comparison would call them
    // different.
    FUZZ_CHECK(std::memcmp(outB[0].data(), outB[1].data(), nb * 4) == 0, "misalignment changed the result");
    FUZZ_CHECK(std::memcmp(outC[0].data(), outC[1].data(), nc * 4) == 0, "misalignment changed the result");

    // The value checks read the aligned pass only; for all operations but the square root, the
    // comparison above has tied the misaligned pass to the same bits.
    const std::vector<float>& A = outA[0];
    for (size_t i = 0; i < N; ++i) {
        const uint32_t x = bitsOf(a[i]);
        switch (op) {
            case Mpy:
                // Two NaNs match whatever their payloads, because the kernel and the compiled
                // product may carry over a different operand's NaN.
                FUZZ_CHECK(bitsOf(A[i]) == bitsOf(a[i] * val) || (isNaN(bitsOf(A[i])) && isNaN(bitsOf(a[i] * val))),
                           "scale: element %zu", i);
                break;
            case Abs: FUZZ_CHECK(bitsOf(A[i]) == (x & 0x7FFFFFFFu), "abs: element %zu", i); break;
            case Thresh: {
                // A NaN element fails either comparison and so becomes val, as does an equal one:
                // -0.0 against a val of +0.0 must give +0.0. With CLIP_BELOW and val 1, 3 stays 3
                // and -2 becomes 1.
                const float want = relation == CLIP_BELOW ? (a[i] > val ? a[i] : val) : (a[i] < val ? a[i] : val);
                FUZZ_CHECK(bitsOf(A[i]) == bitsOf(want), "threshold %d: element %zu %08x -> %08x, want %08x", relation,
                           i, x, bitsOf(A[i]), bitsOf(want));
                break;
            }
            case Sqrt: {
                const uint32_t got = bitsOf(A[i]);
                // -0.0 is tested first because it keeps its sign, while the next branch expects
                // +0.0 for everything else with the sign bit set.
                if (x == 0x80000000u)
                    FUZZ_CHECK(got == x, "square root of -0.0 gave %08x", got);
                else if ((x >> 31) || isNaN(x) || x == 0)
                    FUZZ_CHECK(got == 0, "square root of %08x gave %08x, want +0.0", x, got);
                else if (positiveNormal(x))
                    FUZZ_CHECK(ulpError(A[i], std::sqrt(static_cast<double>(a[i]))) <= 5.0,
                               "square root of %08x: %08x beyond 5 ulp", x, got);
                break;
            }
            case Ln: {
                const uint32_t got = bitsOf(outB[0][i]);
                // The first n % 4 elements take the scalar path and the rest go in groups of four:
                // with n = 10, elements 0 and 1 are scalar and 2 to 9 are not.
                const bool scalar = i < N % 4;
                // The branch order matters: both zeros go first, then negatives, then NaNs by
                // path. A scalar NaN of either sign reaches the last branch and must come back
                // with only its quiet bit set, as 0x7F800001 to 0x7FC00001.
                if (x == 0)
                    FUZZ_CHECK(got == 0xFF800000u, "ln(+0) gave %08x", got);
                else if (x == 0x80000000u)
                    FUZZ_CHECK(got == (scalar ? 0xFF800000u : 0xFFC00000u), "ln(-0) at %zu gave %08x", i, got);
                else if ((x >> 31) && !isNaN(x))
                    FUZZ_CHECK(got == 0xFFC00000u, "ln of negative %08x gave %08x", x, got);
                else if ((x >> 31) && !scalar)
                    FUZZ_CHECK(got == 0xFFC00000u, "ln of NaN %08x (vector path) gave %08x", x, got);
                else if (positiveNormal(x) || (scalar && x < 0x7F800000u))
                    FUZZ_CHECK(ulpError(outB[0][i], std::log(static_cast<double>(a[i]))) <= (scalar ? 1.0 : 7.0),
                               "ln(%08x) at %zu of %d: %08x beyond budget", x, i, n, got);
                else if (scalar && x == 0x7F800000u)
                    FUZZ_CHECK(got == x, "ln(+inf) gave %08x", got);
                else if (scalar && isNaN(x))
                    FUZZ_CHECK(got == (x | 0x00400000u), "ln of NaN %08x gave %08x", x, got);
                break;
            }
            case ToPolar: {
                const float re = a[2 * i], im = a[2 * i + 1];
                const float mag = outB[0][i], ph = outC[0][i];
                // A NaN part counts as zero, so (-2, NaN) must give magnitude 2 and phase
                // 0x40490FDB, the float nearest pi.
                const bool imZero = im == 0.0f || std::isnan(im), reZero = re == 0.0f || std::isnan(re);
                if (imZero && reZero)
                    FUZZ_CHECK(bitsOf(mag) == 0 && bitsOf(ph) == 0, "polar of (%08x, %08x)", bitsOf(re), bitsOf(im));
                else if (imZero && re < 0)
                    FUZZ_CHECK(bitsOf(mag) == bitsOf(-re) && bitsOf(ph) == 0x40490FDBu, "polar of negative real");
                else if (imZero)
                    FUZZ_CHECK(bitsOf(mag) == bitsOf(re) && bitsOf(ph) == 0, "polar of positive real");
                else if (std::isfinite(re) && std::isfinite(im)) {
                    // Squares of floats neither overflow nor underflow in double, so the reference
                    // holds over the whole finite range. This m hides the misalignment array.
                    const double m = std::sqrt(double(re) * re + double(im) * im);
                    FUZZ_CHECK(ulpError(mag, m) <= 1.0, "magnitude of (%08x, %08x)", bitsOf(re), bitsOf(im));
                    FUZZ_CHECK(ulpError(ph, std::atan2(double(im), double(re))) <= 1.0, "phase of (%08x, %08x)",
                               bitsOf(re), bitsOf(im));
                }
                break;
            }
            case ToCart: {
                const float mg = a[i], ph = b[i];
                // An infinite or NaN magnitude or phase has no reference value here; such elements
                // are covered only by the comparison between the passes.
                if (std::isfinite(mg) && std::isfinite(ph)) {
                    FUZZ_CHECK(ulpError(outC[0][2 * i], std::cos(double(ph)) * mg) <= 1.0, "real part of %08x, %08x",
                               bitsOf(mg), bitsOf(ph));
                    FUZZ_CHECK(ulpError(outC[0][2 * i + 1], std::sin(double(ph)) * mg) <= 1.0,
                               "imaginary part of %08x, %08x", bitsOf(mg), bitsOf(ph));
                }
                break;
            }
            default: break;
        }
    }
    return 0;
}
