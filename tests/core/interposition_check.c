/* A host that defines a function of the same name as one of the library's
 * operations, visible to the dynamic linker (the program exports its
 * symbols), must not replace the library's own calls of that operation: the
 * inverse FFT scales with tovsbMpy1 inside the library.  Exit code 0 when
 * the library kept its own. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include "velkor/velkor.h"

static int g_hostCalls = 0;

/* The host's own tovsbMpy1: does nothing but count. */
void tovsbMpy1(float val, float* dst, int32_t n) {
    (void)val;
    (void)dst;
    (void)n;
    ++g_hostCalls;
}

typedef void (*Fft)(float*, int32_t, int32_t);

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    Fft real = (Fft)dlsym(lib, "tovsRealFft");
    Fft ccs = (Fft)dlsym(lib, "tovsCcsFft");
    if (!real || !ccs) return 2;
    /* x = (1, 2, 3, 4, 5, 6, 7, 8): forward then the scaled inverse gives x
     * back exactly only if the 1/8 scaling ran. */
    float x[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    real(x, 3, FFT_FORWARD);
    ccs(x, 3, FFT_INVERSE);
    int ok = g_hostCalls == 0;
    for (int i = 0; i < 8; ++i) ok = ok && x[i] > (float)i + 0.999f && x[i] < (float)i + 1.001f;
    if (!ok) fprintf(stderr, "host calls %d, x[7] = %g\n", g_hostCalls, (double)x[7]);
    /* Every cached table and the work buffer, so a leak check sees none. */
    for (int32_t order = 0; order <= 31; ++order) {
        real(NULL, order, FFT_RELEASE);
        ccs(NULL, order, FFT_RELEASE);
    }
    dlclose(lib);
    return ok ? 0 : 1;
}
