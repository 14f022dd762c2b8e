/* velkor_demo: a small spectrum-and-filter tool built on velkor.
 *
 *   velkor_demo [options] [input.wav]
 *
 * With no input it synthesises two seconds at 48 kHz: a 1 kHz tone at
 * -6 dBFS, a 10 kHz tone at -12 dBFS and white noise.  An input must be a
 * mono WAV file, 16-bit PCM or 32-bit float.  The tool then
 *   1. computes the averaged spectrum of the signal (tovsRealFft,
 *      tovcbCartToPolar; levels in dB with tovsbThresh1, tovsbLn2, tovsbMpy1),
 *   2. runs a low-pass Butterworth biquad cascade that it designs itself
 *      (tovsIirInitBq, tovsbIir, tovIirFree) and computes the spectrum again,
 *   3. decimates by 3 through a windowed-sinc FIR (low-level FIR records,
 *      multi-rate),
 *   4. resamples back to the input rate with a polyphase interpolator and
 *      takes the two FIR stages' delay out (the low-pass's own, frequency
 *      dependent delay stays; the report gives it near 0 Hz),
 * and prints the strongest spectral peaks (DC among them) before and after
 * the low-pass and of the output, the stop-band attenuation reached against
 * the one the design promises, where the spectra can show it (and why not
 * where they cannot), and the time each step took.  It writes an SVG plot
 * of the three spectra beside the designed response, with -o the processed
 * signal and with --write-input the input as WAV files (the format of the
 * input; 16-bit PCM for the synthesised signal).
 *
 * The library is loaded at run time and every operation looked up by name,
 * as a host that cannot link against it would do.
 *
 * Exit codes: 0 done; 2 a wrong option, an input that cannot be read or is
 * not a WAV file the tool takes, an output that cannot be written, or a
 * library that cannot be loaded (one line on stderr each).  Every input is
 * validated before any library call, so no call can fail one of the
 * library's checks (which would end the process with exit code 1).
 */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

#include <velkor/velkor.h> /* types and constants only; the functions come from the loader */

#ifndef VELKOR_DEMO_LIB
#ifdef _WIN32
#define VELKOR_DEMO_LIB "velkor.dll"
#else
#define VELKOR_DEMO_LIB "libvelkor.so.1"
#endif
#endif

#define DEFAULT_SVG "velkor_spectrum.svg"
#define MAX_SAMPLES (1 << 24)     /* about 5.8 minutes at 48 kHz */
#define MIN_RATE 1000u
#define MAX_RATE 768000u
#define DECIMATION 3              /* the FIR stages' rate factor */
#define BLOCK (1600 * DECIMATION) /* input samples per streamed block */

static const double kPi = 3.14159265358979323846;
static const double kLn10 = 2.30258509299404568402;

/* ------------------------------------------------------------------------ */
/* Messages                                                                  */
/* ------------------------------------------------------------------------ */

/* A file name as it can be shown on one line: control bytes become '?',
 * long names are shortened.  Four rotating buffers, so one message can show
 * several names. */
static const char* shown(const char* s) {
    static char buf[4][160];
    static int next;
    char* out = buf[next++ & 3];
    size_t i, n = strlen(s);
    const size_t room = sizeof buf[0] - 1;
    for (i = 0; i < n && i < room; ++i) out[i] = ((unsigned char)s[i] < 0x20 || s[i] == 0x7f) ? '?' : s[i];
    if (n > room) memcpy(out + room - 3, "...", 3);
    out[i] = '\0';
    return out;
}

/* The input file while it is being read, so that a refusal can free it. */
static unsigned char* fileData;

/* One line on stderr, exit code 2. */
static void fail(const char* fmt, ...) {
    va_list ap;
    free(fileData);
    fputs("velkor_demo: ", stderr);
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
    fputc('\n', stderr);
    exit(2);
}

static void* checkedAlloc(size_t count, size_t size) {
    void* p = (count && size <= SIZE_MAX / count) ? calloc(count, size) : NULL;
    if (!p) fail("out of memory (%lu x %lu bytes)", (unsigned long)count, (unsigned long)size);
    return p;
}

/* ------------------------------------------------------------------------ */
/* The library, loaded by name                                               */
/* ------------------------------------------------------------------------ */

/* The loader in three small functions, one form per platform. */
#ifdef _WIN32
static void* libOpen(const char* path) { return (void*)LoadLibraryA(path); }
static void* libSymbol(void* lib, const char* name) { return (void*)GetProcAddress((HMODULE)lib, name); }
static int libClose(void* lib) { return FreeLibrary((HMODULE)lib) ? 0 : -1; }
static const char* libError(void) { return "LoadLibrary failed"; }
#else
static void* libOpen(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* libSymbol(void* lib, const char* name) { return dlsym(lib, name); }
static int libClose(void* lib) { return dlclose(lib); }
static const char* libError(void) {
    const char* e = dlerror();
    return e ? e : "unknown error";
}
#endif

/* The operations this tool uses. */
static struct Ops {
    void(VELKOR_CALL* realFft)(float*, int32_t, int32_t);
    void(VELKOR_CALL* cartToPolar)(const float*, float*, float*, int32_t);
    void(VELKOR_CALL* iirInitBq)(int32_t, const float*, int32_t, IirState*);
    void(VELKOR_CALL* iir)(IirState*, const float*, float*, int32_t);
    void(VELKOR_CALL* iirFree)(IirState*);
    void(VELKOR_CALL* firInit)(float*, int32_t, FirTapState*);
    void(VELKOR_CALL* firInitDlyl)(FirTapState*, float*, FirDlyState*);
    void(VELKOR_CALL* firSetDlyl)(FirTapState*, const float*, FirDlyState*);
    void(VELKOR_CALL* fir)(FirTapState*, FirDlyState*, const float*, float*, int32_t);
    void(VELKOR_CALL* mpy1)(float, float*, int32_t);
    void(VELKOR_CALL* thresh1)(float*, int32_t, float, int32_t);
    void(VELKOR_CALL* ln2)(const float*, float*, int32_t);
} op;

static void* loadLibrary(const char* path) {
    /* Each slot of `op` with the name it is exported under. */
    static const struct {
        const char* name;
        size_t offset;
    } wanted[] = {
        {"tovsRealFft", offsetof(struct Ops, realFft)},
        {"tovcbCartToPolar", offsetof(struct Ops, cartToPolar)},
        {"tovsIirInitBq", offsetof(struct Ops, iirInitBq)},
        {"tovsbIir", offsetof(struct Ops, iir)},
        {"tovIirFree", offsetof(struct Ops, iirFree)},
        {"tovsFirlInit", offsetof(struct Ops, firInit)},
        {"tovsFirlInitDlyl", offsetof(struct Ops, firInitDlyl)},
        {"tovsFirlSetDlyl", offsetof(struct Ops, firSetDlyl)},
        {"tovsbFirl", offsetof(struct Ops, fir)},
        {"tovsbMpy1", offsetof(struct Ops, mpy1)},
        {"tovsbThresh1", offsetof(struct Ops, thresh1)},
        {"tovsbLn2", offsetof(struct Ops, ln2)},
    };
    size_t i;
    void* lib = libOpen(path);
    if (!lib) fail("cannot load the library %s: %s", shown(path), shown(libError()));
    for (i = 0; i < sizeof wanted / sizeof wanted[0]; ++i) {
        void* fn = libSymbol(lib, wanted[i].name);
        if (!fn) fail("%s does not export %s", shown(path), wanted[i].name);
        /* A data pointer to a function pointer: the loader's contract. */
        memcpy((char*)&op + wanted[i].offset, &fn, sizeof fn);
    }
    return lib;
}

/* ------------------------------------------------------------------------ */
/* Clock                                                                     */
/* ------------------------------------------------------------------------ */

static double now(void) {
#ifdef _WIN32
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)f.QuadPart;
#else
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + 1e-9 * (double)ts.tv_nsec;
#endif
}

