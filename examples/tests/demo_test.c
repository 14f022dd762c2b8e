/* Drives velkor_demo as a user would and checks what comes out.
 *
 *   velkor_demo_test <demo> <scratch dir> Default|WavFiles|Unmeasurable|BadInput [xmllint]
 *
 * Default      the synthesised signal: the report's peaks, the attenuation
 *              against the Butterworth formula evaluated here from the
 *              printed design, the delay the output keeps, the SVG plot; the
 *              input written with --write-input, measured here, analysed
 *              again by the demo, and set against the processed output.
 * WavFiles     WAV files written here (16-bit PCM, 32-bit float, the
 *              extensible header, extra chunks, a signal shorter than one
 *              FFT frame): the report, and the processed signal written back
 *              as WAV, measured here at the tone frequencies.
 * Unmeasurable signals whose spectra cannot show the stop band's
 *              attenuation (shorter than a frame, at 48 and 768 kHz; a
 *              constant; a stop-band tone the output cannot resolve): the
 *              report says so and why, never that the promise is not met,
 *              and lists DC among the peaks.
 * BadInput     wrong options and broken files: exit code 2, exactly one line
 *              on stderr, nothing on stdout.
 *
 * Exit code 0 when everything holds, 1 when something does not, 77 when
 * all else held but the SVG could not be parsed for lack of xmllint.
 */
#define _POSIX_C_SOURCE 200809L

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

/* Runs a command-line program in child processes and compares its exit code, its two output
   streams and the files it leaves with values worked out independently. The entry point stores the
   paths in globals and picks one case; a case builds its inputs, starts the program, gets the
   captured text back as a Run, and passes it to the report, SVG or WAV checks. A failed check only
   raises a shared counter, so one run can list several faults. Case functions return 0 or 77, and
   the counter outranks both when the exit code is chosen. */
static const double kPi = 3.14159265358979323846;
/* Set by main before any case runs; path and the run functions read these without checking them.
   They point into argv and are not freed. */
static const char* demo;
static const char* dir;
/* NULL means the XML parse is skipped, and checkSvg then answers 77. */
static const char* xmllint;
/* Raised by check alone, and read once at the end of main. */
static int failures;

/* Records a failure and carries on instead of stopping. The message arguments are evaluated even
   when ok is true, so they have to be valid in that case too. */
static void check(int ok, const char* fmt, ...) {
    va_list ap;
    if (ok) return;
    ++failures;
    fputs("FAILED: ", stdout);
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
    fputc('\n', stdout);
}

/* Joins dir and name in one of eight static buffers used in rotation, so a result stays good until
   eight more calls have been made. One WAV run needs five at once: three in the argument list and
   two inside runProgram. Nobody frees the result. */
static const char* path(const char* name) {
    static char buf[8][1024];
    static int next;
    char* p = buf[next++ & 7];
    snprintf(p, sizeof buf[0], "%s/%s", dir, name);
    return p;
}

/* ---- files ---------------------------------------------------------------- */

static char* readAll(const char* file, size_t* size) {
    /* Binary mode keeps the byte count and the content exact, which the WAV size checks depend on. */
    FILE* f = fopen(file, "rb");
    char* data;
    long n;
    if (!f) return NULL;
    fseek(f, 0, SEEK_END);
    n = ftell(f);
    fseek(f, 0, SEEK_SET);
    /* The extra byte holds a terminating NUL, so captured text can go straight to strstr and
       sscanf while binary data is still measured by size. The caller frees the block. */
    data = (char*)malloc((size_t)n + 1);
    /* A short read is turned into an empty result, not a partly filled one; size then reports 0 as
       well. */
    if (fread(data, 1, (size_t)n, f) != (size_t)n) n = 0;
    data[n] = '\0';
    fclose(f);
    if (size) *size = (size_t)n;
    return data;
}

/* Ends the whole test with code 1 on failure, because a case without its input file would prove
   nothing. */
static void writeAll(const char* file, const void* data, size_t size) {
    FILE* f = fopen(file, "wb");
    /* The result of fclose counts too: buffered bytes may only reach the disk there, so a full
       disk can show up this late. */
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) {
        printf("cannot write %s\n", file);
        exit(1);
    }
}

/* ---- running the demo ----------------------------------------------------- */

typedef struct {
    int status; /* exit code, or 128 + signal */
    /* Both texts are heap blocks from readAll, owned by the Run and released by freeRun. */
    char* out;
    char* err;
} Run;

/* Starts args[0] with the NULL-terminated list args, waits for it, and returns its exit status and
   captured output. The capture files have fixed names and are overwritten by the next run, but
   their content has been loaded into memory by then, so an earlier Run stays usable. */
static Run runProgram(const char* const* args) {
    Run r;
    const char* outFile = path("stdout.txt");
    const char* errFile = path("stderr.txt");
    int status = 0;
    pid_t pid;
    fflush(stdout);
    pid = fork();
    if (pid == 0) {
        /* The capture files are opened before the chdir, so a relative scratch path still resolves
           from the folder the test was started in. */
        const int o = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        /* The child leaves through _exit so that it doesn't run the parent's exit handlers or
           flush its stdio buffers. Codes 126 (setup) and 127 (exec failed) differ from the 0 and 2
           the cases expect, so a program that never started shows up as a failed check. */
        if (o < 0 || e < 0 || chdir(dir) != 0) _exit(126);
        dup2(o, 1);
        dup2(e, 2);
        /* The program path and the file names in args are resolved after the chdir, so they must
           be absolute or valid from within dir. */
        execv(args[0], (char* const*)args);
        _exit(127);
    }
    waitpid(pid, &status, 0);
    /* A crash becomes a number no case expects: signal 11, for example, gives 139. */
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = readAll(outFile, NULL);
    r.err = readAll(errFile, NULL);
    return r;
}

/* Takes up to five arguments. The first NULL ends the list the program sees, so unused places must
   be the last ones. */
static Run runDemo(const char* a1, const char* a2, const char* a3, const char* a4, const char* a5) {
    const char* args[7] = {demo, a1, a2, a3, a4, a5, NULL};
    return runProgram(args);
}

static void freeRun(Run* r) { free(r->out), free(r->err); }

/* ---- WAV files ------------------------------------------------------------ */

static void put16(unsigned char* p, unsigned v) { p[0] = (unsigned char)v, p[1] = (unsigned char)(v >> 8); }
/* Built from single bytes, low byte first, so header fields come out little-endian whatever the
   byte order of the host. */
static void put32(unsigned char* p, uint32_t v) { put16(p, v & 0xFFFF), put16(p + 2, v >> 16); }
static unsigned get16(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }
static uint32_t get32(const unsigned char* p) { return get16(p) | (uint32_t)get16(p + 2) << 16; }

