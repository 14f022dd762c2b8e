/* Spectrum of a signal, frame by frame: tovsRealFft turns each frame of
 * 1024 real samples into its packed spectrum (513 complex values in 1026
 * floats), tovcbCartToPolar turns those into magnitude and phase.
 *
 * The FFT tables of an order are built on first use and cached by the
 * library until released; a real caller builds them up front (so that the
 * first frame costs no more than the others), transforms any number of
 * frames and releases them when done.  The cache is process-wide and not
 * locked: keep FFT calls to one thread at a time.
 *
 * Checked: every frame's strongest bin is the tone put there, with the
 * amplitude and phase put there. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>

#define ORDER 10
#define N (1 << ORDER)
#define BINS (N / 2 + 1)
#define FRAMES 4

int main(void) {
    static const int toneBin[FRAMES] = {37, 100, 255, 400};
    static const double amplitude[FRAMES] = {1.0, 0.5, 0.25, 0.125};
    const double pi = 3.14159265358979323846, phase0 = 0.3;
    float frame[N + 2];   /* the transform works in place and needs n + 2 floats */
    float mag[BINS], phase[BINS];
    int f, i, failures = 0;

    tovsRealFft(NULL, ORDER, FFT_TABLES_ONLY);

    for (f = 0; f < FRAMES; ++f) {
        int peak = 0;
        /* One frame of the stream: a cosine exactly on bin toneBin[f]. */
        for (i = 0; i < N; ++i)
            frame[i] = (float)(amplitude[f] * cos(2.0 * pi * toneBin[f] * i / N + phase0));

        tovsRealFft(frame, ORDER, FFT_FORWARD);
        tovcbCartToPolar(frame, mag, phase, BINS);  /* the n + 2 floats are BINS complex values */

        for (i = 1; i < BINS; ++i)
            if (mag[i] > mag[peak]) peak = i;
        /* A cosine of amplitude A on bin k gives |X[k]| = A n / 2 there. */
        printf("frame %d: peak at bin %3d, amplitude %.6f, phase %.6f rad\n", f, peak,
               2.0 * mag[peak] / N, phase[peak]);
        if (peak != toneBin[f] || fabs(2.0 * mag[peak] / N - amplitude[f]) > 1e-5 * amplitude[f] + 1e-6 ||
            fabs(phase[peak] - phase0) > 1e-4)
            ++failures;
    }

    /* The inverse (tovsCcsFft with FFT_INVERSE) undoes the forward transform. */
    for (i = 0; i < N; ++i) frame[i] = (float)sin(0.01 * i * i);
    tovsRealFft(frame, ORDER, FFT_FORWARD);
    tovsCcsFft(frame, ORDER, FFT_INVERSE);
    for (i = 0; i < N; ++i)
        if (fabs(frame[i] - sin(0.01 * i * i)) > 1e-5) ++failures;

    /* Each operation has its own split table; release both (the shared
     * tables go with the last of them). */
    tovsRealFft(NULL, ORDER, FFT_RELEASE);
    tovsCcsFft(NULL, ORDER, FFT_RELEASE);

    printf("fft_magnitudes: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