/* ------------------------------------------------------------------------ */
/* WAV input and output                                                      */
/* ------------------------------------------------------------------------ */

enum { WAV_PCM = 1, WAV_FLOAT = 3, WAV_EXTENSIBLE = 0xFFFE };

typedef struct {
    uint32_t rate;
    int format;       /* WAV_PCM (16-bit) or WAV_FLOAT (32-bit) */
    int32_t count;
    float* samples;
    char source[200]; /* what the signal is, for the report */
} Signal;

static uint32_t le16(const unsigned char* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Four bytes of a chunk id, printable. */
static const char* fourcc(const unsigned char* p) {
    static char s[2][5];
    static int next;
    char* out = s[next++ & 1];
    int i;
    for (i = 0; i < 4; ++i) out[i] = (p[i] >= 0x20 && p[i] < 0x7f) ? (char)p[i] : '?';
    out[4] = '\0';
    return out;
}

/* Names of the formats people most often hand a WAV reader, so a refusal
 * says what the file is. */
static const char* formatName(uint32_t tag) {
    switch (tag) {
        case 0x0002: return "MS ADPCM";
        case 0x0006: return "A-law";
        case 0x0007: return "mu-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0031: return "GSM 6.10";
        case 0x0040: return "G.721 ADPCM";
        case 0x0050: return "MPEG";
        case 0x0055: return "MPEG Layer 3";
        default: return NULL;
    }
}

/* The whole file, at most `limit` bytes. */
static unsigned char* readFile(const char* path, size_t limit, size_t* size) {
    FILE* f = fopen(path, "rb");
    unsigned char* data = NULL;
    size_t used = 0, cap = 0;
    if (!f) fail("%s: cannot open: %s", shown(path), strerror(errno));
    for (;;) {
        size_t got;
        if (used == cap) {
            unsigned char* bigger;
            if (cap > limit) {
                fclose(f);
                fail("%s: too large (more than %lu bytes)", shown(path), (unsigned long)limit);
            }
            cap = cap ? 2 * cap : 65536;
            bigger = (unsigned char*)realloc(data, cap);
            if (!bigger) fail("%s: out of memory", shown(path));
            data = fileData = bigger;
        }
        got = fread(data + used, 1, cap - used, f);
        used += got;
        if (got == 0) break;
    }
    if (ferror(f)) {
        const int e = errno;
        fclose(f);
        fail("%s: cannot read: %s", shown(path), e ? strerror(e) : "read error");
    }
    fclose(f);
    if (used > limit) fail("%s: too large (more than %lu bytes)", shown(path), (unsigned long)limit);
    *size = used;
    return data;
}

static void readWav(const char* path, Signal* sig) {
    /* The tail of the GUID of every standard WAVE_FORMAT_EXTENSIBLE sub-format. */
    static const unsigned char kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    const char* name = shown(path);
    size_t size, pos, end;
    unsigned char* file = readFile(path, (size_t)MAX_SAMPLES * 4 + (1u << 20), &size);
    const unsigned char* fmt = NULL;
    const unsigned char* data = NULL;
    uint32_t fmtSize = 0, dataSize = 0, riffSize, tag, channels, rate, byteRate, align, bits;
    int32_t i;

    if (size < 12) fail("%s: not a WAV file (%lu bytes, too short for a RIFF header)", name, (unsigned long)size);
    if (!memcmp(file, "RIFX", 4)) fail("%s: unsupported WAV: big-endian RIFX", name);
    if (!memcmp(file, "RF64", 4)) fail("%s: unsupported WAV: RF64 (64-bit RIFF)", name);
    if (memcmp(file, "RIFF", 4)) fail("%s: not a WAV file (starts with '%s', not RIFF)", name, fourcc(file));
    if (memcmp(file + 8, "WAVE", 4)) fail("%s: not a WAV file (RIFF form '%s', not WAVE)", name, fourcc(file + 8));
    riffSize = le32(file + 4);
    if (riffSize < 4) fail("%s: malformed WAV: RIFF size %lu", name, (unsigned long)riffSize);
    if ((size_t)riffSize > size - 8)
        fail("%s: truncated WAV: the RIFF header announces %lu bytes, the file has %lu", name,
             (unsigned long)riffSize + 8, (unsigned long)size);
    end = (size_t)riffSize + 8; /* anything after the RIFF chunk is not part of it */

    /* The chunks, up to the first data chunk. */
    for (pos = 12; !data;) {
        uint32_t chunk;
        if (pos == end) break;
        if (end - pos < 8) fail("%s: malformed WAV: chunk header cut off at byte %lu", name, (unsigned long)pos);
        chunk = le32(file + pos + 4);
        if (chunk > end - pos - 8)
            fail("%s: truncated WAV: chunk '%s' of %lu bytes runs past the end of the file", name,
                 fourcc(file + pos), (unsigned long)chunk);
        if (!memcmp(file + pos, "fmt ", 4)) {
            if (fmt) fail("%s: malformed WAV: two fmt chunks", name);
            if (chunk < 16) fail("%s: malformed WAV: fmt chunk of %lu bytes (at least 16)", name, (unsigned long)chunk);
            fmt = file + pos + 8;
            fmtSize = chunk;
        } else if (!memcmp(file + pos, "data", 4)) {
            if (!fmt) fail("%s: malformed WAV: data chunk before the fmt chunk", name);
            data = file + pos + 8;
            dataSize = chunk;
        }
        pos += 8 + (size_t)chunk;
        if (chunk & 1) pos += pos < end; /* the pad byte, when there is one */
    }
    if (!fmt) fail("%s: malformed WAV: no fmt chunk", name);
    if (!data) fail("%s: malformed WAV: no data chunk", name);

    tag = le16(fmt);
    channels = le16(fmt + 2);
    rate = le32(fmt + 4);
    byteRate = le32(fmt + 8);
    align = le16(fmt + 12);
    bits = le16(fmt + 14);
    if (tag == WAV_EXTENSIBLE) {
        uint32_t validBits;
        if (fmtSize < 40 || le16(fmt + 16) < 22)
            fail("%s: malformed WAV: extensible fmt chunk of %lu bytes (at least 40)", name, (unsigned long)fmtSize);
        validBits = le16(fmt + 18);
        if (memcmp(fmt + 26, kGuidTail, sizeof kGuidTail))
            fail("%s: unsupported WAV: extensible format with an unknown sub-format", name);
        tag = le16(fmt + 24);
        if (validBits != 0 && validBits != bits)
            fail("%s: unsupported WAV: %lu valid bits in %lu-bit samples", name, (unsigned long)validBits,
                 (unsigned long)bits);
    }
    if (tag != WAV_PCM && tag != WAV_FLOAT) {
        const char* known = formatName(tag);
        if (known) fail("%s: unsupported WAV: %s (16-bit PCM or 32-bit float only)", name, known);
        fail("%s: unsupported WAV: format tag 0x%04lX (16-bit PCM or 32-bit float only)", name, (unsigned long)tag);
    }
    if (channels == 0) fail("%s: malformed WAV: 0 channels", name);
    if (channels == 2) fail("%s: unsupported WAV: stereo (mono only)", name);
    if (channels != 1) fail("%s: unsupported WAV: %lu channels (mono only)", name, (unsigned long)channels);
    if (tag == WAV_PCM && bits != 16)
        fail("%s: unsupported WAV: %lu-bit PCM (16-bit PCM or 32-bit float only)", name, (unsigned long)bits);
    if (tag == WAV_FLOAT && bits != 32)
        fail("%s: unsupported WAV: %lu-bit float (16-bit PCM or 32-bit float only)", name, (unsigned long)bits);
    if (rate == 0) fail("%s: malformed WAV: sample rate 0", name);
    if (rate < MIN_RATE || rate > MAX_RATE)
        fail("%s: unsupported WAV: sample rate %lu Hz (%u to %u Hz)", name, (unsigned long)rate, MIN_RATE, MAX_RATE);
    if (align != bits / 8)
        fail("%s: malformed WAV: block align %lu, expected %lu", name, (unsigned long)align, (unsigned long)bits / 8);
    if (byteRate != rate * align)
        fail("%s: malformed WAV: byte rate %lu, expected %lu", name, (unsigned long)byteRate,
             (unsigned long)(rate * align));
    if (dataSize % align)
        fail("%s: malformed WAV: data chunk of %lu bytes is not a whole number of %lu-byte samples", name,
             (unsigned long)dataSize, (unsigned long)align);
    if (dataSize == 0) fail("%s: no samples", name);
    if (dataSize / align > MAX_SAMPLES) fail("%s: too long (more than %d samples)", name, MAX_SAMPLES);

    sig->rate = rate;
    sig->format = (int)tag;
    sig->count = (int32_t)(dataSize / align);
    sig->samples = (float*)checkedAlloc((size_t)sig->count, sizeof(float));
    for (i = 0; i < sig->count; ++i) {
        if (tag == WAV_PCM) {
            const uint32_t u = le16(data + 2 * (size_t)i);
            sig->samples[i] = (float)((int32_t)(u ^ 0x8000u) - 0x8000) / 32768.0f;
        } else {
            const uint32_t u = le32(data + 4 * (size_t)i);
            float v;
            memcpy(&v, &u, sizeof v);
            if (!(v == v) || v > 3.4e38f || v < -3.4e38f)
                fail("%s: malformed WAV: sample %ld is not a finite number", name, (long)i);
            sig->samples[i] = v;
        }
    }
    snprintf(sig->source, sizeof sig->source, "%s (%s)", name, tag == WAV_PCM ? "16-bit PCM" : "32-bit float");
    free(file);
    fileData = NULL;
}

static void put16(unsigned char* p, uint32_t v) { p[0] = (unsigned char)v, p[1] = (unsigned char)(v >> 8); }
static void put32(unsigned char* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }

/* A mono WAV file in the given format; returns 0 on success. */
static int writeWav(FILE* f, const float* x, int32_t n, uint32_t rate, int format) {
    const uint32_t bytes = format == WAV_PCM ? 2 : 4;
    unsigned char h[44], buf[4096];
    int32_t i;
    size_t used = 0;
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + (uint32_t)n * bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, (uint32_t)format);
    put16(h + 22, 1);
    put32(h + 24, rate);
    put32(h + 28, rate * bytes);
    put16(h + 32, bytes);
    put16(h + 34, bytes * 8);
    memcpy(h + 36, "data", 4);
    put32(h + 40, (uint32_t)n * bytes);
    if (fwrite(h, 1, sizeof h, f) != sizeof h) return -1;
    for (i = 0; i < n; ++i) {
        if (format == WAV_PCM) {
            const double v = floor((double)x[i] * 32768.0 + 0.5);
            const long s = v > 32767.0 ? 32767 : v < -32768.0 ? -32768 : (long)v;
            put16(buf + used, (uint32_t)s & 0xFFFF);
        } else {
            uint32_t u;
            memcpy(&u, &x[i], sizeof u);
            put32(buf + used, u);
        }
        used += bytes;
        if (used == sizeof buf || i == n - 1) {
            if (fwrite(buf, 1, used, f) != used) return -1;
            used = 0;
        }
    }
    return 0;
}