/* The order of the fields matters: the case tables fill this struct by position, as in {1, 1, 16,
   44100, 0, 1} for tag 1, one channel, 16 bits, 44100 Hz, plain header, extra chunk. */
typedef struct {
    unsigned tag, channels, bits;
    uint32_t rate;
    int extensible;     /* WAVE_FORMAT_EXTENSIBLE header */
    int junkChunk;      /* an odd-sized LIST chunk (with its pad byte) before fmt */
} WavFormat;

/* A WAV image of n samples of x (interleaved when channels > 1); returns
 * its size.  The caller frees *image. */
static size_t wavImage(const WavFormat* s, const double* x, size_t n, unsigned char** image) {
    const unsigned bytes = s->bits / 8, align = bytes * s->channels;
    /* The extra chunk takes 14 bytes: 8 of chunk header, 5 of content and 1 of padding, since RIFF
       chunks start at even offsets. */
    const size_t fmtLen = s->extensible ? 40 : 16, junkLen = s->junkChunk ? 8 + 5 + 1 : 0;
    /* Eight mono 16-bit samples give 16 data bytes and 12 + 0 + 8 + 16 + 8 + 16 = 60 in total,
       with the data starting at offset 44. The patch and cut positions in caseBadInput count on
       this layout. */
    const size_t dataLen = n * align, total = 12 + junkLen + 8 + fmtLen + 8 + dataLen;
    /* Zero-filled memory supplies the pad byte and the sample bytes that the loop below doesn't
       write. */
    unsigned char* p = (unsigned char*)calloc(total, 1);
    unsigned char* f;
    size_t i, at;
    memcpy(p, "RIFF", 4);
    /* The RIFF size leaves out the 8 bytes of id and size field in front of it. */
    put32(p + 4, (uint32_t)(total - 8));
    memcpy(p + 8, "WAVE", 4);
    at = 12;
    if (s->junkChunk) {
        memcpy(p + at, "LIST", 4);
        /* The size field holds 5, without the pad byte; a reader has to add the padding itself to
           find the next chunk. */
        put32(p + at + 4, 5);
        memcpy(p + at + 8, "INFOx", 5);
        at += junkLen;
    }
    memcpy(p + at, "fmt ", 4);
    put32(p + at + 4, (uint32_t)fmtLen);
    f = p + at + 8;
    /* In the extensible form this field only announces the extension, and the real tag is stored
       further on, at f + 24. */
    put16(f, s->extensible ? 0xFFFE : s->tag);
    put16(f + 2, s->channels);
    put32(f + 4, s->rate);
    put32(f + 8, s->rate * align);
    put16(f + 12, align);
    put16(f + 14, s->bits);
    if (s->extensible) {
        static const unsigned char tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        put16(f + 16, 22);
        put16(f + 18, s->bits);
        put32(f + 20, 4);
        put16(f + 24, s->tag);
        memcpy(f + 26, tail, sizeof tail);
    }
    at += 8 + fmtLen;
    memcpy(p + at, "data", 4);
    put32(p + at + 4, (uint32_t)dataLen);
    at += 8;
    /* Counts single values, not frames, so n frames of a stereo signal consume 2 * n entries of x. */
    for (i = 0; bytes > 0 && i < n * s->channels; ++i, at += bytes) { /* 4-bit ADPCM: no whole bytes */
        if (s->tag == 3 && s->bits == 32) {
            const float v = (float)x[i];
            memcpy(p + at, &v, 4);
        } else if (s->tag == 3 && s->bits == 64) {
            memcpy(p + at, &x[i], 8);
        } else if (s->bits == 16) {
            /* Rounds to nearest and keeps the low 16 bits as two's complement: -0.2 gives
               floor(-6552.9) = -6553, stored as 58983. */
            put16(p + at, (unsigned)(long)floor(x[i] * 32767.0 + 0.5) & 0xFFFF);
        } else if (s->bits == 8) {
            p[at] = (unsigned char)(128 + (int)floor(x[i] * 127.0 + 0.5));
        } else { /* 24-bit, law formats: the bytes do not matter here */
            p[at] = 0;
        }
    }
    *image = p;
    return total;
}

/* Reads a mono 16-bit PCM or 32-bit float WAV written by the demo (plain
 * 44-byte header).  Returns the sample count, or -1. */
static long readWav(const char* file, unsigned wantTag, uint32_t wantRate, double** x) {
    /* On success *x is a new array that the caller frees. On failure *x is left untouched, so the
       caller should set it to NULL beforehand. */
    size_t size, i, n;
    unsigned char* p = (unsigned char*)readAll(file, &size);
    unsigned bytes;
    /* The size test comes before the fixed-offset reads, so a short file is refused before its
       header fields are looked at. */
    if (!p || size < 44 || memcmp(p, "RIFF", 4) || memcmp(p + 8, "WAVEfmt ", 8) || memcmp(p + 36, "data", 4) ||
        get32(p + 4) != size - 8 || get16(p + 20) != wantTag || get16(p + 22) != 1 || get32(p + 24) != wantRate) {
        free(p);
        return -1;
    }
    bytes = get16(p + 34) / 8;
    n = get32(p + 40) / bytes;
    /* The data chunk has to fill the file exactly after the 44 header bytes, and block align and
       byte rate must agree with the sample width. This also bounds n for the loop below. */
    if (get32(p + 40) != size - 44 || get16(p + 32) != bytes || get32(p + 28) != wantRate * bytes) {
        free(p);
        return -1;
    }
    *x = (double*)malloc(n * sizeof(double));
    for (i = 0; i < n; ++i) {
        if (wantTag == 1) {
            (*x)[i] = (double)(int16_t)get16(p + 44 + 2 * i) / 32768.0;
        } else {
            float v;
            memcpy(&v, p + 44 + 4 * i, 4);
            (*x)[i] = v;
        }
    }
    free(p);
    return (long)n;
}

/* The component at f Hz in x[from .. to-1], as a complex amplitude
 * (Hann-windowed, so the other tone does not leak in). */
static void componentAt(const double* x, long from, long to, double f, double fs, double* re, double* im) {
    /* The sum of the weights is needed for scaling: correlating a tone of amplitude A with a
       cosine yields A / 2 times this sum, hence the factor 2 / wsum at the end. */
    double wsum = 0.0;
    long i;
    *re = *im = 0.0;
    for (i = from; i < to; ++i) {
        /* The window counts from the start of the range, but the phase below uses the absolute
           index i. Two signals measured over the same range therefore have comparable phases, and
           a delay between them appears as a phase difference. */
        const double w = 0.5 - 0.5 * cos(2.0 * kPi * (i - from) / (to - from));
        *re += w * x[i] * cos(2.0 * kPi * f * i / fs);
        *im -= w * x[i] * sin(2.0 * kPi * f * i / fs);
        wsum += w;
    }
    *re *= 2.0 / wsum;
    *im *= 2.0 / wsum;
}

