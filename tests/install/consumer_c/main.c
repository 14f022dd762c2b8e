/* Installed-package consumer (plain C, built with the flags pkg-config
 * gives): a streaming moving average through the low-level FIR records and
 * a threshold, checked against values worked out by hand. */
#include <velkor/velkor.h>

#include <math.h>
#include <stdio.h>

int main(void) {
    float taps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    float dly[4], in[8], out[8], clip[3] = {-1.0f, 0.5f, 2.0f};
    FirTapState ts;
    FirDlyState ds;
    int i, failures = 0;

    for (i = 0; i < 8; ++i) in[i] = (float)i;
    tovsFirlInit(taps, 4, &ts);
    tovsFirlInitDlyl(&ts, dly, &ds);
    tovsFirlSetDlyl(&ts, NULL, &ds);
    /* Two blocks: the history crosses the call boundary. */
    tovsbFirl(&ts, &ds, in, out, 5);
    tovsbFirl(&ts, &ds, in + 5, out + 5, 3);
    for (i = 0; i < 8; ++i) {
        double want = 0.0;
        int k;
        for (k = 0; k < 4 && k <= i; ++k) want += 0.25 * (i - k);
        if (fabs(out[i] - want) > 1e-6) ++failures;
    }

    tovsbThresh1(clip, 3, 0.0f, CLIP_BELOW);
    if (clip[0] != 0.0f || clip[1] != 0.5f || clip[2] != 2.0f) ++failures;

    printf("consumer_c: %s\n", failures ? "WRONG RESULTS" : "ok");
    return failures ? 1 : 0;
}
