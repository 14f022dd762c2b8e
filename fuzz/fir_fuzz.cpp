// The FIR kernels: random taps (1 to 64), history, rates and phases (single
// rate, decimating, and up-sampling by U with any D), random misalignment of
// every array, two blocks in a row.  Single-rate outputs must equal the
// documented regimes bit for bit and stay within the rounding bound of a
// convolution in long double; multi-rate outputs must equal the zero-stuffed
// fine-grid definition (a double sum rounded once) bit for bit; the delay
// array must hold the newest inputs afterwards.
#include "fir/fir_reference.h"
#include "fuzz_support.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::Floats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int32_t N = in.ConsumeIntegralInRange<int32_t>(1, 64);
    const bool multi = in.ConsumeBool();
    test::Rates r{1, 0, 1, 0};
    if (multi) {
        r.U = in.ConsumeIntegralInRange<int32_t>(1, 4);
        r.Pu = in.ConsumeIntegralInRange<int32_t>(0, r.U - 1);
        r.D = in.ConsumeIntegralInRange<int32_t>(1, 4);
        r.Pd = in.ConsumeIntegralInRange<int32_t>(0, r.D - 1);
    }
    const int32_t iters[2] = {in.ConsumeIntegralInRange<int32_t>(1, 100), in.ConsumeIntegralInRange<int32_t>(1, 100)};
    size_t mis[6];
    for (size_t& m : mis) m = in.ConsumeIntegralInRange<size_t>(0, 3);
    const size_t L = static_cast<size_t>(multi ? (N + r.U - 1) / r.U : N);
    std::vector<float> taps(static_cast<size_t>(N)), hist(multi ? L : L - 1);  // hist newest first
    for (float& v : taps) v = fuzz::unitValue(in);
    for (float& v : hist) v = fuzz::unitValue(in);
    std::vector<float> x[2];
    for (int b = 0; b < 2; ++b) {
        x[b].resize(static_cast<size_t>(iters[b] * r.D));
        for (float& v : x[b]) v = fuzz::unitValue(in);
    }

    fuzz::Recorder rec;
    Floats tapArr(taps.size(), mis[0]), dly(L, mis[1]);
    FirTapState ts;
    FirDlyState ds;
    tovsFirlInit(tapArr.data(), N, &ts);
    Floats newTaps(taps.size(), mis[2]);
    newTaps.assign(taps);
    tovsFirlSetTaps(newTaps.data(), &ts);
    if (multi) {
        test::setMultiRate(ts, r.U, r.Pu, r.D, r.Pd);
    }
    tovsFirlInitDlyl(&ts, dly.data(), &ds);
    FUZZ_CHECK(ds.dlylLen == static_cast<int32_t>(L), "dlylLen %d, want %zu", ds.dlylLen, L);
    std::vector<float> chrono(hist.rbegin(), hist.rend());
    chrono.push_back(0.0f);  // a valid pointer when there is no history
    Floats histArr(chrono.size(), mis[3]);
    histArr.assign(chrono);
    tovsFirlSetDlyl(&ts, histArr.data(), &ds);

    std::vector<float> modelDelay = hist;  // internal order, newest first
    if (!multi) modelDelay.push_back(fuzz::floatOf(0x7FC0BEEFu));  // the scratch element
    for (int b = 0; b < 2; ++b) {
        const size_t outCount = static_cast<size_t>(iters[b] * (r.U > 1 ? r.U : 1));
        Floats src(x[b].size(), mis[4]), dst(outCount, mis[5]);
        src.assign(x[b]);
        tovsbFirl(&ts, &ds, src.data(), dst.data(), iters[b]);
        FUZZ_CHECK(rec.empty(), "a valid block reported");
        FUZZ_CHECK(fuzz::sameBits(src.data(), x[b].data(), x[b].size()), "input changed");
        if (!multi) {
            const test::SingleRateModel model = test::singleRateModel(taps, modelDelay, x[b]);
            for (size_t i = 0; i < outCount; ++i)
                FUZZ_CHECK(fuzz::bitsOf(dst[i]) == fuzz::bitsOf(model.y[i]),
                           "single-rate, %d taps, block %d of %d: output %zu %a, want %a", N, b, iters[b], i,
                           static_cast<double>(dst[i]), static_cast<double>(model.y[i]));
            std::vector<float> hNow(modelDelay.begin(), modelDelay.end() - 1);
            const test::ConvolutionRef ref = test::convolveWithHistory(taps, hNow, x[b]);
            for (size_t i = 0; i < outCount; ++i) {
                const double bound = (N + 1) * 0x1p-24 * ref.absSum[i] + 1e-37;
                FUZZ_CHECK(std::fabs(dst[i] - ref.value[i]) <= bound, "single-rate output %zu off the convolution", i);
            }
            modelDelay = model.delay;
            for (size_t k = 0; k + 1 < L; ++k)
                FUZZ_CHECK(fuzz::bitsOf(dly[k]) == fuzz::bitsOf(modelDelay[k]), "delay element %zu", k);
        } else {
            const std::vector<float> want = test::fineGridModel(taps, modelDelay, x[b], r, iters[b]);
            FUZZ_CHECK(want.size() == outCount, "reference count");
            for (size_t i = 0; i < outCount; ++i)
                FUZZ_CHECK(fuzz::bitsOf(dst[i]) == fuzz::bitsOf(want[i]),
                           "U %d Pu %d D %d Pd %d, %d taps, block %d: output %zu %a, want %a", r.U, r.Pu, r.D, r.Pd,
                           N, b, i, static_cast<double>(dst[i]), static_cast<double>(want[i]));
            modelDelay = test::multiRateDelayAfter(modelDelay, x[b]);
            FUZZ_CHECK(fuzz::sameBits(dly.data(), modelDelay.data(), L), "multi-rate delay array after block %d", b);
        }
    }
    return 0;
}