/* ---- the report ----------------------------------------------------------- */

typedef struct {
    double fs, cutoff, promised, stopEdge, binHz, delayAtDc;
    int order, samples, firDelay, frameLength, firTaps;
    int peaksBefore, peaksAfter, peaksOutput;
    double beforeHz[3], beforeDb[3], afterHz[3], afterDb[3], outputHz[3], outputDb[3];
    double reached, reachedHz, designed;
    int hasAttenuation; /* 1: measured, 2: a lower bound ("at least") */
    const char* notMeasured; /* the reason, when the report gives one */
} Report;

/* Returns the text just after key, or NULL when key is absent. Most callers start the key with a
   newline so that it matches only at the beginning of a line. */
static const char* lineWith(const char* text, const char* key) {
    const char* at = strstr(text, key);
    return at ? at + strlen(key) : NULL;
}

/* Reads at most three entries of the form "1000.0 Hz (-6.0 dBFS), ..." and returns how many were
   understood. A NULL s, meaning the line was not found, gives 0. */
static int parsePeaks(const char* s, double* hz, double* db) {
    int n = 0;
    while (s && n < 3 && sscanf(s, " %lf Hz (%lf dBFS)", &hz[n], &db[n]) == 2) {
        ++n;
        s = strchr(s, ')');
        /* Only a comma right after the closing parenthesis promises another entry; the step of 2
           skips both characters, and the blank in the format takes up the space after them. */
        if (!s || s[1] != ',') break;
        s += 2;
    }
    return n;
}

static int parseReport(const char* out, Report* r) {
    const char* s;
    unsigned long rate;
    memset(r, 0, sizeof *r);
    if (!(s = lineWith(out, "\n  signal       ")) || sscanf(s, "%d samples at %lu Hz", &r->samples, &rate) != 2)
        return 0;
    r->fs = (double)rate;
    if (!(s = lineWith(out, "\n  low-pass     ")) ||
        sscanf(s, "Butterworth, order %d (%*d biquads), cutoff %lf Hz (-3 dB), promises >= %lf dB from %lf Hz",
               &r->order, &r->cutoff, &r->promised, &r->stopEdge) != 4)
        return 0;
    if (!(s = lineWith(out, "\n  decimator    ")) || sscanf(s, "%d-tap windowed sinc", &r->firTaps) != 1) return 0;
    if (!(s = lineWith(out, "\n  alignment    ")) ||
        sscanf(s, "the output drops the FIR stages' delay of %d samples; the low-pass's own delay stays (%lf samples "
                  "near 0 Hz", &r->firDelay, &r->delayAtDc) != 2)
        return 0;
    if (!(s = lineWith(out, "\nspectrum       ")) || sscanf(s, "Hann window, %d-point frames", &r->frameLength) != 1)
        return 0;
    if (!(s = lineWith(out, "frames, ")) || sscanf(s, "%lf Hz per bin", &r->binHz) != 1) return 0;
    r->peaksBefore = parsePeaks(lineWith(out, "\n  peaks before "), r->beforeHz, r->beforeDb);
    r->peaksAfter = parsePeaks(lineWith(out, "\n  peaks after  "), r->afterHz, r->afterDb);
    r->peaksOutput = parsePeaks(lineWith(out, "\n  peaks output "), r->outputHz, r->outputDb);
    if (!(s = lineWith(out, "\n  attenuation  "))) return 0;
    if (sscanf(s, "%lf dB at %lf Hz (design %lf dB there", &r->reached, &r->reachedHz, &r->designed) == 3)
        r->hasAttenuation = 1;
    else if (sscanf(s, "at least %lf dB at %lf Hz: the output there (%*f dBFS) is below what it can show (%*f "
                       "dBFS) (design %lf dB there", &r->reached, &r->reachedHz, &r->designed) == 3)
        r->hasAttenuation = 2;
    else if (!strncmp(s, "not measured: ", 14))
        r->notMeasured = s + 14;
    return 1;
}

/* The Butterworth low-pass the report describes, evaluated here:
 * |H(f)|^2 = 1 / (1 + (tan(pi f / fs) / tan(pi fc / fs))^(2 order)). */
static double butterworthDb(const Report* r, double f) {
    /* The tangents are those of the bilinear transform, which compresses the frequency axis
       towards fs / 2; a plain f / fc would give too little attenuation at high frequencies. */
    const double ratio = tan(kPi * f / r->fs) / tan(kPi * r->cutoff / r->fs);
    /* The result is a positive attenuation. At the cutoff the ratio is 1 and it is 10 log10(2) =
       3.0103 dB; order 4 at ratio 2 gives 10 log10(257), about 24.1 dB. */
    return 10.0 * log10(1.0 + pow(ratio, 2.0 * r->order));
}

/* The phase of that low-pass at f: the bilinear transform maps f to
 * u = tan(pi f / fs) / tan(pi fc / fs) on the analog prototype, whose
 * sections are 1 / (s^2 + s / Q_k + 1). */
static double butterworthPhase(const Report* r, double f) {
    double phase = 0.0;
    int k;
    for (k = 0; k < r->order / 2; ++k) {
        const double q = 1.0 / (2.0 * cos(kPi * (2 * k + 1) / (2.0 * r->order)));
        const double u = tan(kPi * f / r->fs) / tan(kPi * r->cutoff / r->fs);
        phase -= atan2(u / q, 1.0 - u * u);
    }
    return phase;
}

/* The delays the report names: the two FIR stages' (taps - 1) / 2 each,
 * taken out; the low-pass's group delay near 0 Hz, kept, here the slope of
 * its phase in samples. */
static void checkDelays(const char* what, const Report* r) {
    const double f1 = r->fs * 1e-6, f2 = 2.0 * f1;
    const double delay = -(butterworthPhase(r, f2) - butterworthPhase(r, f1)) / (2.0 * kPi * (f2 - f1) / r->fs);
    check(r->firDelay == r->firTaps - 1, "%s: the FIR stages' delay is %d samples, not %d", what, r->firDelay,
          r->firTaps - 1);
    check(fabs(r->delayAtDc - delay) < 0.01, "%s: the low-pass delays by %.3f samples near 0 Hz, the report says %.3f",
          what, delay, r->delayAtDc);
}

