// Module "tovffts": the real transform (tovsRealFft) and the packed-spectrum
// transform (tovsCcsFft), both in place on 2^order floats.
//
// Both view the n = 2^order real values as N = n/2 complex values
// z[m] = samps[2m] + j samps[2m+1] and run an N-point complex transform on
// them; a split step converts between that transform and the n-point real
// one, and the terms X[0] and X[n/2] are formed apart in double precision.
#include <bit>
#include <cstdint>

#include "core/context.h"
#include "core/pieces.h"
#include "fft/fft_core.h"
#include "fft/fft_tables.h"
#include "velkor/velkor.h"

namespace {

constexpr const char* kModule = "tovffts";

// 2^-order, the inverse's factor: 1/n is exact in float, so it is put
// together from its exponent field rather than divided out.  order <= 31, so
// the exponent 127 - order is that of a normal float.
float inverseSize(int32_t order) { return std::bit_cast<float>(static_cast<uint32_t>(127 - order) << 23); }

// Scales `count` floats by 2^-order with tovsbMpy1.  Its length is a 32-bit
// count, and order 31 has more floats than that, so the largest arrays are
// scaled in pieces (the factor is applied element by element, so the pieces
// change no value).  The transforms of 16 complex points and more multiply by
// the same factor in their last pass instead, which gives the same product
// for every element without a pass of its own.
void scaleByInverseSize(float* samps, int64_t count, int32_t order) {
    const float v = inverseSize(order);
    constexpr int64_t kPiece = int64_t{1} << 30;  // floats per call, inside a 32-bit count
    velkor::forEachPiece(count, kPiece, [&](int64_t at, int64_t n) { tovsbMpy1(v, samps + at, static_cast<int32_t>(n)); });
}

// What both transforms do before their arithmetic, in this order: a release
// request, the order checks, the tables of the order (from 2 on), a
// tables-only request, and the checks of samps and of the direction flags.
// True when the transform is to run; the session then holds the tables
// until it ends with the front.
bool prepareTransform(const char* name, float* samps, int32_t order, int32_t flags, velkor::fft::SplitKind kind,
                      velkor::fft::FftSession* session) {
    using namespace velkor;
    using namespace velkor::fft;
    if (flags & FFT_RELEASE) {
        releaseFftTables(order, kind);
        return false;
    }
    if (order < 0) { reportError(STATUS_BAD_ARGUMENT, name, "order<0", kModule, __LINE__); return false; }
    if (order > 31) { reportError(STATUS_BAD_ARGUMENT, name, "order>31", kModule, __LINE__); return false; }
    if (order >= 2) {
        const Acquired got = acquireFftTables(order, kind, session, (flags & FFT_TABLES_ONLY) == 0);
        if (got == Acquired::TablesMissing) { reportError(STATUS_OUT_OF_MEMORY, name, "No working Twd memory", kModule, __LINE__); return false; }
        if (got == Acquired::NoWorkBuffer) { reportError(STATUS_OUT_OF_MEMORY, name, "No working Twd memory", kModule, __LINE__); return false; }
    }
    if (flags & FFT_TABLES_ONLY) return false;
    if (!samps) { reportError(STATUS_BAD_ARGUMENT, name, "samps==0", kModule, __LINE__); return false; }
    if ((flags & 1) && (flags & 2)) { reportError(STATUS_BAD_ARGUMENT, name, "(flags & 1) && (flags & 2)", kModule, __LINE__); return false; }
    if ((flags & 1) == 0 && (flags & 2) == 0) { reportError(STATUS_BAD_ARGUMENT, name, "(flags & 1)==0 && (flags & 2)==0", kModule, __LINE__); return false; }
    return true;
}

}  // namespace