/* ------------------------------------------------------------------------ */
/* The default signal                                                        */
/* ------------------------------------------------------------------------ */

static void synthesise(Signal* sig) {
    const double tone1 = 1000.0, amp1 = 0.5, tone2 = 10000.0, amp2 = 0.25, noiseRms = 0.003;
    uint64_t state = 0x9E3779B97F4A7C15u;
    int32_t i;
    sig->rate = 48000;
    sig->format = WAV_PCM;
    sig->count = 2 * 48000;
    sig->samples = (float*)checkedAlloc((size_t)sig->count, sizeof(float));
    for (i = 0; i < sig->count; ++i) {
        /* Gaussian noise: Box-Muller on a fixed xorshift stream, so every
         * run analyses the same signal. */
        double u1, u2;
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        u1 = ((double)(state >> 11) + 1.0) / 9007199254740993.0;
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        u2 = (double)(state >> 11) / 9007199254740992.0;
        sig->samples[i] = (float)(amp1 * sin(2.0 * kPi * tone1 * i / sig->rate) +
                                  amp2 * sin(2.0 * kPi * tone2 * i / sig->rate) +
                                  noiseRms * sqrt(-2.0 * log(u1)) * cos(2.0 * kPi * u2));
    }
    snprintf(sig->source, sizeof sig->source,
             "synthesised: %.0f Hz at %.1f dBFS, %.0f Hz at %.1f dBFS, white noise at %.1f dBFS rms", tone1,
             20.0 * log10(amp1), tone2, 20.0 * log10(amp2), 20.0 * log10(noiseRms));
}

/* ------------------------------------------------------------------------ */
/* Filter design (double precision, here and not in the library)            */
/* ------------------------------------------------------------------------ */

typedef struct {
    double fs, cutoff, stopEdge, promised; /* Hz, Hz, Hz, dB */
    double delayAtDc;                      /* the low-pass's group delay at 0 Hz, in samples */
    int order;                             /* even: order / 2 biquads */
    float* biquads;                        /* b0 b1 b2 a0 a1 a2 per section */
    int firTaps;
    double firCutoff, kaiserBeta;
    float* decimTaps; /* gain 1 */
    float* interpTaps; /* gain DECIMATION */
} Design;

/* Attenuation in dB of a bilinear-transform Butterworth low-pass at f:
 * |H(f)|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(2 order)). */
static double butterworthAttenuation(const Design* d, double f) {
    const double r = tan(kPi * f / d->fs) / tan(kPi * d->cutoff / d->fs);
    return 10.0 * log10(1.0 + pow(r, 2.0 * d->order));
}