static int hasPeakNear(const double* hz, int n, double f, double tol) {
    int i;
    for (i = 0; i < n; ++i)
        if (fabs(hz[i] - f) <= tol) return 1;
    return 0;
}

/* What every successful run must show: the tones where they were put, the
 * pass-band tone unchanged, the stop-band tone attenuated as a Butterworth
 * of the printed order and cutoff is, and that by at least the promise. */
static void checkReport(const char* what, const Run* run, double fs, long samples, double passHz, double stopHz,
                        double stopDb) {
    Report r;
    const double tol = 1.5 * fs / 4096.0;
    check(run->status == 0, "%s: exit code %d, stderr: %s", what, run->status, run->err);
    check(run->err[0] == '\0', "%s: stderr not empty: %s", what, run->err);
    if (!parseReport(run->out, &r)) {
        check(0, "%s: report not understood:\n%s", what, run->out);
        return;
    }
    check(r.fs == fs && r.samples == samples, "%s: signal %d samples at %.0f Hz", what, r.samples, r.fs);
    check(r.order >= 2 && r.order % 2 == 0, "%s: order %d", what, r.order);
    check(butterworthDb(&r, r.stopEdge) >= r.promised, "%s: order %d, cutoff %.1f Hz gives %.2f dB at %.1f Hz, not the %.1f promised",
          what, r.order, r.cutoff, butterworthDb(&r, r.stopEdge), r.stopEdge, r.promised);
    check(fabs(butterworthDb(&r, r.cutoff) - 3.0103) < 0.01, "%s: cutoff is not the -3 dB point", what);
    check(r.peaksBefore >= 2 && hasPeakNear(r.beforeHz, 2, passHz, tol) && hasPeakNear(r.beforeHz, 2, stopHz, tol),
          "%s: strongest peaks before filtering are not %.0f and %.0f Hz", what, passHz, stopHz);
    check(r.peaksAfter >= 1 && fabs(r.afterHz[0] - passHz) <= tol, "%s: strongest peak after filtering is not %.0f Hz",
          what, passHz);
    if (r.peaksBefore >= 1 && r.peaksAfter >= 1)
        check(fabs(r.afterDb[0] - r.beforeDb[0] + butterworthDb(&r, passHz)) < 0.1,
              "%s: pass-band tone %.2f dBFS before, %.2f dBFS after", what, r.beforeDb[0], r.afterDb[0]);
    check(!hasPeakNear(r.afterHz, r.peaksAfter, stopHz, tol), "%s: the stop-band tone is still among the peaks", what);
    check(!hasPeakNear(r.outputHz, r.peaksOutput, stopHz, tol), "%s: the stop-band tone is among the output's peaks",
          what);
    checkDelays(what, &r);
    if (!r.hasAttenuation) {
        check(0, "%s: no attenuation figure", what);
        return;
    }
    check(fabs(r.reachedHz - stopHz) <= tol, "%s: attenuation measured at %.1f Hz, not at the %.0f Hz tone", what,
          r.reachedHz, stopHz);
    check(r.reached >= r.promised, "%s: attenuation %.1f dB, promised %.1f dB", what, r.reached, r.promised);
    check(fabs(r.designed - butterworthDb(&r, r.reachedHz)) < 0.1, "%s: design figure %.2f dB, the formula gives %.2f dB",
          what, r.designed, butterworthDb(&r, r.reachedHz));
    {
        /* Where the filtered tone lies far under the loudest component, a
         * single-precision output cannot show it: the figure is then a lower
         * bound.  Nearer, it is a measurement of the filter. */
        const double under = r.beforeDb[0] - (stopDb - butterworthDb(&r, r.reachedHz));
        if (under < 100.0)
            check(r.hasAttenuation == 1, "%s: the filtered tone lies %.1f dB under the loudest, yet no measurement",
                  what, under);
        if (under > 130.0)
            check(r.hasAttenuation == 2, "%s: the filtered tone lies %.1f dB under the loudest, yet a measurement of it",
                  what, under);
        if (r.hasAttenuation == 1)
            check(fabs(r.reached - butterworthDb(&r, r.reachedHz)) < 1.0, "%s: attenuation %.2f dB, the filter's is "
                  "%.2f dB", what, r.reached, butterworthDb(&r, r.reachedHz));
        else
            check(r.reached <= butterworthDb(&r, r.reachedHz) + 1.0, "%s: at least %.2f dB, but the filter gives "
                  "%.2f dB", what, r.reached, butterworthDb(&r, r.reachedHz));
    }
    check(strstr(run->out, "): met\n") != NULL, "%s: the report does not say the promise is met", what);
}

/* The points of the polyline of class cls, at most max; returns the count
 * (0 when there is no such curve). */
static int curvePoints(const char* svg, const char* cls, double* x, double* y, int max) {
    char key[64];
    const char* c;
    int n = 0, used;
    snprintf(key, sizeof key, "<polyline class=\"%s\"", cls);
    c = strstr(svg, key);
    c = c ? strstr(c, "points=\"") : NULL;
    if (!c) return 0;
    for (c += 8; n < max && sscanf(c, "%lf,%lf%n", &x[n], &y[n], &used) == 2; ++n) c += used;
    return n;
}

/* The x of the vertical mark of class cls, or -1. */
static double markX(const char* svg, const char* cls) {
    char key[64];
    const char* c;
    double x;
    snprintf(key, sizeof key, "<g class=\"%s\"><line x1=\"", cls);
    c = strstr(svg, key);
    return c && sscanf(c + strlen(key), "%lf", &x) == 1 ? x : -1.0;
}

/* The SVG: the three spectra with enough points, the designed response
 * drawn where the report's design puts it (at the cutoff and the stop-band
 * edge, which are marked), legend, axis titles with units and per-bin
 * levels; well-formed as xmllint sees it.  Returns 0, or 77 when xmllint is
 * missing. */
