// Shared pieces of the fuzz targets: reading typed values from the fuzzer's
// bytes, a recording error handler, buffers at a chosen misalignment whose
// bytes outside the buffer AddressSanitizer reports, and the way a target
// reports a finding (abort with a message, which libFuzzer records together
// with the input that caused it).
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/context.h"

namespace velkor::fuzz {

[[noreturn]] inline void finding(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::fputs("FINDING: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    std::abort();
}

#define FUZZ_CHECK(cond, ...)                                  \
    do {                                                       \
        if (!(cond)) ::velkor::fuzz::finding(__VA_ARGS__);     \
    } while (0)

inline uint32_t bitsOf(float x) {
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}
inline float floatOf(uint32_t b) {
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

// Values in [-1, 1] on a 2^-15 grid: data for the accuracy checks, where a
// bit pattern anywhere in the float range would say nothing about rounding.
inline float unitValue(FuzzedDataProvider& in) {
    return static_cast<float>(in.ConsumeIntegral<int16_t>()) / 32768.0f;
}

struct Report {
    StatusCode status;
    std::string name, context, module;
    bool contextNull;
};

// Installs a handler that records every report and returns (error mode 1)
// for the lifetime of the object; the stored status starts cleared.
class Recorder {
  public:
    Recorder() {
        LibContext* ctx = getContext();
        savedHandler_ = ctx->errorHandler;
        savedMode_ = ctx->errorMode;
        ctx->errorHandler = &Recorder::record;
        ctx->errorMode = 1;
        ctx->status = 0;
        active() = this;
    }
    ~Recorder() {
        LibContext* ctx = getContext();
        ctx->errorHandler = savedHandler_;
        ctx->errorMode = savedMode_;
        ctx->status = 0;
        active() = nullptr;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    const std::vector<Report>& reports() const { return reports_; }
    bool empty() const { return reports_.empty(); }
    void clear() {
        reports_.clear();
        getContext()->status = 0;
    }

  private:
    static Recorder*& active() {
        static Recorder* r = nullptr;
        return r;
    }
    static StatusCode record(StatusCode status, const char* name, const char* context, const char* module, int32_t) {
        if (active())
            active()->reports_.push_back(
                {status, name ? name : "", context ? context : "", module ? module : "", context == nullptr});
        return status;
    }
    std::vector<Report> reports_;
    ErrorHandler savedHandler_;
    int32_t savedMode_;
};

// `count` floats starting `misalign` floats past a 16-byte boundary, in a
// heap block of their own; the floats in front are poisoned, so that
// AddressSanitizer reports an access on either side.
class Floats {
  public:
    Floats(size_t count, size_t misalign, float fill = floatOf(0x7FC0BEEFu))
        : block_(new float[count + misalign]), misalign_(misalign), count_(count) {
        // operator new gives 16-byte aligned blocks here; AddressSanitizer
        // reports anything past the block's end, and the floats in front of
        // the buffer are poisoned.
        for (size_t i = 0; i < count; ++i) data()[i] = fill;
        if (misalign) ASAN_POISON_MEMORY_REGION(block_.get(), misalign * sizeof(float));
    }
    ~Floats() {
        if (misalign_) ASAN_UNPOISON_MEMORY_REGION(block_.get(), misalign_ * sizeof(float));
    }
    Floats(const Floats&) = delete;
    Floats& operator=(const Floats&) = delete;
    float* data() { return block_.get() + misalign_; }
    const float* data() const { return block_.get() + misalign_; }
    size_t size() const { return count_; }
    float& operator[](size_t i) { return data()[i]; }
    void assign(const std::vector<float>& v) {
        if (!v.empty()) std::memcpy(data(), v.data(), std::min(v.size(), count_) * 4);
    }
    std::vector<float> values() const { return std::vector<float>(data(), data() + count_); }

  private:
    std::unique_ptr<float[]> block_;
    size_t misalign_, count_;
};

inline bool sameBits(const float* a, const float* b, size_t n) { return n == 0 || std::memcmp(a, b, n * 4) == 0; }

}  // namespace velkor::fuzz
