/* A small host program: loads libvelkor.so at run time, calls a few of its
 * operations on buffers it owns, prints what happened and unloads it.
 * Usage: velkor_demo [path/to/libvelkor.so] */
#include <dlfcn.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <velkor/velkor.h>

typedef void (*Mpy1Fn)(float, float*, int32_t);
typedef void (*FftFn)(float*, int32_t, int32_t);
typedef void (*CartToPolarFn)(const float*, float*, float*, int32_t);
typedef void (*IirInitBqFn)(int32_t, const float*, int32_t, IirState*);
typedef void (*IirFilterFn)(IirState*, const float*, float*, int32_t);
typedef void (*IirFreeFn)(IirState*);
typedef void (*FirInitFn)(float*, int32_t, FirTapState*);
typedef void (*FirInitDlylFn)(FirTapState*, float*, FirDlyState*);
typedef void (*FirSetDlylFn)(FirTapState*, const float*, FirDlyState*);
typedef void (*FirFilterFn)(FirTapState*, FirDlyState*, const float*, float*, int32_t);

static void* lib;
static int missing;

static void* need(const char* name) {
    void* fn = dlsym(lib, name);
    if (!fn) {
        fprintf(stderr, "velkor_demo: %s not found: %s\n", name, dlerror());
        missing = 1;
    }
    return fn;
}

static void show(const char* label, const float* v, int n) {
    int i;
    printf("  %-8s", label);
    for (i = 0; i < n; ++i) printf(" %8.4f", v[i]);
    printf("\n");
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : VELKOR_DEMO_LIB;
    Mpy1Fn mpy1;
    FftFn realFft, ccsFft;
    CartToPolarFn cartToPolar;
    IirInitBqFn iirInitBq;
    IirFilterFn iirFilter;
    IirFreeFn iirFree;
    FirInitFn firInit;
    FirInitDlylFn firInitDlyl;
    FirSetDlylFn firSetDlyl;
    FirFilterFn firFilter;
    int i;

    lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "velkor_demo: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    printf("loaded %s\n", path);
    mpy1 = (Mpy1Fn)need("tovsbMpy1");
    realFft = (FftFn)need("tovsRealFft");
    ccsFft = (FftFn)need("tovsCcsFft");
    cartToPolar = (CartToPolarFn)need("tovcbCartToPolar");
    iirInitBq = (IirInitBqFn)need("tovsIirInitBq");
    iirFilter = (IirFilterFn)need("tovsbIir");
    iirFree = (IirFreeFn)need("tovIirFree");
    firInit = (FirInitFn)need("tovsFirlInit");
    firInitDlyl = (FirInitDlylFn)need("tovsFirlInitDlyl");
    firSetDlyl = (FirSetDlylFn)need("tovsFirlSetDlyl");
    firFilter = (FirFilterFn)need("tovsbFirl");
    if (missing) return 1;

    {
        float v[6] = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f, 0.25f};
        printf("tovsbMpy1(2.5, v, 6):\n");
        show("before:", v, 6);
        mpy1(2.5f, v, 6);
        show("after:", v, 6);
    }

    {
        /* 16 samples of 1 + cos(2 pi 3 t / 16): the spectrum has 16 at bin 0
         * and 8 at bin 3, and the inverse brings the signal back. */
        float x[18], mag[9], phase[9], orig[16];
        for (i = 0; i < 16; ++i) x[i] = orig[i] = 1.0f + (float)cos(2.0 * 3.14159265358979 * 3.0 * i / 16.0);
        realFft(x, 4, FFT_FORWARD);
        cartToPolar(x, mag, phase, 9);
        printf("tovsRealFft(order 4) of 1 + cos(3 bins), magnitude of bins 0..8:\n");
        show("|X|:", mag, 9);
        ccsFft(x, 4, FFT_INVERSE);
        {
            float worst = 0.0f;
            for (i = 0; i < 16; ++i) worst = fmaxf(worst, fabsf(x[i] - orig[i]));
            printf("tovsCcsFft inverse: largest difference from the input %.3g\n", worst);
        }
        /* The tables stay cached until released; each operation releases
         * its own split table (and the shared ones). */
        realFft(NULL, 4, FFT_RELEASE);
        ccsFft(NULL, 4, FFT_RELEASE);
    }

    {
        /* A one-section low-pass biquad (b = 0.25 0.5 0.25, a = 1 -0.2 0.1)
         * on a unit step: the output settles at 1 / 0.9. */
        const float bq[6] = {0.25f, 0.5f, 0.25f, 1.0f, -0.2f, 0.1f};
        float in[8], out[8];
        IirState st;
        memset(&st, 0, sizeof st);
        for (i = 0; i < 8; ++i) in[i] = 1.0f;
        iirInitBq(0, bq, 1, &st);
        iirFilter(&st, in, out, 8);
        printf("tovsbIir, one biquad, unit step:\n");
        show("out:", out, 8);
        iirFree(&st);
    }

    {
        /* A 4-tap moving average over a ramp, in two blocks: the delay line
         * carries the history across the call boundary. */
        float taps[4] = {0.25f, 0.25f, 0.25f, 0.25f};
        float dly[4], in[8], out[8];
        FirTapState ts;
        FirDlyState ds;
        for (i = 0; i < 8; ++i) in[i] = (float)i;
        firInit(taps, 4, &ts);
        firInitDlyl(&ts, dly, &ds);
        firSetDlyl(&ts, NULL, &ds);
        firFilter(&ts, &ds, in, out, 5);
        firFilter(&ts, &ds, in + 5, out + 5, 3);
        printf("tovsbFirl, 4-tap average of 0..7 in blocks of 5 and 3:\n");
        show("out:", out, 8);
    }

    if (dlclose(lib) != 0) {
        fprintf(stderr, "velkor_demo: dlclose failed: %s\n", dlerror());
        return 1;
    }
    printf("unloaded\n");
    return 0;
}