static int checkSvg(const char* what, const char* file, const Report* r) {
    enum { kMax = 4096 };
    static double x[kMax], y[kMax];
    char* svg = readAll(file, NULL);
    const char* curves[3] = {"before", "after", "resampled"};
    int i, n;
    if (!svg) {
        check(0, "%s: no SVG at %s", what, file);
        return 0;
    }
    for (i = 0; i < 3; ++i) {
        n = curvePoints(svg, curves[i], x, y, kMax);
        check(n >= 200, "%s: curve %s missing or with %d points", what, curves[i], n);
    }
    n = curvePoints(svg, "design", x, y, kMax);
    check(n >= 200, "%s: the design response is missing or has %d points", what, n);
    if (n >= 200) {
        /* Along the frequency axis from 0 Hz at x[0] to the Nyquist
         * frequency at x[n-1]; down from 0 dB at y[0], one scale for every
         * dB.  So the drop at the stop-band edge over the drop at the
         * cutoff is the ratio of the design's attenuations there. */
        const double perHz = (x[n - 1] - x[0]) / (r->fs / 2.0);
        const double cut = markX(svg, "cutoff"), edge = markX(svg, "stop-edge");
        double dropCut = -1.0, dropEdge = -1.0, last = y[0];
        int monotonic = 1;
        for (i = 0; i < n; ++i) {
            if (y[i] < last - 1e-9) monotonic = 0;
            last = y[i];
            /* Between the two points that enclose each mark, linearly. */
            if (i > 0 && x[i - 1] < cut && cut <= x[i])
                dropCut = y[i - 1] + (y[i] - y[i - 1]) * (cut - x[i - 1]) / (x[i] - x[i - 1]) - y[0];
            if (i > 0 && x[i - 1] < edge && edge <= x[i])
                dropEdge = y[i - 1] + (y[i] - y[i - 1]) * (edge - x[i - 1]) / (x[i] - x[i - 1]) - y[0];
        }
        check(fabs(cut - x[0] - perHz * r->cutoff) < 0.6, "%s: the cutoff is marked at x %.1f, not at %.0f Hz", what,
              cut, r->cutoff);
        check(fabs(edge - x[0] - perHz * r->stopEdge) < 0.6, "%s: the stop-band edge is marked at x %.1f, not at %.0f Hz",
              what, edge, r->stopEdge);
        check(monotonic, "%s: the design response of a low-pass rises somewhere", what);
        {
            /* The right-hand axis: its labels 0 and -20 dB give the scale,
             * and the response starts at its 0. */
            const char* axis = strstr(svg, "<g class=\"design-axis\"");
            double y0Label = 0.0, y20Label = 0.0, perDb = 0.0;
            int v0 = 1, v20 = 1;
            if (axis && sscanf(axis, "%*[^>]> <text x=\"%*f\" y=\"%lf\">%d</text> <text x=\"%*f\" y=\"%lf\">%d<",
                               &y0Label, &v0, &y20Label, &v20) == 4 && v0 == 0 && v20 == -20)
                perDb = (y20Label - y0Label) / 20.0;
            check(perDb > 0.0, "%s: the design response's axis (0 and -20 dB) is missing", what);
            if (perDb > 0.0) {
                check(fabs(y[0] - (y0Label - 4.0)) < 0.11, "%s: the design response starts at y %.1f, not at 0 dB",
                      what, y[0]);
                check(fabs(dropCut / perDb - butterworthDb(r, r->cutoff)) < 0.1,
                      "%s: the design response is drawn %.2f dB down at the cutoff, not %.2f dB", what, dropCut / perDb,
                      butterworthDb(r, r->cutoff));
                check(fabs(dropEdge / perDb - butterworthDb(r, r->stopEdge)) < 0.2,
                      "%s: the design response is drawn %.2f dB down at the stop-band edge, not %.2f dB", what,
                      dropEdge / perDb, butterworthDb(r, r->stopEdge));
            }
        }
    }
    if (r->samples >= r->frameLength) {
        /* The output is its own spectrum, not the low-pass's drawn again:
         * decimation and resampling change it above fs / 6 (where the
         * leakage of a zero-padded frame does not cover everything). */
        static double ax[kMax], ay[kMax];
        const int na = curvePoints(svg, "after", ax, ay, kMax), nr = curvePoints(svg, "resampled", x, y, kMax);
        int differ = 0;
        for (i = 0; i < na && i < nr; ++i) differ += fabs(ay[i] - y[i]) > 1.0;
        check(na == nr && differ >= na / 20, "%s: the output's curve is the low-pass's (%d of %d points differ)", what,
              differ, na);
    }
    check(strstr(svg, "Frequency (kHz)") && strstr(svg, "Level per bin (dBFS") && strstr(svg, "response (dB)"),
          "%s: axis titles with units missing", what);
    check(strstr(svg, ">before filtering<") && strstr(svg, ">after filtering<") &&
              strstr(svg, ">output (decimated, resampled)<") && strstr(svg, ">design response (right axis)<"),
          "%s: legend missing", what);
    free(svg);
    if (!xmllint) return 77;
    {
        const char* args[4] = {xmllint, "--noout", file, NULL};
        Run run = runProgram(args);
        check(run.status == 0, "%s: xmllint finds the SVG malformed: %s", what, run.err);
        freeRun(&run);
    }
    return 0;
}

/* Output over input at a pass-band tone, x and y n samples at the report's
 * rate.  The bilinear Butterworth of the report's order and cutoff has
 * H = prod_k 1 / (1 - u^2 + j u / Q_k), u = tan(pi f / fs) / tan(pi fc / fs);
 * the FIR stages add nothing in the pass band once their delay is taken
 * out, so the tone must come out with exactly the low-pass's gain and phase:
 * the low-pass's own delay is what stays. */
static void checkPassBand(const char* what, const double* x, const double* y, long n, const Report* rep, double hz) {
    const long from = n / 4, to = n - n / 8;
    double xr, xi, yr, yi, gain, phase, wantPhase;
    componentAt(x, from, to, hz, rep->fs, &xr, &xi);
    componentAt(y, from, to, hz, rep->fs, &yr, &yi);
    gain = sqrt((yr * yr + yi * yi) / (xr * xr + xi * xi));
    phase = atan2(yi * xr - yr * xi, yr * xr + yi * xi);
    wantPhase = butterworthPhase(rep, hz);
    wantPhase = atan2(sin(wantPhase), cos(wantPhase));
    check(fabs(20.0 * log10(gain) + butterworthDb(rep, hz)) < 0.05, "%s: pass-band gain %.3f dB in the output", what,
          20.0 * log10(gain));
    check(fabs(atan2(sin(phase - wantPhase), cos(phase - wantPhase))) < 0.02,
          "%s: pass-band phase %.4f rad in the output, the low-pass gives %.4f rad (output not aligned?)", what, phase,
          wantPhase);
}

/* --write-input: the synthesised signal as the report describes it (its
 * tones measured here), which the demo analyses again as a file to the same
 * report, and against which the processed output keeps the low-pass's gain
 * and phase. */