/* Modified Bessel function of the first kind, order 0 (its power series). */
static double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    int k;
    for (k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

static void design(Design* d, double fs) {
    const double firStop = 80.0; /* dB, the Kaiser window's target */
    const double transition = fs / (2.0 * DECIMATION) - fs / 12.0;
    double wc, ws, sum = 0.0;
    int s, k;

    /* Low-pass: -3 dB at fs/12, at least 60 dB from fs/6 on (4 kHz and
     * 8 kHz at 48 kHz); the order is the smallest even one that keeps the
     * promise, the cutoff frequencies pre-warped for the bilinear transform. */
    d->fs = fs;
    d->cutoff = fs / 12.0;
    d->stopEdge = fs / 6.0;
    d->promised = 60.0;
    wc = tan(kPi * d->cutoff / fs);
    ws = tan(kPi * d->stopEdge / fs);
    d->order = (int)ceil(log10(pow(10.0, d->promised / 10.0) - 1.0) / (2.0 * log10(ws / wc)));
    d->order += d->order & 1;
    d->biquads = (float*)checkedAlloc((size_t)3 * d->order, sizeof(float));
    d->delayAtDc = 0.0;
    for (s = 0; s < d->order / 2; ++s) {
        /* Section s carries the conjugate pole pair at angle
         * pi (2s + 1) / (2 order) from the negative real axis. */
        const double q = 1.0 / (2.0 * cos(kPi * (2 * s + 1) / (2.0 * d->order)));
        const double norm = 1.0 / (1.0 + wc / q + wc * wc);
        const double a1 = 2.0 * (wc * wc - 1.0) * norm, a2 = (1.0 - wc / q + wc * wc) * norm;
        float* c = d->biquads + 6 * s;
        c[0] = (float)(wc * wc * norm);
        c[1] = (float)(2.0 * wc * wc * norm);
        c[2] = (float)(wc * wc * norm);
        c[3] = 1.0f;
        c[4] = (float)a1;
        c[5] = (float)a2;
        /* Group delay at 0 Hz: the numerator (1 + 1/z)^2 delays by one
         * sample at every frequency, the denominator 1 + a1/z + a2/z^2 by
         * (a1 + 2 a2) / (1 + a1 + a2) at 0 Hz, which the section takes off. */
        d->delayAtDc += 1.0 - (a1 + 2.0 * a2) / (1.0 + a1 + a2);
    }

    /* Decimation and interpolation FIR: a Kaiser-windowed sinc whose
     * transition band runs from the low-pass cutoff to the new Nyquist
     * frequency, fs / (2 DECIMATION).  Odd length, so that the delay is a
     * whole (taps - 1) / 2 samples. */
    d->kaiserBeta = 0.1102 * (firStop - 8.7);
    d->firTaps = (int)ceil((firStop - 8.0) / (2.285 * 2.0 * kPi * transition / fs)) + 1;
    d->firTaps |= 1;
    d->firCutoff = fs / 12.0 + transition / 2.0;
    d->decimTaps = (float*)checkedAlloc((size_t)d->firTaps, sizeof(float));
    d->interpTaps = (float*)checkedAlloc((size_t)d->firTaps, sizeof(float));
    {
        double* h = (double*)checkedAlloc((size_t)d->firTaps, sizeof(double));
        const double mid = (d->firTaps - 1) / 2.0, fc = d->firCutoff / fs;
        for (k = 0; k < d->firTaps; ++k) {
            const double t = k - mid, r = t / mid;
            const double sinc = t == 0.0 ? 2.0 * fc : sin(2.0 * kPi * fc * t) / (kPi * t);
            h[k] = sinc * besselI0(d->kaiserBeta * sqrt(1.0 - r * r)) / besselI0(d->kaiserBeta);
            sum += h[k];
        }
        for (k = 0; k < d->firTaps; ++k) {
            d->decimTaps[k] = (float)(h[k] / sum);
            d->interpTaps[k] = (float)(DECIMATION * h[k] / sum);
        }
        free(h);
    }
}

/* ------------------------------------------------------------------------ */
/* Spectrum                                                                  */
/* ------------------------------------------------------------------------ */

typedef struct {
    int order, bins, frames;
    int fullFrames; /* frames that hold no zero padding */
    double binHz;
    float* level;   /* dBFS per bin: a full-scale sine on a bin, or a constant 1.0, reads 0 */
} Spectrum;

/* Frame order for a rate: bins of about 12 Hz or finer, 256 to 65536 points. */
static int frameOrder(double fs) {
    int order = (int)ceil(log2(fs / 12.0));
    return order < 8 ? 8 : order > 16 ? 16 : order;
}

/* Welch's average: Hann-windowed frames of 2^order samples, half
 * overlapping; a signal shorter than one frame is zero-padded. */
static void spectrum(const float* x, int32_t n, double fs, Spectrum* sp) {
    const int32_t len = (int32_t)1 << sp->order, hop = len / 2, bins = len / 2 + 1;
    float* frame = (float*)checkedAlloc((size_t)len + 2, sizeof(float));
    float* mag = (float*)checkedAlloc((size_t)bins, sizeof(float));
    float* phase = (float*)checkedAlloc((size_t)bins, sizeof(float));
    double* window = (double*)checkedAlloc((size_t)len, sizeof(double));
    double* power = (double*)checkedAlloc((size_t)bins, sizeof(double));
    double windowSum = 0.0;
    int32_t start, i;
    int frames = 0;

    for (i = 0; i < len; ++i) {
        window[i] = 0.5 - 0.5 * cos(2.0 * kPi * i / len);
        windowSum += window[i];
    }
    for (start = 0; frames == 0 || start + len <= n; start += hop) {
        for (i = 0; i < len; ++i) frame[i] = start + i < n ? (float)(x[start + i] * window[i]) : 0.0f;
        op.realFft(frame, sp->order, FFT_FORWARD);
        op.cartToPolar(frame, mag, phase, bins); /* the n + 2 floats are bins complex values */
        for (i = 0; i < bins; ++i) power[i] += (double)mag[i] * mag[i];
        ++frames;
    }

    /* Levels per bin: a sine of amplitude A on a bin gives |X| = A *
     * windowSum / 2, a constant c gives |X[0]| = c * windowSum (and a
     * Nyquist-rate sine of amplitude A, |X[n/2]| = A * windowSum): scale the
     * power so that A = 1 and c = 1 read 1 (0 dBFS), floor it at -200 dB,
     * and take 10 log10 = (10 / ln 10) ln. */
    sp->bins = bins;
    sp->frames = frames;
    sp->fullFrames = n >= len ? frames : 0;
    sp->binHz = fs / len;
    sp->level = (float*)checkedAlloc((size_t)bins, sizeof(float));
    for (i = 0; i < bins; ++i) sp->level[i] = (float)(power[i] / frames);
    sp->level[0] *= 0.25f; /* DC and the Nyquist bin have no mirror image */
    sp->level[bins - 1] *= 0.25f;
    op.mpy1((float)(4.0 / (windowSum * windowSum)), sp->level, bins);
    op.thresh1(sp->level, bins, 1e-20f, CLIP_BELOW); /* FLOOR_DB */
    op.ln2(sp->level, sp->level, bins);
    op.mpy1((float)(10.0 / kLn10), sp->level, bins);

    free(frame), free(mag), free(phase), free(window), free(power);
}

typedef struct {
    double hz, db;
} Peak;

/* What the spectra can show.  Below DYNAMIC_RANGE under the loudest bin,
 * and at FLOOR_DB, a bin holds no signal (see below), so no peak is taken
 * there.  The attenuation is read off the spectra only where a stop-band
 * component stands COMPONENT_MARGIN above the median of the band (where
 * noise, leakage and rounding lie, whatever tones stand out) and within
 * DYNAMIC_RANGE of the loudest bin: below that, what a bin holds is the Hann
 * window's leakage of the strong components and the rounding of the
 * single-precision transform, not the signal.  After the low-pass it must
 * still stand OUTPUT_MARGIN above the median of the output's stop band and
 * within DYNAMIC_RANGE of the output's loudest bin, or the difference only
 * bounds the filter's attenuation from below.  And the signal must fill a
 * frame: a shorter one is zero-padded, and the cut ends leak everywhere. */
#define COMPONENT_MARGIN 20.0
#define FLOOR_DB -200.0 /* the spectrum's floor: a power of 1e-20, nothing at all */
#define DYNAMIC_RANGE 120.0
#define OUTPUT_MARGIN 10.0
#define FLOOR_SPAN 64
#define LOBE_SPAN 4

static int loudestBin(const Spectrum* sp) {
    int k, loudest = 0;
    for (k = 1; k < sp->bins; ++k)
        if (sp->level[k] > sp->level[loudest]) loudest = k;
    return loudest;
}

/* A bin's level as one half of a two-sided pair: DC (like the Nyquist bin)
 * has no mirror image, so a constant reads 6 dB below the pair a tone of
 * the same amplitude makes; on this scale its Hann main lobe (DC and bin 1)
 * peaks at DC, as a tone's peaks at its own bin.  Bin -1 is bin 1. */
static double pairLevel(const Spectrum* sp, int k) {
    if (k < 0) k = -k;
    return sp->level[k] + (k == 0 || k == sp->bins - 1 ? 6.0206 : 0.0);
}

/* The strongest local maxima, DC included, at least 6 bins apart, each
 * refined by a parabola through its bin and the two neighbours (DC stays
 * at 0 Hz: its neighbours are mirror images).  Only maxima within
 * DYNAMIC_RANGE of the loudest bin count: below that lie the window's
 * leakage and the transform's rounding, not the signal. */
static int strongestPeaks(const Spectrum* sp, Peak* peaks, int want) {
    int found = 0, k, j;
    int* taken = (int*)checkedAlloc((size_t)want, sizeof(int));
    const double lowest = sp->level[loudestBin(sp)] - DYNAMIC_RANGE;
    while (found < want) {
        int best = -1;
        for (k = 0; k < sp->bins - 1; ++k) {
            int clear = 1;
            if (sp->level[k] < lowest || sp->level[k] < FLOOR_DB + 1.0) continue;
            if (!(pairLevel(sp, k) > pairLevel(sp, k - 1) && pairLevel(sp, k) >= pairLevel(sp, k + 1))) continue;
            for (j = 0; j < found; ++j)
                if (abs(k - taken[j]) < 6) clear = 0;
            if (clear && (best < 0 || pairLevel(sp, k) > pairLevel(sp, best))) best = k;
        }
        if (best < 0) break;
        if (best == 0) {
            peaks[found].hz = 0.0;
            peaks[found].db = sp->level[0];
        } else {
            const double a = pairLevel(sp, best - 1), b = pairLevel(sp, best), c = pairLevel(sp, best + 1);
            const double den = a - 2.0 * b + c;
            const double delta = den != 0.0 ? 0.5 * (a - c) / den : 0.0;
            peaks[found].hz = (best + delta) * sp->binHz;
            peaks[found].db = b - 0.25 * (a - c) * delta;
        }
        taken[found++] = best;
    }
    free(taken);
    return found;
}

static void printPeaks(const char* label, const Spectrum* sp) {
    Peak peaks[3];
    const int n = strongestPeaks(sp, peaks, 3);
    int i;
    printf("  %-13s", label);
    for (i = 0; i < n; ++i) printf("%s%.1f Hz (%.1f dBFS)", i ? ", " : "", peaks[i].hz, peaks[i].db);
    printf("%s\n", n ? "" : "none");
}

static int compareFloats(const void* a, const void* b) {
    const float x = *(const float*)a, y = *(const float*)b;
    return (x > y) - (x < y);
}

/* The floor around bin k: the median level of the bins within
 * FLOOR_SPAN of it, leaving out its own main lobe (LOBE_SPAN bins each
 * side), so that the median shows the noise, leakage and rounding a
 * component at k stands on. */
static double localFloor(const Spectrum* sp, int k) {
    float v[2 * FLOOR_SPAN + 1];
    int j, count = 0;
    for (j = k - FLOOR_SPAN; j <= k + FLOOR_SPAN; ++j)
        if (j >= 0 && j < sp->bins && abs(j - k) > LOBE_SPAN) v[count++] = sp->level[j];
    if (count == 0) return FLOOR_DB;
    qsort(v, (size_t)count, sizeof(float), compareFloats);
    return count % 2 ? v[count / 2] : 0.5 * ((double)v[count / 2 - 1] + v[count / 2]);
}

/* Attenuation reached at the input's strongest stop-band bin, its level
 * before the low-pass against after, next to what the design gives there;
 * or, where the spectra cannot show it, why not. */
static void printAttenuation(const Spectrum* before, const Spectrum* after, const Design* d, int32_t n) {
    int k, first = before->bins - 1, best;
    const int loudest = loudestBin(before);
    double floorIn, floorOut, reached, designed, f;
    for (k = before->bins - 1; k >= 0 && k * before->binHz >= d->stopEdge; --k) first = k;
    for (best = first, k = first; k < before->bins; ++k)
        if (before->level[k] > before->level[best]) best = k;
    f = best * before->binHz;
    if (before->fullFrames == 0) {
        printf("  attenuation  not measured: %ld samples fill no %d-point frame, and the zero-padded frame spreads "
               "the leakage of the signal's cut ends over the stop band\n", (long)n, 1 << before->order);
        return;
    }
    floorIn = localFloor(before, best);
    if (before->level[best] < floorIn + COMPONENT_MARGIN || before->level[best] < before->level[loudest] - DYNAMIC_RANGE) {
        printf("  attenuation  not measured: no stop-band component above the floor (the strongest bin from %.1f Hz "
               "is %.1f dBFS at %.1f Hz, on a floor of %.1f dBFS around it, %.1f dB under the loudest bin): the stop "
               "band holds only noise, leakage and rounding\n", d->stopEdge, before->level[best], f, floorIn,
               before->level[loudest] - before->level[best]);
        return;
    }
    reached = (double)before->level[best] - after->level[best];
    designed = butterworthAttenuation(d, f);
    floorOut = localFloor(after, best);
    if (after->level[best] < floorOut + OUTPUT_MARGIN ||
        after->level[best] < after->level[loudestBin(after)] - DYNAMIC_RANGE) {
        /* What the output shows there is its floor, or lies where the
         * rounding of a single-precision signal shows as well: the real
         * component is no stronger, so the difference bounds the
         * attenuation from below. */
        const double limit = after->level[loudestBin(after)] - DYNAMIC_RANGE;
        const double shown = floorOut + OUTPUT_MARGIN > limit ? floorOut + OUTPUT_MARGIN : limit;
        if (reached >= d->promised)
            printf("  attenuation  at least %.1f dB at %.1f Hz: the output there (%.1f dBFS) is below what it can "
                   "show (%.1f dBFS) (design %.1f dB there; promised >= %.1f dB from %.1f Hz): met\n", reached, f,
                   after->level[best], shown, designed, d->promised, d->stopEdge);
        else
            printf("  attenuation  not measured: the output at %.1f Hz (%.1f dBFS) is below what it can show "
                   "(%.1f dBFS), only %.1f dB under the input there, which cannot tell whether the %.1f dB promised "
                   "are met (design %.1f dB there)\n", f, after->level[best], shown, reached, d->promised, designed);
        return;
    }
    printf("  attenuation  %.1f dB at %.1f Hz (design %.1f dB there; promised >= %.1f dB from %.1f Hz): %s\n", reached,
           f, designed, d->promised, d->stopEdge, reached >= d->promised ? "met" : "NOT met");
}

/* ------------------------------------------------------------------------ */
/* SVG plot                                                                  */
/* ------------------------------------------------------------------------ */

static void xmlText(FILE* f, const char* s) {
    for (; *s; ++s) {
        const unsigned char c = (unsigned char)*s;
        if (c == '&') fputs("&amp;", f);
        else if (c == '<') fputs("&lt;", f);
        else if (c == '>') fputs("&gt;", f);
        else if (c == '"') fputs("&quot;", f);
        else if (c < 0x20 || c >= 0x7f) fputc('?', f); /* ASCII only: always valid UTF-8 */
        else fputc(c, f);
    }
}

/* One curve, at most one point per pixel column (the column's highest
 * level, so that no peak disappears). */
static void svgCurve(FILE* f, const Spectrum* sp, const char* cls, const char* colour, double stroke, double x0,
                     double w, double y0, double h, double top, double range) {
    const int columns = (int)w;
    int c, k = 0;
    fprintf(f, "<polyline class=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"%.1f\" clip-path=\"url(#plot)\" "
               "points=\"", cls, colour, stroke);
    for (c = 0; c < columns && k < sp->bins; ++c) {
        const int last = (int)((double)(c + 1) * (sp->bins - 1) / columns);
        double best = sp->level[k], x;
        for (++k; k <= last; ++k)
            if (sp->level[k] > best) best = sp->level[k];
        x = x0 + w * (double)(last) / (sp->bins - 1);
        fprintf(f, "%s%.1f,%.1f", c ? " " : "", x, y0 + h * (top - best) / range);
    }
    fputs("\"/>\n", f);
}

/* The designed response, |H| in dB on the right-hand axis (0 dB at the top
 * of the plot), one point per pixel column; below the plot it is clipped. */
static void svgDesign(FILE* f, const Design* d, double x0, double w, double y0, double h, double range) {
    const int columns = (int)w;
    int c;
    fputs("<polyline class=\"design\" fill=\"none\" stroke=\"#555\" stroke-width=\"1.2\" stroke-dasharray=\"6 3\" "
          "clip-path=\"url(#plot)\" points=\"", f);
    for (c = 0; c <= columns; ++c) {
        const double hz = d->fs / 2.0 * c / columns;
        double att = c == columns ? range + 10.0 : butterworthAttenuation(d, hz);
        if (att > range + 10.0) att = range + 10.0; /* just below the plot, clipped */
        fprintf(f, "%s%.1f,%.1f", c ? " " : "", x0 + w * c / columns, y0 + h * att / range);
    }
    fputs("\"/>\n", f);
}

/* A vertical mark at hz with a label: beside its top, to the right, or
 * (along false) written upwards along its left side, centred on labelY. */
static void svgMark(FILE* f, const char* cls, double hz, double nyquist, double x0, double w, double y0, double h,
                    const char* label, double labelY, int along) {
    const double x = x0 + w * hz / nyquist;
    fprintf(f, "<g class=\"%s\"><line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#888\" "
               "stroke-dasharray=\"2 3\"/>", cls, x, y0, x, y0 + h);
    if (along)
        fprintf(f, "<text transform=\"translate(%.1f %.0f) rotate(-90)\" text-anchor=\"middle\" fill=\"#555\">", x - 4,
                labelY);
    else
        fprintf(f, "<text x=\"%.1f\" y=\"%.0f\" fill=\"#555\">", x + 4, labelY);
    xmlText(f, label);
    fputs("</text></g>\n", f);
}

static int writeSvg(FILE* f, const Spectrum* before, const Spectrum* after, const Spectrum* resampled, const Design* d,
                    const char* source) {
    const double width = 960, height = 560, x0 = 80, y0 = 50, w = 780, h = 420, range = 180;
    const double nyquist = d->fs / 2.0;
    static const double steps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200};
    static const struct {
        const char* cls;
        const char* colour;
        double stroke;
        const char* label;
    } legend[] = {
        {"before", "#1f5fa8", 1.2, "before filtering"},
        {"after", "#d2541e", 1.2, "after filtering"},
        {"resampled", "#2a8a3a", 0.9, "output (decimated, resampled)"},
        {"design", "#555", 1.2, "design response (right axis)"},
    };
    double top = 0.0, step = 200, v;
    char label[96];
    int i;
    for (i = 0; i < before->bins; ++i)
        if (before->level[i] > top) top = before->level[i];
    top = 10.0 * ceil(top / 10.0);
    for (i = 0; i < (int)(sizeof steps / sizeof steps[0]); ++i)
        if (nyquist / 1000.0 / steps[i] <= 12.0) {
            step = steps[i];
            break;
        }

    fprintf(f, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
               "font-family=\"sans-serif\" font-size=\"12\">\n", width, height, width, height);
    fputs("<title>Spectrum before and after the low-pass: ", f);
    xmlText(f, source);
    fputs("</title>\n", f);
    fprintf(f, "<rect width=\"%.0f\" height=\"%.0f\" fill=\"white\"/>\n", width, height);
    fprintf(f, "<defs><clipPath id=\"plot\"><rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\"/></clipPath></defs>\n",
            x0, y0, w, h);
    /* The stop band the design promises its attenuation for. */
    fprintf(f, "<rect class=\"stop-band\" x=\"%.1f\" y=\"%.0f\" width=\"%.1f\" height=\"%.0f\" fill=\"#f3f3f3\"/>\n",
            x0 + w * d->stopEdge / nyquist, y0, w * (1.0 - d->stopEdge / nyquist), h);
    /* Grid and tick labels: frequency below, the spectra's levels on the
     * left, the design's response on the right (the same scale, 0 dB at
     * the top). */
    fputs("<g stroke=\"#ddd\" stroke-width=\"1\">\n", f);
    for (v = 0.0; v <= nyquist / 1000.0 + 1e-9; v += step)
        fprintf(f, "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\"/>\n", x0 + w * v * 1000.0 / nyquist, y0,
                x0 + w * v * 1000.0 / nyquist, y0 + h);
    for (v = 0.0; v <= range; v += 20.0)
        fprintf(f, "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\"/>\n", x0, y0 + h * v / range, x0 + w,
                y0 + h * v / range);
    fputs("</g>\n<g text-anchor=\"middle\">\n", f);
    for (v = 0.0; v <= nyquist / 1000.0 + 1e-9; v += step)
        fprintf(f, "<text x=\"%.1f\" y=\"%.0f\">%g</text>\n", x0 + w * v * 1000.0 / nyquist, y0 + h + 18, v);
    fputs("</g>\n<g text-anchor=\"end\">\n", f);
    for (v = 0.0; v <= range; v += 20.0)
        fprintf(f, "<text x=\"%.0f\" y=\"%.1f\">%.0f</text>\n", x0 - 8, y0 + h * v / range + 4, top - v);
    fputs("</g>\n<g class=\"design-axis\" text-anchor=\"start\" fill=\"#555\">\n", f);
    for (v = 0.0; v <= range; v += 20.0)
        fprintf(f, "<text x=\"%.0f\" y=\"%.1f\">%.0f</text>\n", x0 + w + 8, y0 + h * v / range + 4, v > 0 ? -v : 0.0);
    fputs("</g>\n", f);
    fprintf(f, "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"#333\"/>\n", x0, y0, w, h);
    fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">Frequency (kHz)</text>\n", x0 + w / 2, y0 + h + 42);
    fprintf(f, "<text transform=\"translate(%.0f %.0f) rotate(-90)\" text-anchor=\"middle\">Level per bin (dBFS, "
               "%.2f Hz bins, Hann window)</text>\n", x0 - 50, y0 + h / 2, before->binHz);
    fprintf(f, "<text transform=\"translate(%.0f %.0f) rotate(-90)\" text-anchor=\"middle\" fill=\"#555\">Design "
               "response (dB)</text>\n", x0 + w + 56, y0 + h / 2);
    fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\" font-size=\"15\">Spectrum before and after the "
               "low-pass (Butterworth, order %d, %.0f Hz)</text>\n", x0 + w / 2, y0 - 22, d->order, d->cutoff);
    fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\" fill=\"#555\">", x0 + w / 2, y0 - 6);
    xmlText(f, source);
    fputs("</text>\n", f);
    fprintf(f, "<text x=\"%.0f\" y=\"%.0f\" fill=\"#555\">Levels per bin: a sine on a bin reads its amplitude, "
               "noise reads lower the finer the bins.</text>\n", x0, y0 + h + 62);

    snprintf(label, sizeof label, "cutoff %.0f Hz (-3 dB)", d->cutoff);
    svgMark(f, "cutoff", d->cutoff, nyquist, x0, w, y0, h, label, y0 + h / 4, 1);
    snprintf(label, sizeof label, "stop band from %.0f Hz (>= %.0f dB promised)", d->stopEdge, d->promised);
    svgMark(f, "stop-edge", d->stopEdge, nyquist, x0, w, y0, h, label, y0 + 16, 0);

    svgCurve(f, before, legend[0].cls, legend[0].colour, legend[0].stroke, x0, w, y0, h, top, range);
    svgCurve(f, after, legend[1].cls, legend[1].colour, legend[1].stroke, x0, w, y0, h, top, range);
    svgCurve(f, resampled, legend[2].cls, legend[2].colour, legend[2].stroke, x0, w, y0, h, top, range);
    svgDesign(f, d, x0, w, y0, h, range);

    /* Legend, top right inside the plot. */
    fprintf(f, "<g class=\"legend\">\n<rect x=\"%.0f\" y=\"%.0f\" width=\"250\" height=\"%d\" fill=\"white\" "
               "stroke=\"#999\"/>\n", x0 + w - 260, y0 + 30, 10 + 18 * (int)(sizeof legend / sizeof legend[0]));
    for (i = 0; i < (int)(sizeof legend / sizeof legend[0]); ++i) {
        const double ly = y0 + 45 + 18 * i;
        fprintf(f, "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"%s\" stroke-width=\"2\"%s/>"
                   "<text x=\"%.0f\" y=\"%.0f\">%s</text>\n", x0 + w - 250, ly, x0 + w - 220, ly, legend[i].colour,
                !strcmp(legend[i].cls, "design") ? " stroke-dasharray=\"6 3\"" : "", x0 + w - 212, ly + 4,
                legend[i].label);
    }
    fputs("</g>\n</svg>\n", f);
    return ferror(f) ? -1 : 0;
}

