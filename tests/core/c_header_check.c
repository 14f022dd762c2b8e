/* Built as strict C99: the public header must compile there, and the shared
 * library must link and run from plain C. */
#include <velkor/velkor.h>

#include <stdio.h>

int main(void) {
    float v[5] = {1.0f, -2.0f, 3.5f, 0.0f, 8.0f};
    const float want[5] = {0.5f, -1.0f, 1.75f, 0.0f, 4.0f};
    IirState iir = {{0, 0, 0, 0}, 0, {0}, 0};
    FirTapState firTaps = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    FirDlyState firDly = {0, 0, 0};
    int i;
    (void)iir;
    (void)firTaps;
    (void)firDly;
    tovsbMpy1(0.5f, v, 5);
    for (i = 0; i < 5; ++i) {
        if (v[i] != want[i]) {
            printf("element %d is %g, want %g\n", i, v[i], want[i]);
            return 1;
        }
    }
    return 0;
}