extern "C" VELKOR_FRONT void VELKOR_CALL tovsRealFft(float* samps, int32_t order, int32_t flags) {
    using namespace velkor;
    using namespace velkor::fft;
    FftSession session;
    if (!prepareTransform("tovsRealFft", samps, order, flags, SplitKind::Real, &session)) return;
    const FftTables& t = session.tables;

    if (order == 0) {
        samps[1] = 0.0f;
        return;
    }
    const int32_t direction = (flags & FFT_FORWARD) ? 1 : -1;
    const int64_t n = int64_t{1} << order;
    const int64_t N = n / 2;
    const bool scaled = (flags & FFT_INVERSE) && !(flags & FFT_UNSCALED);
    // From N = 8 on the split step, which writes all but Z[0] and Z[N/2],
    // multiplies by 1/n as it stores; those two are scaled here.
    const float v = scaled && N >= 8 ? inverseSize(order) : 0.0f;
    // The split step leaves Z[0] alone, so the small forward sizes run it
    // together with the complex transform before Z[0] is read.
    const bool small = direction > 0 && N >= 16 && N <= kSmallRealMaxPoints;
    if (small) {
        smallRealForward(samps, N, t);
    } else if (order >= 2) {
        permutedComplexFft(samps, N, direction, t);
    }
    // Z[0] = (r, i) gives X[0] = r + i and X[n/2] = r - i, both real.
    const double r = samps[0], i = samps[1];
    samps[0] = static_cast<float>(r + i);
    const double e = r - i;
    samps[1] = 0.0f;
    if (!small) realSplitStep(samps, N, direction, t.split, v);
    samps[n + 1] = 0.0f;
    samps[n] = static_cast<float>(e);
    if (v != 0.0f) {
        samps[0] *= v;
        samps[N] *= v;  // Z[N/2], which the inverse split step leaves as it is
        samps[N + 1] *= v;
        samps[n] *= v;
    } else if (scaled) {
        scaleByInverseSize(samps, n + 2, order);
    }
}

extern "C" VELKOR_FRONT void VELKOR_CALL tovsCcsFft(float* samps, int32_t order, int32_t flags) {
    using namespace velkor;
    using namespace velkor::fft;
    FftSession session;
    if (!prepareTransform("tovsCcsFft", samps, order, flags, SplitKind::Ccs, &session)) return;
    const FftTables& t = session.tables;

    if (order == 0) return;
    const int64_t n = int64_t{1} << order;
    const int64_t N = n / 2;
    // Re X[0] +- Re X[n/2]; the imaginary parts of both are taken as zero.
    const double sum = static_cast<double>(samps[0]) + static_cast<double>(samps[n]);
    const double diff = static_cast<double>(samps[0]) - static_cast<double>(samps[n]);
    const bool scaled = (flags & FFT_INVERSE) && !(flags & FFT_UNSCALED);
    // From N = 16 on the complex transform's last pass multiplies by 1/n.
    const float v = scaled && N >= 16 ? inverseSize(order) : 0.0f;
    if (order == 1) {
        samps[0] = static_cast<float>(sum);
        samps[1] = static_cast<float>(diff);
    } else if (N >= 128 && N <= 4096) {
        // The split step writes its result planar into the spare part of the
        // work buffer (the kernel uses the first N complex values), where the
        // first pass reads it without lane moves; the last stage writes samps.
        // (The sizes where the gathering first pass pays, see
        // permutedComplexFft.)
        const int32_t direction = (flags & FFT_FORWARD) ? 1 : -1;
        static_assert(2 * 4096 <= FFT_WORK_MIN, "the planar copy must fit beside the kernel's part");
        float* re = t.work + 2 * N;
        float* im = re + N;
        ccsSplitPlanar(samps, re, im, N, direction, t.split);
        im[0] = static_cast<float>(diff);
        re[0] = static_cast<float>(sum);
        (direction > 0 ? planarKernelForward : planarKernelInverse)(re, im, samps, N, t.stageTwiddles, t.work, v);
    } else {
        const int32_t direction = (flags & FFT_FORWARD) ? 1 : -1;
        ccsSplitStep(samps, samps, N, direction, t.split);
        samps[1] = static_cast<float>(diff);
        samps[0] = static_cast<float>(sum);
        permutedComplexFft(samps, N, direction, t, v);
    }
    if (scaled && v == 0.0f) scaleByInverseSize(samps, n, order);
}
