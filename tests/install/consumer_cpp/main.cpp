// Installed-package consumer (C++): a forward and inverse real FFT and a
// biquad filter object, checked against values worked out by hand.
#include <velkor/velkor.h>

#include <cmath>
#include <cstdio>
#include <vector>

int main() {
    int failures = 0;

    // 1, 2, 3, 4 -> 10, 0, -2, 2, -2, 0 and back.
    std::vector<float> x = {1, 2, 3, 4, 0, 0};
    tovsRealFft(x.data(), 2, FFT_FORWARD);
    const float spectrum[6] = {10, 0, -2, 2, -2, 0};
    for (int i = 0; i < 6; ++i)
        if (x[i] != spectrum[i]) ++failures;
    tovsCcsFft(x.data(), 2, FFT_INVERSE);
    for (int i = 0; i < 4; ++i)
        if (std::fabs(x[i] - float(i + 1)) > 1e-6f) ++failures;
    tovsRealFft(nullptr, 2, FFT_RELEASE);
    tovsCcsFft(nullptr, 2, FFT_RELEASE);

    // One section (1, 2, 1, 2, 0.5, 0.25) on an impulse: 0.5, 0.875, 0.21875.
    const float bq[6] = {1, 2, 1, 2, 0.5f, 0.25f};
    IirState st{};
    tovsIirInitBq(IIR_TYPE_IN_PLACE, bq, 1, &st);
    const float in[3] = {1, 0, 0};
    float out[3];
    tovsbIir(&st, in, out, 3);
    tovIirFree(&st);
    const float want[3] = {0.5f, 0.875f, 0.21875f};
    for (int i = 0; i < 3; ++i)
        if (std::fabs(out[i] - want[i]) > 1e-6f) ++failures;
    if (st.mark != 0) ++failures;

    std::printf("consumer_cpp: %s\n", failures ? "WRONG RESULTS" : "ok");
    return failures ? 1 : 0;
}