/* ------------------------------------------------------------------------ */
/* Main                                                                      */
/* ------------------------------------------------------------------------ */

static void usage(void) {
    printf("usage: velkor_demo [options] [input.wav]\n"
           "\n"
           "Spectrum, low-pass, decimation and resampling of a mono WAV file (16-bit PCM\n"
           "or 32-bit float), or of a synthesised signal when no file is given.\n"
           "\n"
           "  -o, --output FILE  write the processed signal as WAV (the input's format)\n"
           "  --write-input FILE write the input signal as WAV (the same format; for\n"
           "                     comparing input and output with other tools)\n"
           "  --svg FILE         the spectrum plot (default " DEFAULT_SVG ")\n"
           "  --lib FILE         the velkor library to load (default %s)\n"
           "  -h, --help         this text\n",
           VELKOR_DEMO_LIB);
}

/* The value of an option: "--opt=value", or the next argument. */
static const char* optionValue(const char* arg, const char* name, int argc, char** argv, int* i) {
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') return arg + n + 1;
    if (strcmp(arg, name) != 0) return NULL;
    if (*i + 1 >= argc) fail("option %s needs a file name", name);
    return argv[++*i];
}

static FILE* openOutput(const char* path) {
    FILE* f = fopen(path, "wb");
    if (!f) fail("%s: cannot write: %s", shown(path), strerror(errno));
    return f;
}

