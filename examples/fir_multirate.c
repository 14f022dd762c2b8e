/* Multi-rate FIR filtering with the low-level FIR records: a decimator by 4
 * and a polyphase interpolator by 3.  The records and both arrays (taps,
 * delay line) are the caller's; the library allocates nothing and there is
 * nothing to release.
 *
 * Set-up order: tovsFirlInit (single-rate record over the caller's taps),
 * then the multi-rate fields written by the caller, then tovsFirlInitDlyl
 * (which sizes the delay line from those fields: ceil(taps / upFactor)
 * floats) and tovsFirlSetDlyl (null: start from silence).
 *
 * Each tovsbFirl call reads numIters * downFactor inputs and writes
 * numIters * upFactor outputs; streaming works in whole multiples of
 * downFactor inputs.
 *
 * Checked: both streams equal the filter evaluated directly in double
 * precision, for blocks of changing size. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>

#define TAPS 48
#define LEN 4800
#define DOWN 4
#define UP 3

static const double pi = 3.14159265358979323846;

/* A Hann-windowed sinc low-pass, cutoff as a fraction of the sample rate. */
static void lowpass(float* taps, int n, double cutoff, double gain) {
    int k;
    for (k = 0; k < n; ++k) {
        const double t = k - (n - 1) / 2.0;
        const double sinc = t == 0.0 ? 2.0 * cutoff : sin(2.0 * pi * cutoff * t) / (pi * t);
        taps[k] = (float)(gain * sinc * (0.5 - 0.5 * cos(2.0 * pi * (k + 0.5) / n)));
    }
}

static double worst(const float* got, const double* want, int n) {
    double w = 0.0;
    int i;
    for (i = 0; i < n; ++i)
        if (fabs(got[i] - want[i]) > w) w = fabs(got[i] - want[i]);
    return w;
}

int main(void) {
    static float x[LEN], dec[LEN / DOWN], up[LEN * UP];
    static double want[LEN * UP];
    float decTaps[TAPS], upTaps[TAPS];
    float decDly[TAPS], upDly[(TAPS + UP - 1) / UP];
    FirTapState decTs, upTs;
    FirDlyState decDs, upDs;
    int i, k, at, step, failures = 0;
    double err;

    for (i = 0; i < LEN; ++i) x[i] = (float)(sin(0.013 * i) + 0.25 * sin(1.9 * i));

    /* ---- decimator: keep every 4th output, phase 0 ---- */
    lowpass(decTaps, TAPS, 0.5 / DOWN * 0.8, 1.0);
    tovsFirlInit(decTaps, TAPS, &decTs);
    decTs.multiRate = 1;
    decTs.downFactor = DOWN;
    decTs.downPhase = 0;
    tovsFirlInitDlyl(&decTs, decDly, &decDs);
    tovsFirlSetDlyl(&decTs, NULL, &decDs);
    for (at = 0, step = 1; at < LEN / DOWN; at += step, step = step % 7 + 1) {
        const int n = at + step <= LEN / DOWN ? step : LEN / DOWN - at;
        tovsbFirl(&decTs, &decDs, x + at * DOWN, dec + at, n);  /* reads n * DOWN samples */
    }
    /* Output t is the filter output at input j = phase + t * DOWN. */
    for (i = 0; i < LEN / DOWN; ++i) {
        const int j = i * DOWN;
        want[i] = 0.0;
        for (k = 0; k < TAPS && k <= j; ++k) want[i] += (double)decTaps[k] * x[j - k];
    }
    err = worst(dec, want, LEN / DOWN);
    printf("decimator by %d: largest difference from the direct sum %.3g\n", DOWN, err);
    if (err > 1e-5) ++failures;

    /* ---- interpolator: up by 3, gain 3 keeps the level ---- */
    lowpass(upTaps, TAPS, 0.5 / UP * 0.8, UP);
    tovsFirlInit(upTaps, TAPS, &upTs);
    upTs.multiRate = 1;
    upTs.upFactor = UP;
    upTs.upPhase = 0;
    tovsFirlInitDlyl(&upTs, upDly, &upDs);  /* ceil(48 / 3) = 16 floats */
    tovsFirlSetDlyl(&upTs, NULL, &upDs);
    for (at = 0, step = 5; at < LEN; at += step, step = step % 11 + 1) {
        const int n = at + step <= LEN ? step : LEN - at;
        tovsbFirl(&upTs, &upDs, x + at, up + at * UP, n);  /* writes n * UP samples */
    }
    /* The input placed on a grid three times finer, zeros between. */
    for (i = 0; i < LEN * UP; ++i) {
        want[i] = 0.0;
        for (k = 0; k < TAPS && k <= i; ++k)
            if ((i - k) % UP == 0) want[i] += (double)upTaps[k] * x[(i - k) / UP];
    }
    err = worst(up, want, LEN * UP);
    printf("interpolator by %d: largest difference from the direct sum %.3g\n", UP, err);
    if (err > 1e-5) ++failures;

    printf("fir_multirate: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
