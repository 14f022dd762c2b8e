/* A minimal Windows host: loads velkor.dll at run time, looks one operation
 * up by name and calls it.  Modes:
 *   ok          a valid call; exits 0
 *   null        tovsbMpy1 on a null vector; the library's default handler
 *               must end the process with exit code 1, writing nothing
 *   order       tovsRealFft with order 32
 *   factor      tovsUpSample with factor 0
 * Any other outcome exits with 3 (or 4 when the module cannot be loaded). */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdint.h>
#include <string.h>

typedef void(__cdecl* Mpy1)(float, float*, int32_t);
typedef void(__cdecl* RealFft)(float*, int32_t, int32_t);
typedef void(__cdecl* UpSample)(const float*, int32_t, float*, int32_t*, int32_t, int32_t*);

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "ok";
    HMODULE lib = LoadLibraryA("velkor.dll");
    if (!lib) return 4;
    float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    if (strcmp(mode, "ok") == 0) {
        Mpy1 mpy1 = (Mpy1)(void*)GetProcAddress(lib, "tovsbMpy1");
        if (!mpy1) return 3;
        mpy1(2.0f, v, 4);
        FreeLibrary(lib);
        return v[3] == 8.0f ? 0 : 3;
    }
    if (strcmp(mode, "null") == 0) {
        Mpy1 mpy1 = (Mpy1)(void*)GetProcAddress(lib, "tovsbMpy1");
        if (mpy1) mpy1(2.0f, NULL, 4);
    } else if (strcmp(mode, "order") == 0) {
        RealFft fft = (RealFft)(void*)GetProcAddress(lib, "tovsRealFft");
        if (fft) fft(v, 32, 1);
    } else if (strcmp(mode, "factor") == 0) {
        UpSample up = (UpSample)(void*)GetProcAddress(lib, "tovsUpSample");
        int32_t len = 0, phase = 0;
        float out[8];
        if (up) up(v, 4, out, &len, 0, &phase);
    }
    return 3;
}
