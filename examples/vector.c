/* The vector functions, on a block of audio: levels in decibels and the
 * Cartesian / polar conversions.  All work in place or from one array into
 * another of the caller's; nothing is allocated.
 *
 * Every function checks its length (> 0) and pointers first; a failed
 * check ends the process.  tovsbSqrt1 also treats an element with its sign
 * bit set (including -0.0) as a failed check, after writing the whole
 * vector: take the square root only of values known to be >= +0.0, such as
 * the output of tovsbAbs1.
 *
 * Checked: against the C library's functions in double precision. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>

#define LEN 256

static int near(double got, double want, double tol) { return fabs(got - want) <= tol * (1.0 + fabs(want)); }

int main(void) {
    const double ln10 = 2.30258509299404568402;
    float x[LEN], db[LEN], r[LEN], mag[LEN], ph[LEN], cx[2 * LEN], back[2 * LEN];
    int i, failures = 0;

    for (i = 0; i < LEN; ++i) x[i] = (float)(0.9 * sin(0.05 * i) * exp(-0.02 * i));

    /* Level of every sample in dB: 20 log10 |x|, floored at -120 dB. */
    for (i = 0; i < LEN; ++i) db[i] = x[i];
    tovsbAbs1(db, LEN);                          /* |x|, a bit operation        */
    tovsbThresh1(db, LEN, 1e-6f, CLIP_BELOW);    /* raise anything below 1e-6   */
    tovsbLn2(db, db, LEN);                       /* ln, in place                */
    tovsbMpy1((float)(20.0 / ln10), db, LEN);    /* ln -> 20 log10              */
    for (i = 0; i < LEN; ++i) {
        const double want = 20.0 * log10(fmax(fabs(x[i]), (double)1e-6f));
        if (!near(db[i], want, 1e-5)) ++failures;
    }
    printf("level of sample 10: %.4f dB (x = %.6f)\n", db[10], x[10]);

    /* Square roots of |x| (never negative, so never a failed check). */
    for (i = 0; i < LEN; ++i) r[i] = fabsf(x[i]);
    tovsbSqrt1(r, LEN);
    for (i = 0; i < LEN; ++i)
        if (!near(r[i], sqrt(fabs(x[i])), 1e-6)) ++failures;

    /* Clip from above at 0.5. */
    tovsbThresh1(x, LEN, 0.5f, CLIP_ABOVE);
    for (i = 0; i < LEN; ++i)
        if (x[i] > 0.5f) ++failures;

    /* Complex values (interleaved re, im) to magnitude and phase and back. */
    for (i = 0; i < LEN; ++i) {
        cx[2 * i] = (float)cos(0.1 * i) * (1.0f + i);
        cx[2 * i + 1] = (float)sin(0.1 * i) * (1.0f + i);
    }
    tovcbCartToPolar(cx, mag, ph, LEN);
    tovcbPolarToCart(mag, ph, back, LEN);
    for (i = 0; i < LEN; ++i) {
        if (!near(mag[i], hypot(cx[2 * i], cx[2 * i + 1]), 1e-6)) ++failures;
        if (!near(ph[i], atan2(cx[2 * i + 1], cx[2 * i]), 1e-6)) ++failures;
        if (!near(back[2 * i], cx[2 * i], 1e-5) || !near(back[2 * i + 1], cx[2 * i + 1], 1e-5)) ++failures;
    }
    printf("element 40: (%.4f, %.4f) = %.4f at %.4f rad\n", cx[80], cx[81], mag[40], ph[40]);

    printf("vector: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
