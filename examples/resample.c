/* Integer-factor rate change without filtering, on a stream.
 *
 * tovsDownSample keeps src[phase], src[phase + factor], ... and writes the
 * phase for the next block back, so blocks of any length join: the caller
 * just passes the same phase variable again.  tovsUpSample writes
 * srcLen * factor samples, src[k] at k * factor + phase and zeros
 * between, and leaves the phase alone: every block is whole groups.
 * (To change the rate of audio, filter as well: see fir_multirate.c.)
 *
 * Checked: the streamed results equal the whole-signal definitions bit for
 * bit, and a down-sample of the up-sample gives the input back. */
#include <velkor/velkor.h>

#include <stdio.h>
#include <string.h>

#define LEN 1000
#define DOWN 3
#define UP 4

int main(void) {
    static float x[LEN], down[LEN], up[LEN * UP];
    int32_t phase, got, total, upPhase = 1, backPhase;
    int i, at, step, failures = 0;

    for (i = 0; i < LEN; ++i) x[i] = (float)i;

    /* Down by 3 starting at sample 2, in blocks of 1, 2, ..., 13 samples. */
    phase = 2;
    total = 0;
    for (at = 0, step = 1; at < LEN; at += step, step = step % 13 + 1) {
        const int n = at + step <= LEN ? step : LEN - at;
        tovsDownSample(x + at, n, down + total, &got, DOWN, &phase);
        total += got;  /* a block may keep nothing: got is 0 then */
    }
    printf("down by %d from phase 2: %d samples kept, next phase %d\n", DOWN, (int)total, (int)phase);
    if (total != (LEN - 2 + DOWN - 1) / DOWN) ++failures;
    for (i = 0; i < total; ++i)
        if (down[i] != x[2 + DOWN * i]) ++failures;

    /* Up by 4 with phase 1, in blocks of 100. */
    for (at = 0; at < LEN; at += 100) {
        tovsUpSample(x + at, 100, up + at * UP, &got, UP, &upPhase);
        if (got != 100 * UP) ++failures;
    }
    for (i = 0; i < LEN * UP; ++i) {
        const float want = (i % UP == upPhase) ? x[i / UP] : 0.0f;
        if (memcmp(&up[i], &want, sizeof want) != 0) ++failures;  /* zeros are +0.0 */
    }

    /* Down by 4 at the same phase undoes it (in place: dst may equal src). */
    backPhase = upPhase;
    tovsDownSample(up, LEN * UP, up, &got, UP, &backPhase);
    if (got != LEN || memcmp(up, x, sizeof x) != 0) ++failures;
    printf("up by %d then down by %d: %s\n", UP, UP, got == LEN && !memcmp(up, x, sizeof x) ? "the input again" : "different");

    printf("resample: %s\n", failures ? "WRONG" : "ok");
    return failures ? 1 : 0;
}
