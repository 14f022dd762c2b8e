/* A small host program: loads libvelkor.so at run time, calls a few of its
 * operations on buffers it owns, prints what happened and unloads it.
 * Usage: velkor_demo [path/to/libvelkor.so] */
#include <dlfcn.h>
#include <stdio.h>

#include <velkor/velkor.h>

typedef void (*Mpy1Fn)(float, float*, int32_t);

static void* need(void* lib, const char* name) {
    void* fn = dlsym(lib, name);
    if (!fn) fprintf(stderr, "velkor_demo: %s not found: %s\n", name, dlerror());
    return fn;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : VELKOR_DEMO_LIB;
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    Mpy1Fn mpy1;
    float v[6] = {1.0f, -2.0f, 3.0f, -4.0f, 5.0f, 0.25f};
    int i;
    if (!lib) {
        fprintf(stderr, "velkor_demo: cannot load %s: %s\n", path, dlerror());
        return 1;
    }
    printf("loaded %s\n", path);

    mpy1 = (Mpy1Fn)need(lib, "tovsbMpy1");
    if (!mpy1) return 1;
    printf("tovsbMpy1(2.5, v, 6):\n  before:");
    for (i = 0; i < 6; ++i) printf(" %g", v[i]);
    mpy1(2.5f, v, 6);
    printf("\n  after: ");
    for (i = 0; i < 6; ++i) printf(" %g", v[i]);
    printf("\n");

    if (dlclose(lib) != 0) {
        fprintf(stderr, "velkor_demo: dlclose failed: %s\n", dlerror());
        return 1;
    }
    printf("unloaded\n");
    return 0;
}
