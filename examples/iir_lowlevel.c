/* The low-level IIR interface: the caller owns everything.  A tap record
 * (IirTapState), a delay record (IirDlyState), the coefficient array and the
 * delay line are all the caller's memory; the library allocates nothing
 * with iirType IIR_TYPE_IN_PLACE, so there is nothing to release.
 *
 * With IIR_TYPE_IN_PLACE the set-up normalises the caller's coefficient
 * array in place (divides by a0) and keeps using it: the array must stay
 * alive and unchanged for as long as the records are used.
 *
 * The filter is a 2nd-order resonator given as one transfer function,
 * b0..b2 over a0..a2, filtered in blocks of irregular length.  One tap
 * record may serve several delay lines, so a second channel runs through
 * the same taps with a delay line of its own.
 *
 * Checked: the streamed output equals the recurrence in double precision;
 * re-attaching the delay line (tovsIirlInitDlyl) restarts from rest. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>

#define ORDER 2
#define LEN 1000

int main(void) {
    /* b0 b1 b2 a0 a1 a2, a0 not 1 on purpose: the set-up divides it out. */
    const double want[2 * ORDER + 2] = {0.5, 0.0, -0.5, 2.0, -3.2, 1.8};
    float taps[2 * ORDER + 2];
    float dlyA[ORDER], dlyB[ORDER];   /* `order` floats each */
    float x[LEN], yA[LEN], yB[LEN];
    double refX[ORDER + 1] = {0}, refY[ORDER + 1] = {0};
    IirTapState ts;
    IirDlyState dsA, dsB;
    double worst = 0.0;
    int i, k, at, failures = 0;

    for (i = 0; i < 2 * ORDER + 2; ++i) taps[i] = (float)want[i];
    for (i = 0; i < LEN; ++i) x[i] = (i % 97 == 0) ? 1.0f : 0.0f;  /* an impulse train */

    tovsIirlInit(IIR_TYPE_IN_PLACE, taps, ORDER, &ts);
    tovsIirlInitDlyl(&ts, dlyA, &dsA);   /* attaches and clears */
    tovsIirlInitDlyl(&ts, dlyB, &dsB);

    /* Channel A in blocks of 1, 2, 3, ... samples; channel B in one call. */
    for (at = 0, k = 1; at < LEN; at += k, ++k) {
        const int n = at + k <= LEN ? k : LEN - at;
        tovsbIirl(&ts, &dsA, x + at, yA + at, n);
    }
    tovsbIirl(&ts, &dsB, x, yB, LEN);

    /* Reference: y[n] = (sum b_k x[n-k] - sum_{k>=1} a_k y[n-k]) / a0, with
     * the float values of the coefficients. */
    for (i = 0; i < LEN; ++i) {
        double y;
        for (k = ORDER; k > 0; --k) refX[k] = refX[k - 1], refY[k] = refY[k - 1];
        refX[0] = x[i];
        y = 0.0;
        for (k = 0; k <= ORDER; ++k) y += (double)(float)want[k] * refX[k];
        for (k = 1; k <= ORDER; ++k) y -= (double)(float)want[ORDER + 1 + k] * refY[k];
        refY[0] = y / (float)want[ORDER + 1];
        if (fabs(yA[i] - refY[0]) > worst) worst = fabs(yA[i] - refY[0]);
        if (fabs(yB[i] - refY[0]) > worst) worst = fabs(yB[i] - refY[0]);
    }
    printf("largest difference from the double-precision recurrence: %.3g\n", worst);
    if (worst > 1e-5) ++failures;

    /* Restart channel A from rest: the first impulse response again. */
    tovsIirlInitDlyl(&ts, dlyA, &dsA);
    tovsbIirl(&ts, &dsA, x, yA, 50);
    for (i = 0; i < 50; ++i)
        if (yA[i] != yB[i]) ++failures;

    printf("iir_lowlevel: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