static void checkWrittenInput(const Report* rep) {
    double *in = NULL, *out = NULL, re, im;
    const long n = readWav(path("input.wav"), 1, 48000, &in);
    Run again;
    Report r2;
    check(n == rep->samples, "--write-input: %ld samples, not %d", n, rep->samples);
    if (n != rep->samples) {
        free(in);
        return;
    }
    componentAt(in, 0, n, 1000.0, 48000.0, &re, &im);
    check(fabs(sqrt(re * re + im * im) - 0.5) < 1e-3, "--write-input: 1000 Hz at amplitude %.4f, not 0.5",
          sqrt(re * re + im * im));
    componentAt(in, 0, n, 10000.0, 48000.0, &re, &im);
    check(fabs(sqrt(re * re + im * im) - 0.25) < 1e-3, "--write-input: 10000 Hz at amplitude %.4f, not 0.25",
          sqrt(re * re + im * im));

    again = runDemo("-o", path("output.wav"), "--svg", path("again.svg"), path("input.wav"));
    check(again.status == 0 && parseReport(again.out, &r2), "--write-input: the demo cannot analyse its own input");
    if (again.status == 0 && parseReport(again.out, &r2)) {
        int i;
        check(r2.peaksBefore >= 2 && r2.hasAttenuation == rep->hasAttenuation, "--write-input: another report");
        for (i = 0; i < 2 && i < r2.peaksBefore; ++i)
            check(fabs(r2.beforeHz[i] - rep->beforeHz[i]) < 0.1 && fabs(r2.beforeDb[i] - rep->beforeDb[i]) < 0.1,
                  "--write-input: peak %d at %.1f Hz (%.1f dBFS) as a file, %.1f Hz (%.1f dBFS) synthesised", i,
                  r2.beforeHz[i], r2.beforeDb[i], rep->beforeHz[i], rep->beforeDb[i]);
        check(fabs(r2.reached - rep->reached) < 0.5, "--write-input: attenuation %.1f dB as a file, %.1f synthesised",
              r2.reached, rep->reached);
        check(readWav(path("output.wav"), 1, 48000, &out) == n, "--write-input: the output WAV is not %ld samples", n);
        if (out) checkPassBand("--write-input", in, out, n, rep, 1000.0);
    }
    freeRun(&again);
    free(in);
    free(out);
}

/* ---- the cases ------------------------------------------------------------ */

static int caseDefault(void) {
    Run r = runDemo("--svg", path("default.svg"), "--write-input", path("input.wav"), NULL);
    Report rep;
    int rc;
    checkReport("default signal", &r, 48000.0, 96000, 1000.0, 10000.0, -12.04);
    check(parseReport(r.out, &rep), "default signal: report not understood");
    rc = checkSvg("default signal", path("default.svg"), &rep);
    check(strstr(r.out, "input.wav (the input, 96000 samples at 48000 Hz, 16-bit PCM)\n") != NULL,
          "default signal: the input copy is not reported: %s", r.out);
    checkWrittenInput(&rep);
    freeRun(&r);
    /* No arguments at all: the documented default output, in the current folder. */
    r = runDemo(NULL, NULL, NULL, NULL, NULL);
    check(r.status == 0 && strstr(r.out, "wrote velkor_spectrum.svg\n"), "no arguments: %d %s", r.status, r.err);
    freeRun(&r);
    {
        struct stat st;
        check(stat(path("velkor_spectrum.svg"), &st) == 0 && st.st_size > 1000, "no arguments: no velkor_spectrum.svg");
    }
    r = runDemo("--help", NULL, NULL, NULL, NULL);
    check(r.status == 0 && strstr(r.out, "usage: velkor_demo"), "--help: %d", r.status);
    freeRun(&r);
    return rc;
}

/* Two tones (pass band, stop band) and a little noise. */
static double* twoTones(long n, double fs, double passHz, double passAmp, double stopHz, double stopAmp) {
    double* x = (double*)malloc((size_t)n * sizeof(double));
    /* A fixed seed makes the noise the same in every run, so a failure can be reproduced. The
       multiplication relies on unsigned 32-bit wrap-around. */
    uint32_t s = 12345;
    long i;
    for (i = 0; i < n; ++i) {
        /* The upper 24 bits divided by 2^24 lie in [0, 1); shifted and scaled, the noise stays
           within 0.0005 of zero. */
        s = s * 1664525u + 1013904223u;
        x[i] = passAmp * sin(2.0 * kPi * passHz * i / fs) + stopAmp * sin(2.0 * kPi * stopHz * i / fs) +
               1e-3 * ((double)(s >> 8) / 16777216.0 - 0.5);
    }
    return x;
}

static int caseWavFiles(void) {
    struct {
        const char* name;
        WavFormat format;
        long samples;
        double passHz, stopHz;
    } cases[] = {
        {"pcm16_44k.wav", {1, 1, 16, 44100, 0, 1}, 44100, 500.0, 9000.0},
        {"float32_48k.wav", {3, 1, 32, 48000, 0, 0}, 48000, 2000.0, 15000.0},
        {"extensible_pcm16_32k.wav", {1, 1, 16, 32000, 1, 0}, 32000, 700.0, 8000.0},
        {"float32_short.wav", {3, 1, 32, 48000, 1, 0}, 3000, 1500.0, 12000.0},
    };
    int c, rc = 0;
    for (c = 0; c < (int)(sizeof cases / sizeof cases[0]); ++c) {
        const double fs = cases[c].format.rate;
        const long n = cases[c].samples;
        double* x = twoTones(n, fs, cases[c].passHz, 0.5, cases[c].stopHz, 0.3);
        double* y = NULL;
        unsigned char* image;
        const size_t size = wavImage(&cases[c].format, x, (size_t)n, &image);
        char svgName[128], outName[128];
        Run r;
        long got;
        snprintf(svgName, sizeof svgName, "%s.svg", cases[c].name);
        snprintf(outName, sizeof outName, "%s.out.wav", cases[c].name);
        writeAll(path(cases[c].name), image, size);
        r = runDemo("-o", path(outName), "--svg", path(svgName), path(cases[c].name));
        if (n >= 4096) {
            checkReport(cases[c].name, &r, fs, n, cases[c].passHz, cases[c].stopHz, 20.0 * log10(0.3));
        } else {
            /* Shorter than one frame: the peaks of a zero-padded frame are
             * not worth checking closely; the run and its output are. */
            check(r.status == 0 && r.err[0] == '\0', "%s: exit code %d, %s", cases[c].name, r.status, r.err);
        }
        {
            Report rep;
            check(parseReport(r.out, &rep), "%s: report not understood", cases[c].name);
            if (checkSvg(cases[c].name, path(svgName), &rep) == 77) rc = 77;
        }

        /* The processed signal: same format, rate and length, aligned with
         * the input, the pass-band tone kept and the stop-band tone gone. */
        got = readWav(path(outName), cases[c].format.tag, cases[c].format.rate, &y);
        check(got == n, "%s: output WAV unreadable or of %ld samples, not %ld", cases[c].name, got, n);
        if (got == n && n >= 4096) {
            /* Output over input at each tone.  The bilinear Butterworth of
             * the report's order and cutoff has H = prod_k 1 / (1 - u^2 +
             * j u / Q_k), u = tan(pi f / fs) / tan(pi fc / fs); the FIR
             * stages add nothing in the pass band once their delay is taken
             * out, so the pass-band tone must come out with exactly the
             * low-pass's gain and phase. */
            const long from = n / 4, to = n - n / 8;
            double yr, yi;
            Report rep;
            parseReport(r.out, &rep);
            checkPassBand(cases[c].name, x, y, n, &rep, cases[c].passHz);
            componentAt(y, from, to, cases[c].stopHz, fs, &yr, &yi);
            check(20.0 * log10(sqrt(yr * yr + yi * yi) / 0.3) < -rep.promised,
                  "%s: stop-band tone only %.1f dB down in the output", cases[c].name,
                  20.0 * log10(sqrt(yr * yr + yi * yi) / 0.3));
        }
        free(y);
        free(x);
        free(image);
        freeRun(&r);
    }
    return rc;
}