int main(int argc, char** argv) {
    const char* input = NULL;
    const char* output = NULL;
    const char* inputCopy = NULL;
    const char* svgPath = DEFAULT_SVG;
    const char* libPath = VELKOR_DEMO_LIB;
    Signal sig;
    Design d;
    Spectrum before, after, resampled;
    IirState lowpass;
    FirTapState decimTs, interpTs;
    FirDlyState decimDs, interpDs;
    float *x, *y, *dec, *z, *decimDly, *interpDly;
    FILE *svg, *wav = NULL, *inputWav = NULL;
    void* lib;
    int32_t n, padded, i, at;
    int options = 1;
    double t, tSpecBefore, tLowpass, tSpecAfter, tDecim, tInterp;

    for (i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* v;
        if (options && a[0] == '-' && a[1] != '\0') {
            if (!strcmp(a, "--")) options = 0;
            else if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
                usage();
                return 0;
            } else if ((v = optionValue(a, "-o", argc, argv, &i)) || (v = optionValue(a, "--output", argc, argv, &i)))
                output = v;
            else if ((v = optionValue(a, "--write-input", argc, argv, &i)))
                inputCopy = v;
            else if ((v = optionValue(a, "--svg", argc, argv, &i)))
                svgPath = v;
            else if ((v = optionValue(a, "--lib", argc, argv, &i)))
                libPath = v;
            else
                fail("unknown option '%s' (try --help)", shown(a));
        } else if (input) {
            fail("more than one input file ('%s' and '%s')", shown(input), shown(a));
        } else {
            input = a;
        }
    }

    memset(&sig, 0, sizeof sig);
    if (input) readWav(input, &sig);
    else synthesise(&sig);

    /* The input as the tool analyses it, before anything is loaded. */
    if (inputCopy) {
        inputWav = openOutput(inputCopy);
        if (writeWav(inputWav, sig.samples, sig.count, sig.rate, sig.format) != 0 || fclose(inputWav) != 0)
            fail("%s: cannot write: %s", shown(inputCopy), strerror(errno));
    }

    lib = loadLibrary(libPath);
    svg = openOutput(svgPath);
    if (output) wav = openOutput(output);

    design(&d, sig.rate);

    /* The two FIR stages delay by (taps - 1) / 2 samples each, at the input
     * rate: run the input on, zero-padded, by that much (and to a whole
     * number of DECIMATION samples) and drop that delay from the output.
     * The low-pass's own delay stays: an IIR filter's delay differs from one
     * frequency to the next (its phase is not linear) and is not a whole
     * number of samples, so no shift can take it out; the report gives it
     * near 0 Hz. */
    n = sig.count;
    padded = n + (d.firTaps - 1);
    padded += (DECIMATION - padded % DECIMATION) % DECIMATION;
    x = (float*)checkedAlloc((size_t)padded, sizeof(float));
    y = (float*)checkedAlloc((size_t)padded, sizeof(float));
    dec = (float*)checkedAlloc((size_t)padded / DECIMATION, sizeof(float));
    z = (float*)checkedAlloc((size_t)padded, sizeof(float));
    memcpy(x, sig.samples, (size_t)n * sizeof(float));

    /* 1. Spectrum of the input.  The tables are built on the first frame
     * and kept until released at the end. */
    before.order = after.order = resampled.order = frameOrder(sig.rate);
    t = now();
    spectrum(x, n, sig.rate, &before);
    tSpecBefore = now() - t;

    /* 2. Low-pass, streamed block by block; the object carries its state. */
    memset(&lowpass, 0, sizeof lowpass);
    t = now();
    op.iirInitBq(IIR_TYPE_IN_PLACE, d.biquads, d.order / 2, &lowpass);
    for (at = 0; at < padded; at += BLOCK)
        op.iir(&lowpass, x + at, y + at, padded - at < BLOCK ? padded - at : BLOCK);
    op.iirFree(&lowpass);
    tLowpass = now() - t;

    t = now();
    spectrum(y, n, sig.rate, &after);
    tSpecAfter = now() - t;

    /* 3. Decimation: each call reads numIters * DECIMATION inputs. */
    decimDly = (float*)checkedAlloc((size_t)d.firTaps, sizeof(float));
    t = now();
    op.firInit(d.decimTaps, d.firTaps, &decimTs);
    decimTs.multiRate = 1;
    decimTs.downFactor = DECIMATION;
    decimTs.downPhase = 0;
    op.firInitDlyl(&decimTs, decimDly, &decimDs);
    op.firSetDlyl(&decimTs, NULL, &decimDs);
    for (at = 0; at < padded; at += BLOCK) {
        const int32_t len = padded - at < BLOCK ? padded - at : BLOCK;
        op.fir(&decimTs, &decimDs, y + at, dec + at / DECIMATION, len / DECIMATION);
    }
    tDecim = now() - t;

    /* 4. Back to the input rate: a polyphase interpolator, each call
     * writing numIters * DECIMATION outputs.  Its delay line holds
     * ceil(taps / DECIMATION) values. */
    interpDly = (float*)checkedAlloc((size_t)(d.firTaps + DECIMATION - 1) / DECIMATION, sizeof(float));
    t = now();
    op.firInit(d.interpTaps, d.firTaps, &interpTs);
    interpTs.multiRate = 1;
    interpTs.upFactor = DECIMATION;
    interpTs.upPhase = 0;
    op.firInitDlyl(&interpTs, interpDly, &interpDs);
    op.firSetDlyl(&interpTs, NULL, &interpDs);
    for (at = 0; at < padded / DECIMATION; at += BLOCK / DECIMATION) {
        const int32_t len = padded / DECIMATION - at < BLOCK / DECIMATION ? padded / DECIMATION - at : BLOCK / DECIMATION;
        op.fir(&interpTs, &interpDs, dec + at, z + at * DECIMATION, len);
    }
    tInterp = now() - t;

    /* The output with the FIR stages' delay taken out: what -o writes. */
    spectrum(z + (d.firTaps - 1), n, sig.rate, &resampled);
    op.realFft(NULL, before.order, FFT_RELEASE);

    /* The report. */
    printf("velkor demo\n");
    printf("  library      %s\n", shown(libPath));
    printf("  input        %s\n", sig.source);
    printf("  signal       %ld samples at %lu Hz (%.3f s)\n", (long)n, (unsigned long)sig.rate, (double)n / sig.rate);
    printf("design\n");
    printf("  low-pass     Butterworth, order %d (%d biquads), cutoff %.1f Hz (-3 dB), promises >= %.1f dB from %.1f Hz\n",
           d.order, d.order / 2, d.cutoff, d.promised, d.stopEdge);
    printf("  decimator    %d-tap windowed sinc (Kaiser, beta %.2f), cutoff %.1f Hz, %lu -> %.0f Hz\n", d.firTaps,
           d.kaiserBeta, d.firCutoff, (unsigned long)sig.rate, sig.rate / (double)DECIMATION);
    printf("  resampler    polyphase interpolator by %d, the same taps, %.0f -> %lu Hz\n", DECIMATION,
           sig.rate / (double)DECIMATION, (unsigned long)sig.rate);
    printf("  alignment    the output drops the FIR stages' delay of %d samples; the low-pass's own delay stays "
           "(%.2f samples near 0 Hz, not the same at other frequencies)\n", d.firTaps - 1, d.delayAtDc);
    printf("spectrum       Hann window, %d-point frames, 50%% overlap, %d frames, %.2f Hz per bin\n", 1 << before.order,
           before.frames, before.binHz);
    printPeaks("peaks before", &before);
    printPeaks("peaks after", &after);
    printPeaks("peaks output", &resampled);
    printAttenuation(&before, &after, &d, n);
    printf("time\n");
    printf("  spectrum     %8.3f ms before, %8.3f ms after (%d frames each)\n", 1e3 * tSpecBefore, 1e3 * tSpecAfter,
           before.frames);
    printf("  low-pass     %8.3f ms (%.2f ns per sample)\n", 1e3 * tLowpass, 1e9 * tLowpass / padded);
    printf("  decimator    %8.3f ms (%.2f ns per input sample)\n", 1e3 * tDecim, 1e9 * tDecim / padded);
    printf("  resampler    %8.3f ms (%.2f ns per output sample)\n", 1e3 * tInterp, 1e9 * tInterp / padded);

    if (writeSvg(svg, &before, &after, &resampled, &d, sig.source) != 0 || fclose(svg) != 0)
        fail("%s: cannot write: %s", shown(svgPath), strerror(errno));
    printf("wrote %s\n", shown(svgPath));
    if (wav) {
        if (writeWav(wav, z + (d.firTaps - 1), n, sig.rate, sig.format) != 0 || fclose(wav) != 0)
            fail("%s: cannot write: %s", shown(output), strerror(errno));
        printf("wrote %s (%ld samples at %lu Hz, %s)\n", shown(output), (long)n, (unsigned long)sig.rate,
               sig.format == WAV_PCM ? "16-bit PCM" : "32-bit float");
    }
    if (inputCopy)
        printf("wrote %s (the input, %ld samples at %lu Hz, %s)\n", shown(inputCopy), (long)n,
               (unsigned long)sig.rate, sig.format == WAV_PCM ? "16-bit PCM" : "32-bit float");

    if (libClose(lib) != 0) fail("cannot unload the library: %s", shown(libError()));
    free(x), free(y), free(dec), free(z), free(decimDly), free(interpDly);
    free(before.level), free(after.level), free(resampled.level), free(sig.samples);
    free(d.biquads), free(d.decimTaps), free(d.interpTaps);
    return 0;
}
