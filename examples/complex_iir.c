/* Complex data through a real-coefficient IIR filter object: tovcsIirInitBq
 * sets up the same biquad cascade as tovsIirInitBq, with a delay line of
 * complex values, and tovcsbIir filters interleaved (re, im) samples.  The
 * object is released with the same tovIirFree.
 *
 * Use: a low-pass on a complex baseband signal, here two complex
 * exponentials, one inside and one outside the pass band, streamed in
 * blocks of 64 complex samples.
 *
 * Checked: the output equals the real and imaginary parts filtered
 * separately in double precision. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#define BLOCK 64
#define BLOCKS 40

int main(void) {
    /* One section, b0 b1 b2 a0 a1 a2: a low-pass at about fs / 20. */
    const float taps[6] = {0.02008337f, 0.04016673f, 0.02008337f, 1.0f, -1.56101808f, 0.64135154f};
    float block[2 * BLOCK];
    double w[2][2] = {{0, 0}, {0, 0}}, worst = 0.0;
    IirState filter;
    int b, i, part, failures = 0;

    memset(&filter, 0, sizeof filter);
    tovcsIirInitBq(IIR_TYPE_IN_PLACE, taps, 1, &filter);

    for (b = 0; b < BLOCKS; ++b) {
        float in[2 * BLOCK];
        for (i = 0; i < BLOCK; ++i) {
            const int t = b * BLOCK + i;
            in[2 * i] = (float)(cos(0.05 * t) + 0.5 * cos(-2.0 * t));
            in[2 * i + 1] = (float)(sin(0.05 * t) + 0.5 * sin(-2.0 * t));
        }
        memcpy(block, in, sizeof block);
        tovcsbIir(&filter, block, block, BLOCK);   /* in place */

        for (i = 0; i < BLOCK; ++i)
            for (part = 0; part < 2; ++part) {
                const double v = in[2 * i + part] - (double)taps[4] * w[part][0] - (double)taps[5] * w[part][1];
                const double y = taps[0] * v + (double)taps[1] * w[part][0] + (double)taps[2] * w[part][1];
                w[part][1] = w[part][0];
                w[part][0] = v;
                if (fabs(block[2 * i + part] - y) > worst) worst = fabs(block[2 * i + part] - y);
            }
    }
    tovIirFree(&filter);

    printf("largest difference from the double-precision filter: %.3g\n", worst);
    if (worst > 1e-5) ++failures;
    printf("complex_iir: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