/* Signals whose stop band the spectra cannot measure: the report says why,
 * and never that the promise is not met. */
static int caseUnmeasurable(void) {
    struct {
        const char* name;
        uint32_t rate;
        long samples;
        double passHz, passAmp, stopHz, stopAmp, constant;
        const char* reason; /* NULL: measurable as a lower bound */
    } cases[] = {
        {"short_48k.wav", 48000, 2048, 1000.0, 0.5, 10000.0, 0.3, 0.0, "2048 samples fill no 4096-point frame"},
        {"short_768k.wav", 768000, 4096, 10000.0, 0.5, 200000.0, 0.3, 0.0, "4096 samples fill no 65536-point frame"},
        {"constant.wav", 48000, 96000, 0.0, 0.0, 0.0, 0.0, 0.5, "no stop-band component above the floor"},
        {"weak_stop.wav", 48000, 96000, 1000.0, 0.5, 10000.0, 1e-5, 0.0, NULL},
    };
    const WavFormat format = {3, 1, 32, 0, 0, 0};
    int c, rc = 0;
    for (c = 0; c < (int)(sizeof cases / sizeof cases[0]); ++c) {
        WavFormat f = format;
        double* x = (double*)malloc((size_t)cases[c].samples * sizeof(double));
        unsigned char* image;
        size_t size;
        char svgName[128];
        Run r;
        Report rep;
        long i;
        f.rate = cases[c].rate;
        for (i = 0; i < cases[c].samples; ++i)
            x[i] = cases[c].constant + cases[c].passAmp * sin(2.0 * kPi * cases[c].passHz * i / f.rate) +
                   cases[c].stopAmp * sin(2.0 * kPi * cases[c].stopHz * i / f.rate);
        size = wavImage(&f, x, (size_t)cases[c].samples, &image);
        writeAll(path(cases[c].name), image, size);
        snprintf(svgName, sizeof svgName, "%s.svg", cases[c].name);
        r = runDemo("--svg", path(svgName), path(cases[c].name), NULL, NULL);
        check(r.status == 0 && r.err[0] == '\0', "%s: exit code %d, stderr %s", cases[c].name, r.status, r.err);
        check(strstr(r.out, "NOT met") == NULL, "%s: the report blames the filter:\n%s", cases[c].name, r.out);
        if (!parseReport(r.out, &rep)) {
            check(0, "%s: report not understood:\n%s", cases[c].name, r.out);
        } else if (cases[c].reason) {
            check(rep.notMeasured && !strncmp(rep.notMeasured, cases[c].reason, strlen(cases[c].reason)),
                  "%s: the report does not say \"not measured: %s\":\n%s", cases[c].name, cases[c].reason, r.out);
            if (checkSvg(cases[c].name, path(svgName), &rep) == 77) rc = 77;
        } else {
            /* The stop-band tone is there, but far below what the output can
             * show once filtered: a lower bound, which keeps the promise. */
            checkReport(cases[c].name, &r, f.rate, cases[c].samples, cases[c].passHz, cases[c].stopHz,
                        20.0 * log10(cases[c].stopAmp));
        }
        if (cases[c].constant != 0.0) {
            /* A constant is a component at 0 Hz, before and after the
             * low-pass (whose gain there is 1) and in the output. */
            const double db = 20.0 * log10(cases[c].constant);
            check(rep.peaksBefore >= 1 && rep.beforeHz[0] == 0.0 && fabs(rep.beforeDb[0] - db) < 0.05,
                  "%s: DC is not the first peak before filtering (%.1f dBFS):\n%s", cases[c].name, db, r.out);
            check(rep.peaksAfter >= 1 && rep.afterHz[0] == 0.0 && fabs(rep.afterDb[0] - db) < 0.05,
                  "%s: DC is not the first peak after filtering:\n%s", cases[c].name, r.out);
            check(rep.peaksOutput >= 1 && rep.outputHz[0] == 0.0 && fabs(rep.outputDb[0] - db) < 0.05,
                  "%s: DC is not the first peak of the output:\n%s", cases[c].name, r.out);
        }
        free(x);
        free(image);
        freeRun(&r);
    }
    return rc;
}

