/* A low-pass filter as a cascade of biquads in the self-contained filter
 * object (IirState): the library copies the coefficients and allocates the
 * delay line at tovsIirInitBq and owns them until tovIirFree.
 *
 * The filter is a 4th-order Butterworth low-pass at 2 kHz for 48 kHz audio,
 * designed here by the bilinear transform, two sections.  The signal, a
 * 1 kHz tone plus a 12 kHz tone, is streamed in blocks of 480 samples
 * (10 ms); the delay line carries over from block to block.
 *
 * Checked: the output equals the same cascade evaluated in double precision
 * (within float rounding), the 1 kHz tone passes and the 12 kHz tone is
 * attenuated as the design says. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#define FS 48000.0
#define SECTIONS 2
#define BLOCK 480
#define BLOCKS 50

static const double pi = 3.14159265358979323846;

/* Butterworth low-pass of order 2*SECTIONS, cutoff fc, by the bilinear
 * transform: b0 b1 b2 a0 a1 a2 per section, the layout tovsIirInitBq takes. */
static void butterworth(double fc, double coef[6 * SECTIONS]) {
    const int order = 2 * SECTIONS;
    const double k = tan(pi * fc / FS);
    int s;
    for (s = 0; s < SECTIONS; ++s) {
        const double q = 1.0 / (2.0 * cos(pi * (2 * s + 1) / (2.0 * order)));
        const double norm = 1.0 / (1.0 + k / q + k * k);
        double* c = coef + 6 * s;
        c[0] = k * k * norm;
        c[1] = 2.0 * c[0];
        c[2] = c[0];
        c[3] = 1.0;
        c[4] = 2.0 * (k * k - 1.0) * norm;
        c[5] = (1.0 - k / q + k * k) * norm;
    }
}

/* Amplitude of the f Hz component of x[0..n-1] (n whole periods). */
static double amplitudeAt(const double* x, int n, double f) {
    double re = 0.0, im = 0.0;
    int i;
    for (i = 0; i < n; ++i) {
        re += x[i] * cos(2.0 * pi * f * i / FS);
        im += x[i] * sin(2.0 * pi * f * i / FS);
    }
    return 2.0 * sqrt(re * re + im * im) / n;
}

int main(void) {
    double coef[6 * SECTIONS], w[SECTIONS][2];
    float taps[6 * SECTIONS], in[BLOCK], out[BLOCK];
    static double got[BLOCK * BLOCKS];
    IirState filter;
    double worst = 0.0;
    int b, i, s, failures = 0;

    butterworth(2000.0, coef);
    for (i = 0; i < 6 * SECTIONS; ++i) taps[i] = (float)coef[i];

    /* Start from a zero-filled record: a record that holds the init mark
     * already is refused (it would leak the buffers it owns). */
    memset(&filter, 0, sizeof filter);
    tovsIirInitBq(IIR_TYPE_IN_PLACE, taps, SECTIONS, &filter);
    /* taps[] is only read; it could go away now. */

    memset(w, 0, sizeof w);
    for (b = 0; b < BLOCKS; ++b) {
        for (i = 0; i < BLOCK; ++i) {
            const int t = b * BLOCK + i;
            in[i] = (float)(0.5 * sin(2.0 * pi * 1000.0 * t / FS) + 0.5 * sin(2.0 * pi * 12000.0 * t / FS));
        }
        tovsbIir(&filter, in, out, BLOCK);  /* in place (out == in) works too */

        /* Reference: the same float coefficients, direct form II in double. */
        for (i = 0; i < BLOCK; ++i) {
            double v = in[i];
            for (s = 0; s < SECTIONS; ++s) {
                const float* c = taps + 6 * s;
                const double x = v - (double)c[4] * w[s][0] - (double)c[5] * w[s][1]; /* a0 = 1 */
                v = (double)c[0] * x + (double)c[1] * w[s][0] + (double)c[2] * w[s][1];
                w[s][1] = w[s][0];
                w[s][0] = x;
            }
            if (fabs(out[i] - v) > worst) worst = fabs(out[i] - v);
            got[b * BLOCK + i] = out[i];
        }
    }

    tovIirFree(&filter);  /* releases the coefficient buffer and the delay line */

    {
        /* Steady state: the last 20 blocks (a whole number of periods). */
        const double* tail = got + 30 * BLOCK;
        const int n = 20 * BLOCK;
        const double pass = amplitudeAt(tail, n, 1000.0) / 0.5, stop = amplitudeAt(tail, n, 12000.0) / 0.5;
        /* |H(f)|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(2 order)) */
        const double ratio = tan(pi * 12000.0 / FS) / tan(pi * 2000.0 / FS);
        const double designStop = 1.0 / sqrt(1.0 + pow(ratio, 4.0 * SECTIONS));
        printf("largest difference from the double-precision cascade: %.3g\n", worst);
        printf("gain at 1 kHz: %.4f dB, at 12 kHz: %.2f dB (design %.2f dB)\n", 20.0 * log10(pass),
               20.0 * log10(stop), 20.0 * log10(designStop));
        if (worst > 1e-5 || fabs(20.0 * log10(pass)) > 0.05 || fabs(20.0 * log10(stop / designStop)) > 0.5)
            ++failures;
    }

    printf("biquad_lowpass: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