/* Every refusal: exit code 2, one line naming the problem, nothing else. */
static int caseBadInput(void) {
    static const double samples[8] = {0.1, -0.2, 0.3, -0.4, 0.5, -0.6, 0.7, -0.8};
    struct {
        const char* name;
        WavFormat format; /* tag 0: no WAV image, the file is written as `raw` */
        const char* raw;
        size_t cut;   /* keep only this many bytes of the image (0: all) */
        int patchAt;  /* overwrite 4 bytes of the image here (0: none) */
        const char* patch;
        const char* expect;
    } files[] = {
        {"empty.wav", {0, 0, 0, 0, 0, 0}, "", 0, 0, NULL, "not a WAV file"},
        {"text.wav", {0, 0, 0, 0, 0, 0}, "this is not a sound file at all\n", 0, 0, NULL, "not a WAV file"},
        {"wrong_magic.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 0, "RIFZ", "not a WAV file"},
        {"big_endian.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 0, "RIFX", "big-endian RIFX"},
        {"not_wave.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 8, "AVI ", "not WAVE"},
        {"truncated_header.wav", {1, 1, 16, 48000, 0, 0}, NULL, 30, 0, NULL, "truncated"},
        {"truncated_data.wav", {1, 1, 16, 48000, 0, 0}, NULL, 50, 0, NULL, "truncated"},
        {"stereo.wav", {1, 2, 16, 48000, 0, 0}, NULL, 0, 0, NULL, "stereo"},
        {"pcm8.wav", {1, 1, 8, 48000, 0, 0}, NULL, 0, 0, NULL, "8-bit PCM"},
        {"pcm24.wav", {1, 1, 24, 48000, 0, 0}, NULL, 0, 0, NULL, "24-bit PCM"},
        {"pcm24_extensible.wav", {1, 1, 24, 48000, 1, 0}, NULL, 0, 0, NULL, "24-bit PCM"},
        {"float64.wav", {3, 1, 64, 48000, 0, 0}, NULL, 0, 0, NULL, "64-bit float"},
        {"alaw.wav", {6, 1, 8, 8000, 0, 0}, NULL, 0, 0, NULL, "A-law"},
        {"mulaw.wav", {7, 1, 8, 8000, 0, 0}, NULL, 0, 0, NULL, "mu-law"},
        {"adpcm.wav", {2, 1, 4, 8000, 0, 0}, NULL, 0, 0, NULL, "MS ADPCM"},
        {"rate0.wav", {1, 1, 16, 0, 0, 0}, NULL, 0, 0, NULL, "sample rate 0"},
        {"rate_low.wav", {1, 1, 16, 100, 0, 0}, NULL, 0, 0, NULL, "sample rate 100 Hz"},
        {"bad_align.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 32, "\x04\x00\x10\x00", "block align"},
        {"bad_byte_rate.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 28, "\x01\x00\x00\x00", "byte rate"},
        {"odd_data.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 40, "\x0f\x00\x00\x00", "whole number"},
        {"no_samples.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 40, "\x00\x00\x00\x00", "no samples"},
        {"data_past_end.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 40, "\x00\x10\x00\x00", "runs past the end"},
        {"short_fmt.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 16, "\x0c\x00\x00\x00", "malformed"},
        {"data_first.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 12, "data", "before the fmt chunk"},
        {"no_data.wav", {1, 1, 16, 48000, 0, 0}, NULL, 0, 36, "LIST", "no data chunk"},
        {"nan_sample.wav", {3, 1, 32, 48000, 0, 0}, NULL, 0, 48, "\x00\x00\xc0\x7f", "not a finite number"},
        {"inf_sample.wav", {3, 1, 32, 48000, 0, 0}, NULL, 0, 52, "\x00\x00\x80\xff", "not a finite number"},
    };
    struct {
        const char* args[5];
        const char* expect;
    } runs[] = {
        {{"--frobnicate", NULL}, "unknown option"},
        {{"-x", NULL}, "unknown option"},
        {{"-o", NULL}, "needs a file name"},
        {{"--svg", NULL}, "needs a file name"},
        {{"--write-input", NULL}, "needs a file name"},
        {{"--write-input", "no-such-folder/in.wav", NULL}, "cannot write"},
        {{"a.wav", "b.wav", NULL}, "more than one input"},
        {{"missing.wav", NULL}, "cannot open"},
        {{".", NULL}, "cannot read"},
        {{"--svg", "no-such-folder/plot.svg", NULL}, "cannot write"},
        {{"-o", "no-such-folder/out.wav", NULL}, "cannot write"},
        {{"--lib", "no-such-library.so", NULL}, "cannot load the library"},
    };
    int i;
    for (i = 0; i < (int)(sizeof files / sizeof files[0]); ++i) {
        unsigned char* image = NULL;
        size_t size;
        Run r;
        if (files[i].format.tag == 0) {
            size = strlen(files[i].raw);
            writeAll(path(files[i].name), files[i].raw, size);
        } else {
            size = wavImage(&files[i].format, samples, 8 / files[i].format.channels, &image);
            if (files[i].patch) memcpy(image + files[i].patchAt, files[i].patch, 4);
            if (files[i].cut) size = files[i].cut;
            writeAll(path(files[i].name), image, size);
        }
        r = runDemo(path(files[i].name), NULL, NULL, NULL, NULL);
        check(r.status == 2, "%s: exit code %d, not 2 (stderr: %s)", files[i].name, r.status, r.err);
        check(strstr(r.err, files[i].expect) != NULL, "%s: stderr does not name \"%s\": %s", files[i].name,
              files[i].expect, r.err);
        check(strchr(r.err, '\n') == r.err + strlen(r.err) - 1, "%s: stderr is not one line: %s", files[i].name, r.err);
        check(r.out[0] == '\0', "%s: something on stdout: %s", files[i].name, r.out);
        freeRun(&r);
        free(image);
    }
    for (i = 0; i < (int)(sizeof runs / sizeof runs[0]); ++i) {
        Run r = runDemo(runs[i].args[0], runs[i].args[1], runs[i].args[2], runs[i].args[3], runs[i].args[4]);
        check(r.status == 2, "'%s %s': exit code %d, not 2 (stderr: %s)", runs[i].args[0],
              runs[i].args[1] ? runs[i].args[1] : "", r.status, r.err);
        check(strstr(r.err, runs[i].expect) != NULL, "'%s': stderr does not name \"%s\": %s", runs[i].args[0],
              runs[i].expect, r.err);
        check(strchr(r.err, '\n') == r.err + strlen(r.err) - 1, "'%s': stderr is not one line: %s", runs[i].args[0],
              r.err);
        check(r.out[0] == '\0', "'%s': something on stdout: %s", runs[i].args[0], r.out);
        freeRun(&r);
    }
    return 0;
}

int main(int argc, char** argv) {
    int rc;
    if (argc < 4) {
        printf("usage: velkor_demo_test <demo> <scratch dir> Default|WavFiles|Unmeasurable|BadInput [xmllint]\n");
        return 1;
    }
    demo = argv[1];
    dir = argv[2];
    xmllint = argc > 4 && argv[4][0] ? argv[4] : NULL;
    if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
        printf("cannot create %s\n", dir);
        return 1;
    }
    if (!strcmp(argv[3], "Default")) rc = caseDefault();
    else if (!strcmp(argv[3], "WavFiles")) rc = caseWavFiles();
    else if (!strcmp(argv[3], "Unmeasurable")) rc = caseUnmeasurable();
    else if (!strcmp(argv[3], "BadInput")) rc = caseBadInput();
    else {
        printf("unknown case %s\n", argv[3]);
        return 1;
    }
    if (failures) {
        printf("%d check(s) failed\n", failures);
        return 1;
    }
    if (rc == 77) printf("xmllint not found: everything but the SVG's well-formedness was checked\n");
    else printf("all checks passed\n");
    return rc;
}
