// Every operation that takes a length, called with 2^30 + 5 and with
// INT32_MAX elements.  From 2^30 elements on, twice an element index no
// longer fits 32 bits (the float offset of a complex element), and near
// INT32_MAX an index plus a group size does not either.
//
// Arrays of 8 to 16 GiB cost little memory here: all of an array but its
// last few thousand elements is one small chunk of a memory file, mapped
// over and over into consecutive parts of a reserved range, and the end is a
// private mapping of its own, the tail.  Behind the tail and in front of the
// array the range stays inaccessible; in front it reaches back further than
// a float pointer moves by an offset that wrapped in 32 bits (8 GiB), so a
// stray read or write there faults, and the fault is caught and reported
// with the place it hit.  Inputs are mapped read-only, so that a write into
// them faults too.  The bytes between the end of an array and its last page
// hold a marker, checked after every call.
//
// What is checked: the outputs in the tail against a reference computed in
// double from the inputs, and the outputs in the first chunk (which every
// repetition of it was written with, all with the same values).  The chunks
// of all arrays hold the same number of elements, so that element i of each
// array lies at the same place in its chunk.  Element-wise operations get
// their special values only where every array of the call has its private
// tail; filters see zeros in the repeated part, so that the state reaching
// the tail is zero, and their outputs before it are +0.0.
//
// Each test runs its calls at both lengths (the shorter first: the arrays
// grow, and only the pages added are mapped), so the page tables are set up
// once for the longer length; filling them is a fair part of the run time.
//
// A 64-bit address space and Linux (memfd_create) are needed; the build
// leaves this program out elsewhere, and out of the sanitizer builds, whose
// shadow memory for the mappings would be many times the machine's memory.
// Its name does not end in _tests, so the memcheck job, which runs the
// programs so named, leaves it out as well (2^31-element calls under
// memcheck would take hours); where valgrind's header is at hand, it also
// skips itself when run under valgrind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/buffers.h"
#include "support/error_recorder.h"
#include "vector/vector_checks.h"
#include "velkor/velkor.h"

#if UINTPTR_MAX > 0xFFFFFFFFu && defined(__linux__)
#define VELKOR_LARGEST_LENGTHS 1
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELKOR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VELKOR_SANITIZED 1
#endif
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace velkor {
namespace {

using test::bitsOf;
using test::ErrorRecorder;
using test::floatOf;
using test::ulpError;

// Why the calls cannot be made here, or "" when they can.
std::string whyNotHere() {
#if !defined(VELKOR_LARGEST_LENGTHS)
    return "needs a 64-bit address space and Linux memory files";
#elif defined(VELKOR_SANITIZED)
    return "sanitizer build: shadow memory for tens of GiB of mappings";
#else
#if defined(RUNNING_ON_VALGRIND)
    if (RUNNING_ON_VALGRIND) return "under valgrind: 2^31-element calls would take hours";
#endif
    return "";
#endif
}

class LargestLengths : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string why = whyNotHere();
        if (!why.empty()) GTEST_SKIP() << "not run: " << why;
    }
};

#if defined(VELKOR_LARGEST_LENGTHS)

constexpr int32_t kPast2p30 = (1 << 30) + 5;
// Every test runs at these lengths, in this order.
const int32_t kLengths[] = {kPast2p30, INT32_MAX};

std::string lengthName(int32_t n) {
    return n == INT32_MAX ? "INT32_MAX" : n == kPast2p30 ? "2^30 + 5" : std::to_string(n);
}

// ---- arrays of repeated pages ---------------------------------------------

// Elements per chunk, the same for every array (a complex array's chunk
// holds twice as many floats): 1 MiB of floats, so that a 16 GiB array takes
// 16384 mappings (a process may hold 65530 by default), and the chunks of
// one call stay in the cache.
constexpr int64_t kPeriod = int64_t{1} << 18;
// Elements of every array that are private at the end, at least.
constexpr int64_t kTailElements = 4096;
// In front of every array: more than the 8 GiB that a float pointer moves
// by a wrapped 32-bit offset, so that wherever such an offset lands, it
// faults.
constexpr uint64_t kFrontGuardBytes = uint64_t{9} << 30;
constexpr uint64_t kBackGuardBytes = uint64_t{1} << 20;
// What the space between an array's end and its last page holds.
constexpr unsigned char kSlackByte = 0x5A;

uint64_t pageBytes() { return static_cast<uint64_t>(sysconf(_SC_PAGESIZE)); }

uint64_t roundUp(uint64_t x, uint64_t to) { return (x + to - 1) / to * to; }

std::string gib(uint64_t bytes) {
    char s[80];
    std::snprintf(s, sizeof s, "%.3f GiB (%llu bytes)", static_cast<double>(bytes) / (1ull << 30),
                  static_cast<unsigned long long>(bytes));
    return s;
}

class RepeatedArray {
  public:
    enum Access { kReadOnly, kReadWrite };

    // Room for up to `maxElements` elements of `floatsPerElement` floats;
    // the chunk holds kPeriod elements with the values of `chunk`.  The
    // array is empty until place().
    RepeatedArray(const char* name, int64_t maxElements, int floatsPerElement, std::vector<float> chunk,
                  Access access)
        : name_(name), perElement_(floatsPerElement), chunk_(std::move(chunk)),
          prot_(access == kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE),
          chunkBytes_(static_cast<uint64_t>(kPeriod) * floatsPerElement * 4) {
        if (chunk_.size() * 4 != chunkBytes_ || chunkBytes_ % pageBytes() != 0) {
            error_ = "chunk size";
            return;
        }
        capacityBytes_ = roundUp(static_cast<uint64_t>(maxElements) * floatsPerElement * 4, pageBytes());
        reservedBytes_ = kFrontGuardBytes + capacityBytes_ + kBackGuardBytes;
        void* r = mmap(nullptr, reservedBytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (r == MAP_FAILED) {
            error_ = "cannot reserve " + gib(reservedBytes_) + " of address space";
            return;
        }
        reserved_ = static_cast<unsigned char*>(r);
        data_ = reinterpret_cast<float*>(reserved_ + kFrontGuardBytes);
        fd_ = memfd_create(name, MFD_CLOEXEC);
        if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(chunkBytes_)) != 0) error_ = "cannot make the memory file";
    }
    ~RepeatedArray() {
        if (reserved_) munmap(reserved_, reservedBytes_);
        if (fd_ >= 0) close(fd_);
    }
    RepeatedArray(const RepeatedArray&) = delete;
    RepeatedArray& operator=(const RepeatedArray&) = delete;

    // Makes the array `elements` long: the chunk over all but the last
    // kTailElements or so, those in the private tail (zeros until
    // fillTail), then nothing accessible.  The chunk gets back its values.
    // False, with error() saying why, when the machine will not map it.
    bool place(int64_t elements) {
        if (!error_.empty()) return false;
        const uint64_t page = pageBytes();
        const uint64_t bytes = static_cast<uint64_t>(elements) * perElement_ * 4;
        const uint64_t tailMin = static_cast<uint64_t>(kTailElements) * perElement_ * 4;
        const uint64_t repeated = bytes > tailMin ? (bytes - tailMin) / page * page : 0;
        const uint64_t tailMap = roundUp(bytes - repeated, page);
        if (repeated + tailMap > capacityBytes_) {
            error_ = "more elements than the array was made for";
            return false;
        }
        unsigned char* base = reinterpret_cast<unsigned char*>(data_);
        // The chunk over what the repeated part gains; the file offset keeps
        // every float at its place in the chunk.
        for (uint64_t at = repeated_; at < repeated;) {
            const uint64_t inChunk = at % chunkBytes_;
            const uint64_t len = std::min(chunkBytes_ - inChunk, repeated - at);
            if (mmap(base + at, len, prot_, MAP_SHARED | MAP_FIXED, fd_, static_cast<off_t>(inChunk)) == MAP_FAILED) {
                error_ = "cannot map the chunk at " + gib(at) + " (too few mappings allowed, vm.max_map_count?)";
                return false;
            }
            at += len;
        }
        // The page tables are filled by reading a word of every page: a
        // read fault maps the neighbouring pages of the file too (writable,
        // where the mapping is), where the call's first writes would fault
        // page by page, ten times as slowly.
        volatile float sink = 0.0f;
        for (uint64_t at = repeated_; at < repeated; at += page) sink = *reinterpret_cast<const float*>(base + at);
        (void)sink;
        const uint64_t oldEnd = std::max(repeated_, mappedEnd_);
        if (mmap(base + repeated, tailMap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
            MAP_FAILED) {
            error_ = "cannot map the tail";
            return false;
        }
        if (oldEnd > repeated + tailMap &&
            mmap(base + repeated + tailMap, oldEnd - repeated - tailMap, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) == MAP_FAILED) {
            error_ = "cannot restore the guard";
            return false;
        }
        repeated_ = repeated;
        mappedEnd_ = repeated + tailMap;
        floats_ = elements * perElement_;
        if (pwrite(fd_, chunk_.data(), chunkBytes_, 0) != static_cast<ssize_t>(chunkBytes_)) {
            error_ = "cannot write the chunk";
            return false;
        }
        std::memset(base + bytes, kSlackByte, mappedEnd_ - bytes);
        tailInitial_.assign(static_cast<size_t>(floats_ - tailFrom()), 0.0f);
        return true;
    }

    const std::string& error() const { return error_; }
    const char* name() const { return name_; }
    float* data() const { return data_; }
    // First float of the private tail, and the first element in it.
    int64_t tailFrom() const { return static_cast<int64_t>(repeated_ / 4); }
    int64_t tailElement() const { return tailFrom() / perElement_; }

    // Float i of the tail gets value(i) (i counted from the array's start);
    // a read-only array's tail is then made read-only as well.
    template <class Value>
    void fillTail(Value&& value) {
        for (int64_t i = tailFrom(); i < floats_; ++i) {
            const float v = value(i);
            std::memcpy(data_ + i, &v, 4);
            tailInitial_[static_cast<size_t>(i - tailFrom())] = v;
        }
        if (prot_ == PROT_READ) mprotect(data_ + tailFrom(), mappedEnd_ - repeated_, PROT_READ);
    }
    // The chunk's value for float i, wherever i lies.
    float chunkValue(int64_t i) const { return chunk_[static_cast<size_t>(i % static_cast<int64_t>(chunk_.size()))]; }
    // The value float i was given before the call.
    float initial(int64_t i) const {
        return i >= tailFrom() ? tailInitial_[static_cast<size_t>(i - tailFrom())] : chunkValue(i);
    }
    // Float i as it is now.
    float at(int64_t i) const {
        float v;
        std::memcpy(&v, data_ + i, 4);
        return v;
    }
    bool slackIntact() const {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(data_ + floats_);
        const unsigned char* end = reinterpret_cast<const unsigned char*>(data_) + mappedEnd_;
        for (; p < end; ++p)
            if (*p != kSlackByte) return false;
        return true;
    }
    // Where `address` lies relative to the array, or "" outside its range.
    std::string where(uintptr_t address) const {
        const uintptr_t lo = reinterpret_cast<uintptr_t>(reserved_), hi = lo + reservedBytes_;
        const uintptr_t start = reinterpret_cast<uintptr_t>(data_);
        const uintptr_t end = start + static_cast<uintptr_t>(floats_) * 4;
        if (!reserved_ || address < lo || address >= hi) return "";
        if (address < start) return gib(start - address) + " before the start of " + name_;
        if (address >= end) return gib(address - end) + " past the end of " + name_;
        return std::string("inside ") + name_ + ", " + gib(address - start) + " in";
    }

  private:
    const char* name_;
    int perElement_;
    std::vector<float> chunk_;
    int prot_;
    uint64_t chunkBytes_;
    std::string error_;
    int fd_ = -1;
    unsigned char* reserved_ = nullptr;
    uint64_t reservedBytes_ = 0;
    uint64_t capacityBytes_ = 0;
    float* data_ = nullptr;
    uint64_t repeated_ = 0;   // bytes of the chunk's part
    uint64_t mappedEnd_ = 0;  // end of the tail's pages
    int64_t floats_ = 0;
    std::vector<float> tailInitial_;
};

// Places the arrays at the given element counts; skips the test when the
// machine will not map them (address space or mappings too few: not the
// library's doing).
#define PLACE_OR_SKIP(array, elements)                                                  \
    do {                                                                                \
        if (!(array).place(elements)) GTEST_SKIP() << "cannot run here: " << (array).error(); \
    } while (0)

// ---- faults ------------------------------------------------------------------

sigjmp_buf g_faultReturn;
void* volatile g_faultAddress = nullptr;

extern "C" void onFault(int, siginfo_t* info, void*) {
    g_faultAddress = info->si_addr;
    siglongjmp(g_faultReturn, 1);
}

// Runs fn; a segmentation fault or bus error ends it, and the address it hit
// is returned.
template <class Fn>
std::optional<uintptr_t> faultIn(Fn& fn) {
    struct sigaction sa {};
    sa.sa_sigaction = onFault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldSegv {}, oldBus {};
    sigaction(SIGSEGV, &sa, &oldSegv);
    sigaction(SIGBUS, &sa, &oldBus);
    std::optional<uintptr_t> fault;
    if (sigsetjmp(g_faultReturn, 1) == 0)
        fn();
    else
        fault = reinterpret_cast<uintptr_t>(g_faultAddress);
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return fault;
}

// The call: no fault, no report, nothing written behind any array.
template <class Fn>
::testing::AssertionResult runsCleanly(const char* what, Fn fn, std::initializer_list<const RepeatedArray*> arrays) {
    ErrorRecorder rec;
    if (const auto fault = faultIn(fn)) {
        std::string place;
        for (const RepeatedArray* a : arrays)
            if (place.empty()) place = a->where(*fault);
        if (place.empty()) place = "outside every array";
        return ::testing::AssertionFailure() << what << " faulted " << place;
    }
    if (!rec.empty())
        return ::testing::AssertionFailure() << what << " reported \"" << rec.reports()[0].context << "\" under "
                                             << rec.reports()[0].name;
    for (const RepeatedArray* a : arrays)
        if (!a->slackIntact()) return ::testing::AssertionFailure() << what << " wrote past the end of " << a->name();
    return ::testing::AssertionSuccess();
}

// ---- values and checks ----------------------------------------------------------

// A chunk of values the fast paths take: finite and normal, in [lo, hi) in
// magnitude, of both signs if asked.
std::vector<float> chunkOf(int64_t floats, uint32_t seed, float lo, float hi, bool bothSigns) {
    std::vector<float> v(static_cast<size_t>(floats));
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(lo, hi);
    for (float& x : v) x = bothSigns && (gen() & 1) ? -d(gen) : d(gen);
    return v;
}

std::vector<float> zeroChunk(int floatsPerElement) {
    return std::vector<float>(static_cast<size_t>(kPeriod * floatsPerElement), 0.0f);
}
std::vector<float> markerChunk(int floatsPerElement) {
    return std::vector<float>(static_cast<size_t>(kPeriod * floatsPerElement), floatOf(test::kMarkerBits));
}

// A tail value: special values at fixed places among ordinary ones.
float mixedValue(int64_t i, bool nonNegative) {
    static const uint32_t kSpecials[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC01234u,
                                         0xFFC04321u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x7F7FFFFFu};
    const uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    if (i % 61 == 0) {
        uint32_t b = kSpecials[(h >> 40) % std::size(kSpecials)];
        if (nonNegative) b &= 0x7FFFFFFFu;
        return floatOf(b);
    }
    const float m = std::ldexp(1.0f + static_cast<float>((h >> 20) & 0xFFFFF) / 1048576.0f,
                               static_cast<int>((h >> 8) % 40) - 20);
    return nonNegative || (h & 1) ? m : -m;
}

// A filter input in [-1, 1).
float signalValue(int64_t i) {
    const uint64_t h = static_cast<uint64_t>(i) * 0x9E3779B97F4A7C15ull;
    return static_cast<float>(static_cast<double>(h >> 40) / 8388608.0 - 1.0);
}

bool sameOrBothNaN(float got, float want) {
    return bitsOf(got) == bitsOf(want) || (std::isnan(got) && std::isnan(want));
}

// Mismatches of one call: the first few are shown, the rest counted.
class Mismatches {
  public:
    explicit Mismatches(std::string what) : what_(std::move(what)) {}
    ~Mismatches() {
        if (count_ > kShown) ADD_FAILURE() << what_ << ": " << count_ << " mismatches in all";
    }
    template <class Message>
    void check(bool ok, Message&& message) {
        if (!ok && ++count_ <= kShown) ADD_FAILURE() << what_ << ": " << message();
    }

  private:
    static constexpr int64_t kShown = 8;
    std::string what_;
    int64_t count_ = 0;
};

std::string describe(int64_t j, float got, double want) {
    char s[160];
    std::snprintf(s, sizeof s, "element %lld: %.9g (0x%08X), want %.17g", static_cast<long long>(j),
                  static_cast<double>(got), bitsOf(got), want);
    return s;
}

// The elements whose results are checked: the first chunk (which holds what
// the last repetition wrote, the same as every other) and the tail.
template <class F>
void forCheckedElements(int64_t count, int64_t tailElement, F&& f) {
    for (int64_t j = 0; j < kPeriod; ++j) f(j);
    for (int64_t j = tailElement; j < count; ++j) f(j);
}

// A filter's output: +0.0 exactly before the first non-zero input, within
// `tolerance` of the reference from there on.
void checkFilterOutput(Mismatches& bad, int64_t j, int64_t firstInput, float got, double want, double tolerance) {
    if (j < firstInput)
        bad.check(bitsOf(got) == 0, [&] { return describe(j, got, 0.0); });
    else
        bad.check(std::fabs(static_cast<double>(got) - want) <= tolerance, [&] { return describe(j, got, want); });
}

// ---- element-wise, in place ---------------------------------------------------------

constexpr float kScale = 1.5f;
constexpr float kLevel = 0.25f;

struct InPlaceCase {
    const char* name;
    bool nonNegative;  // the tail's values
    bool idempotent;   // the chunk, visited again and again, holds f(x)
    void (*call)(float* v, int32_t n);
    bool (*ok)(float x, float got);  // whether got is the result for x
    double (*reference)(float x);    // for the message
};

const InPlaceCase kInPlace[] = {
    {"tovsbMpy1", false, false, [](float* v, int32_t n) { tovsbMpy1(kScale, v, n); },
     [](float x, float got) { return sameOrBothNaN(got, x * kScale); },
     [](float x) { return static_cast<double>(x) * kScale; }},
    {"tovsbAbs1", false, true, [](float* v, int32_t n) { tovsbAbs1(v, n); },
     [](float x, float got) { return bitsOf(got) == (bitsOf(x) & 0x7FFFFFFFu); },
     [](float x) { return std::fabs(static_cast<double>(x)); }},
    // A set sign bit would be reported: the values are non-negative, and
    // the repeated roots stay so.  A NaN becomes +0.0.
    {"tovsbSqrt1", true, false, [](float* v, int32_t n) { tovsbSqrt1(v, n); },
     [](float x, float got) {
         return std::isnan(x) ? bitsOf(got) == 0 : ulpError(got, std::sqrt(static_cast<double>(x))) <= 5.0;
     },
     [](float x) { return std::sqrt(static_cast<double>(x)); }},
    {"tovsbThresh1", false, true, [](float* v, int32_t n) { tovsbThresh1(v, n, kLevel, CLIP_BELOW); },
     [](float x, float got) { return bitsOf(got) == bitsOf(x > kLevel ? x : kLevel); },
     [](float x) { return x > kLevel ? static_cast<double>(x) : kLevel; }},
};

TEST_F(LargestLengths, InPlaceElementWise) {
    RepeatedArray v("vec", INT32_MAX, 1, chunkOf(kPeriod, 11, 0.5f, 4.0f, false), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        for (const InPlaceCase& c : kInPlace) {
            const std::string what = std::string(c.name) + " of " + lengthName(n);
            PLACE_OR_SKIP(v, n);
            v.fillTail([&](int64_t i) { return mixedValue(i, c.nonNegative); });
            ASSERT_TRUE(runsCleanly(what.c_str(), [&] { c.call(v.data(), n); }, {&v}));
            Mismatches bad(what);
            auto check = [&](int64_t j) {
                const float x = v.initial(j), got = v.at(j);
                bad.check(c.ok(x, got), [&] { return describe(j, got, c.reference(x)); });
            };
            for (int64_t j = v.tailElement(); j < n; ++j) check(j);
            if (c.idempotent)
                for (int64_t j = 0; j < kPeriod; ++j) check(j);
        }
    }
}

// ---- logarithm -----------------------------------------------------------------------

TEST_F(LargestLengths, Ln2) {
    RepeatedArray src("src", INT32_MAX, 1, chunkOf(kPeriod, 12, 0.5f, 2.0f, false), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovsbLn2 of " + lengthName(n);
        PLACE_OR_SKIP(src, n);
        PLACE_OR_SKIP(dst, n);
        const int64_t from = std::max(src.tailElement(), dst.tailElement());
        src.fillTail([&](int64_t i) { return i >= from ? mixedValue(i, false) : src.chunkValue(i); });
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovsbLn2(src.data(), dst.data(), n); }, {&src, &dst}));
        Mismatches bad(what);
        forCheckedElements(n, dst.tailElement(), [&](int64_t j) {
            const float x = src.initial(j), got = dst.at(j);
            const uint32_t b = bitsOf(x);
            // The checked elements lie in groups of the vector path (only
            // the first len mod 4 take the scalar one).
            bool ok;
            if (b == 0)
                ok = bitsOf(got) == 0xFF800000u;  // -inf
            else if (b & 0x80000000u)
                ok = bitsOf(got) == 0xFFC00000u;  // the default NaN, for -0.0 too
            else if (b > 0x7F800000u)
                ok = bitsOf(got) == (b | 0x00400000u);  // the NaN made quiet
            else
                ok = ulpError(got, std::log(static_cast<double>(x))) <= 7.0;
            bad.check(ok, [&] { return describe(j, got, std::log(static_cast<double>(x))); });
        });
    }
}

// ---- Cartesian and polar ---------------------------------------------------------------

// Parts the conversions take in their lanes and, at fixed places, points on
// the axes and the origin.  No -0.0: the library puts a point with a zero
// part of either sign on an axis by comparisons, where the two-argument arc
// tangent tells the signs of zeros apart.
float cartesianPart(int64_t i) {
    const int64_t element = i / 2;
    const bool real = i % 2 == 0;
    switch (element % 53) {
        case 7: return real ? (element % 2 ? 3.5f : -3.5f) : 0.0f;  // the real axis
        case 19: return real ? 0.0f : -2.25f;                        // the imaginary axis
        case 31: return 0.0f;                                        // the origin
        default: break;
    }
    const float x = mixedValue(i, false);
    return std::isfinite(x) && x != 0.0f && std::fabs(x) < 1e30f ? x : 1.0f;
}

TEST_F(LargestLengths, CartToPolar) {
    RepeatedArray src("src", INT32_MAX, 2, chunkOf(2 * kPeriod, 13, 0.01f, 100.0f, true), RepeatedArray::kReadOnly);
    RepeatedArray mag("mag", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    RepeatedArray phase("phase", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovcbCartToPolar of " + lengthName(n);
        PLACE_OR_SKIP(src, n);
        PLACE_OR_SKIP(mag, n);
        PLACE_OR_SKIP(phase, n);
        const int64_t from = std::max({src.tailElement(), mag.tailElement(), phase.tailElement()});
        src.fillTail([&](int64_t i) { return i / 2 >= from ? cartesianPart(i) : src.chunkValue(i); });
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovcbCartToPolar(src.data(), mag.data(), phase.data(), n); },
                                {&src, &mag, &phase}));
        Mismatches bad(what);
        forCheckedElements(n, mag.tailElement(), [&](int64_t j) {
            const double re = src.initial(2 * j), im = src.initial(2 * j + 1);
            const double m = std::hypot(re, im), p = std::atan2(im, re);
            bad.check(ulpError(mag.at(j), m) <= 1.0, [&] { return "magnitude of " + describe(j, mag.at(j), m); });
            bad.check(ulpError(phase.at(j), p) <= 1.0, [&] { return "phase of " + describe(j, phase.at(j), p); });
        });
    }
}

TEST_F(LargestLengths, PolarToCart) {
    RepeatedArray mag("mag", INT32_MAX, 1, chunkOf(kPeriod, 14, 0.01f, 100.0f, true), RepeatedArray::kReadOnly);
    RepeatedArray phase("phase", INT32_MAX, 1, chunkOf(kPeriod, 15, 0.0f, 20.0f, true), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 2, markerChunk(2), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovcbPolarToCart of " + lengthName(n);
        PLACE_OR_SKIP(mag, n);
        PLACE_OR_SKIP(phase, n);
        PLACE_OR_SKIP(dst, n);
        const int64_t from = std::max({mag.tailElement(), phase.tailElement(), dst.tailElement()});
        mag.fillTail([&](int64_t i) { return i >= from ? mixedValue(i, false) : mag.chunkValue(i); });
        // Phases mostly in the range the lanes reduce, every 37th far past it.
        phase.fillTail([&](int64_t i) {
            if (i < from) return phase.chunkValue(i);
            const float x = static_cast<float>((i * 7919) % 40000) / 1000.0f - 20.0f;
            return i % 37 == 0 ? x * 12345.0f : x;
        });
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovcbPolarToCart(mag.data(), phase.data(), dst.data(), n); },
                                {&mag, &phase, &dst}));
        Mismatches bad(what);
        forCheckedElements(n, dst.tailElement(), [&](int64_t j) {
            const float mf = mag.initial(j);
            const double x = phase.initial(j);
            const double re = std::cos(x) * mf, im = std::sin(x) * mf;
            const float gotRe = dst.at(2 * j), gotIm = dst.at(2 * j + 1);
            // An infinite magnitude gives infinite parts with the signs of
            // cos x and sin x, a NaN one NaN parts; the rest are rounded
            // within one unit.
            auto ok = [&](float got, double want) {
                if (std::isnan(mf)) return std::isnan(got);
                if (std::isinf(mf)) return std::isinf(got) && (got < 0) == (want < 0);
                return ulpError(got, want) <= 1.0;
            };
            bad.check(ok(gotRe, re), [&] { return "real part of " + describe(j, gotRe, re); });
            bad.check(ok(gotIm, im), [&] { return "imaginary part of " + describe(j, gotIm, im); });
        });
    }
}

// ---- FIR ---------------------------------------------------------------------------------

// Five taps: the shift path's head of one product and one group of four.
const std::vector<float> kFirTaps = {0.5f, -0.25f, 0.125f, 1.0f, -0.75f};

TEST_F(LargestLengths, FirlSingleRate) {
    RepeatedArray src("src", INT32_MAX, 1, zeroChunk(1), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovsbFirl single-rate of " + lengthName(n);
        PLACE_OR_SKIP(src, n);
        PLACE_OR_SKIP(dst, n);
        const int64_t from = std::max(src.tailElement(), dst.tailElement());
        src.fillTail([&](int64_t i) { return i >= from ? signalValue(i) : 0.0f; });
        std::vector<float> taps = kFirTaps, dly(taps.size(), 1.0f);
        const int32_t N = static_cast<int32_t>(taps.size());
        FirTapState ts{};
        FirDlyState ds{};
        tovsFirlInit(taps.data(), N, &ts);
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        tovsFirlSetDlyl(&ts, nullptr, &ds);
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovsbFirl(&ts, &ds, src.data(), dst.data(), n); }, {&src, &dst}));
        Mismatches bad(what);
        forCheckedElements(n, dst.tailElement(), [&](int64_t j) {
            // Sums of five products in float: within a few units of the
            // sum of their magnitudes.
            double want = 0.0, size = 0.0;
            for (int32_t k = 0; k < N && k <= j; ++k) {
                const double p = static_cast<double>(taps[static_cast<size_t>(k)]) * src.initial(j - k);
                want += p;
                size += std::fabs(p);
            }
            checkFilterOutput(bad, j, from, dst.at(j), want, 0x1p-21 * size);
        });
        // The delay line holds the newest inputs, newest first.
        for (int32_t k = 0; k < N; ++k)
            EXPECT_EQ(bitsOf(dly[static_cast<size_t>(k)]), bitsOf(src.initial(n - 1 - k))) << what << ", entry " << k;
    }
}

// Up-sampling by 2 with a phase: twice as many outputs as inputs, beyond 2^31
// floats (2^32 at INT32_MAX), through the polyphase kernel.
TEST_F(LargestLengths, FirlMultiRate) {
    constexpr int32_t U = 2, Pu = 1, D = 1, Pd = 0;
    RepeatedArray src("src", int64_t{D} * INT32_MAX, 1, zeroChunk(1), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", int64_t{U} * INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovsbFirl multi-rate of " + lengthName(n);
        const int64_t inputs = int64_t{D} * n, outputs = int64_t{U} * n;
        PLACE_OR_SKIP(src, inputs);
        PLACE_OR_SKIP(dst, outputs);
        // Output t's newest input is floor((Pd + t D - Pu) / U): the inputs
        // from `from` on reach only outputs in dst's tail.
        const int64_t firstOutput = dst.tailElement();
        const int64_t from = std::max(src.tailElement(), (firstOutput * D + Pd) / U + 1);
        src.fillTail([&](int64_t i) { return i >= from ? signalValue(i) : 0.0f; });
        std::vector<float> taps = kFirTaps;
        const int32_t N = static_cast<int32_t>(taps.size());
        std::vector<float> dly((N + U - 1) / U, 1.0f);
        FirTapState ts{};
        FirDlyState ds{};
        tovsFirlInit(taps.data(), N, &ts);
        ts.multiRate = 1;
        ts.upFactor = U;
        ts.upPhase = Pu;
        ts.downFactor = D;
        ts.downPhase = Pd;
        tovsFirlInitDlyl(&ts, dly.data(), &ds);
        tovsFirlSetDlyl(&ts, nullptr, &ds);
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovsbFirl(&ts, &ds, src.data(), dst.data(), n); }, {&src, &dst}));
        Mismatches bad(what);
        forCheckedElements(outputs, dst.tailElement(), [&](int64_t t) {
            // By the definition: output t at step Pd + t D, input q at step
            // Pu + q U; the history is zero.  The kernel sums the products in
            // increasing tap order in double and rounds once, as here.
            const int64_t step = Pd + t * D;
            double want = 0.0;
            for (int64_t k = 0; k < N; ++k) {
                const int64_t rel = step - k - Pu;
                if (rel >= 0 && rel % U == 0)
                    want = want + static_cast<double>(taps[static_cast<size_t>(k)]) * src.initial(rel / U);
            }
            const uint32_t exact = t < firstOutput ? 0u : bitsOf(static_cast<float>(want));
            bad.check(bitsOf(dst.at(t)) == exact, [&] { return describe(t, dst.at(t), want); });
        });
        for (size_t k = 0; k < dly.size(); ++k)
            EXPECT_EQ(bitsOf(dly[k]), bitsOf(src.initial(inputs - 1 - static_cast<int64_t>(k))))
                << what << ", entry " << k;
    }
}

// ---- IIR ---------------------------------------------------------------------------------

// Filters of order 0, y = (b0 / a0) x with b0' = 0.75 exactly, through the
// low-level interface and through the filter object (the library's copy of
// the coefficients): one product per output, so the outputs are exact.
TEST_F(LargestLengths, IirGain) {
    RepeatedArray src("src", INT32_MAX, 1, chunkOf(kPeriod, 16, 0.5f, 4.0f, true), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        for (const bool object : {false, true}) {
            const std::string what = std::string(object ? "tovsbIir" : "tovsbIirl") + " of " + lengthName(n);
            PLACE_OR_SKIP(src, n);
            PLACE_OR_SKIP(dst, n);
            const int64_t from = std::max(src.tailElement(), dst.tailElement());
            src.fillTail([&](int64_t i) { return i >= from ? mixedValue(i, false) : src.chunkValue(i); });
            float coeffs[2] = {1.5f, 2.0f};
            IirTapState ts{};
            IirDlyState ds{};
            IirState state{};
            {
                ErrorRecorder rec;
                if (object) {
                    tovsIirInit(0, coeffs, 0, &state);
                } else {
                    tovsIirlInit(IIR_TYPE_IN_PLACE, coeffs, 0, &ts);
                    tovsIirlInitDlyl(&ts, nullptr, &ds);
                }
                ASSERT_TRUE(rec.empty());
            }
            ASSERT_TRUE(runsCleanly(what.c_str(), [&] {
                if (object)
                    tovsbIir(&state, src.data(), dst.data(), n);
                else
                    tovsbIirl(&ts, &ds, src.data(), dst.data(), n);
            }, {&src, &dst}));
            if (object) tovIirFree(&state);
            Mismatches bad(what);
            forCheckedElements(n, dst.tailElement(), [&](int64_t j) {
                const float x = src.initial(j);
                bad.check(sameOrBothNaN(dst.at(j), 0.75f * x), [&] { return describe(j, dst.at(j), 0.75 * x); });
            });
        }
    }
}

// One biquad section on complex samples through the filter object: 2^31
// complex values are 2^32 floats each way, and the section's state runs
// through every sample.  The normalised coefficients are exact in float
// (G = 0.25, b1/b0 = 2, b2/b0 = 1) and the poles have radius 0.5, so the
// rounding of the state stays far below the tolerance.
TEST_F(LargestLengths, ComplexIirBiquad) {
    RepeatedArray src("src", INT32_MAX, 2, zeroChunk(2), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 2, markerChunk(2), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        const std::string what = "tovcsbIir of " + lengthName(n);
        PLACE_OR_SKIP(src, n);
        PLACE_OR_SKIP(dst, n);
        const int64_t from = 2 * std::max(src.tailElement(), dst.tailElement());  // in floats
        src.fillTail([&](int64_t i) { return i >= from ? signalValue(i) : 0.0f; });
        const float coeffs[6] = {0.25f, 0.5f, 0.25f, 1.0f, -0.5f, 0.25f};
        IirState state{};
        {
            ErrorRecorder rec;
            tovcsIirInitBq(0, coeffs, 1, &state);
            ASSERT_TRUE(rec.empty());
        }
        ASSERT_TRUE(runsCleanly(what.c_str(), [&] { tovcsbIir(&state, src.data(), dst.data(), n); }, {&src, &dst}));
        // Each part on its own, in the section's form, in double, from the
        // first non-zero input on: w = G x - a1 w1 - a2 w2,
        // y = w + (b1/b0) w1 + (b2/b0) w2.
        const int64_t floats = 2 * int64_t{n};
        std::vector<double> want(static_cast<size_t>(floats - from));
        double w1[2] = {0.0, 0.0}, w2[2] = {0.0, 0.0};
        for (int64_t i = from; i < floats; ++i) {
            const int part = static_cast<int>(i % 2);
            const double w = 0.25 * src.initial(i) + 0.5 * w1[part] - 0.25 * w2[part];
            want[static_cast<size_t>(i - from)] = w + 2.0 * w1[part] + w2[part];
            w2[part] = w1[part];
            w1[part] = w;
        }
        Mismatches bad(what);
        forCheckedElements(floats, 2 * dst.tailElement(), [&](int64_t i) {
            checkFilterOutput(bad, i, from, dst.at(i), i < from ? 0.0 : want[static_cast<size_t>(i - from)], 1e-5);
        });
        // The delay line: w one sample back (re, im), then two back.
        const float* line = state.dlyState.dlyl;
        EXPECT_NEAR(line[0], w1[0], 1e-5) << what;
        EXPECT_NEAR(line[1], w1[1], 1e-5) << what;
        EXPECT_NEAR(line[2], w2[0], 1e-5) << what;
        EXPECT_NEAR(line[3], w2[1], 1e-5) << what;
        tovIirFree(&state);
    }
}

// ---- resampling ------------------------------------------------------------------------

struct Resampling {
    const char* name;
    bool up;
    int32_t factor;  // 0: the one that brings the output nearest the length
    int32_t phase;
    int32_t (*srcLen)(int32_t n);
};

// In an order in which the arrays mostly grow, so that few pages are mapped
// twice.  The factor-1 calls are copies; up-sampling by more needs a source
// shorter than the length, and its output is brought to 2^30 + 5 (factor 3)
// and, INT32_MAX being prime, to INT32_MAX - 1 (factor 2).
const Resampling kResampling[] = {
    {"tovsDownSample by 3", false, 3, 2, [](int32_t n) { return n; }},
    {"tovsUpSample to the length", true, 0, 1, [](int32_t n) { return n == kPast2p30 ? n / 3 : (1 << 30) - 1; }},
    {"tovsUpSample by 1", true, 1, 0, [](int32_t n) { return n; }},
    {"tovsDownSample by 1", false, 1, 0, [](int32_t n) { return n; }},
};

TEST_F(LargestLengths, Resampling) {
    // Up-sampling by more than 1 reads a source of zeros in the repeated
    // part: what it writes repeats with the chunk only where the factor
    // divides the chunk and the source repeats with the chunk's part that
    // one output chunk reads, which 3 (and a chunk of random values) do not.
    RepeatedArray src("src", INT32_MAX, 1, chunkOf(kPeriod, 18, 0.5f, 4.0f, true), RepeatedArray::kReadOnly);
    RepeatedArray zeroSrc("src", 1 << 30, 1, zeroChunk(1), RepeatedArray::kReadOnly);
    RepeatedArray dst("dst", INT32_MAX, 1, markerChunk(1), RepeatedArray::kReadWrite);
    for (const int32_t n : kLengths) {
        for (const Resampling& c : kResampling) {
            const std::string what = std::string(c.name) + " of " + lengthName(n);
            const int32_t srcLen = c.srcLen(n);
            const int32_t factor = c.factor != 0 ? c.factor : n == kPast2p30 ? 3 : 2;
            const int64_t outputs =
                c.up ? int64_t{srcLen} * factor : (int64_t{srcLen} - c.phase + factor - 1) / factor;
            RepeatedArray& in = c.up && factor > 1 ? zeroSrc : src;
            PLACE_OR_SKIP(in, srcLen);
            PLACE_OR_SKIP(dst, outputs);
            // Where output t comes from, or -1 for an inserted zero.
            auto source = [&](int64_t t) -> int64_t {
                if (!c.up) return c.phase + t * factor;
                return t >= c.phase && (t - c.phase) % factor == 0 ? (t - c.phase) / factor : -1;
            };
            const int64_t firstTailSource =
                c.up ? (dst.tailElement() - c.phase) / factor + 1 : source(dst.tailElement());
            const int64_t from = std::max(in.tailElement(), firstTailSource);
            in.fillTail([&](int64_t i) { return i >= from ? mixedValue(i, false) : in.chunkValue(i); });
            int32_t dstLen = -1, phase = c.phase;
            ASSERT_TRUE(runsCleanly(
                what.c_str(),
                [&] {
                    if (c.up)
                        tovsUpSample(in.data(), srcLen, dst.data(), &dstLen, factor, &phase);
                    else
                        tovsDownSample(in.data(), srcLen, dst.data(), &dstLen, factor, &phase);
                },
                {&in, &dst}));
            EXPECT_EQ(dstLen, outputs) << what;
            // Down-sampling hands on the phase of the next block.
            EXPECT_EQ(phase, c.up ? c.phase : static_cast<int32_t>(c.phase + outputs * factor - srcLen)) << what;
            Mismatches bad(what);
            forCheckedElements(outputs, dst.tailElement(), [&](int64_t t) {
                const int64_t q = source(t);
                const uint32_t want = q < 0 ? 0u : bitsOf(in.initial(q));
                bad.check(bitsOf(dst.at(t)) == want, [&] { return describe(t, dst.at(t), floatOf(want)); });
            });
        }
    }
}

#else

// Where the arrays cannot be made, one case says so.
TEST_F(LargestLengths, NotHere) {}

#endif  // VELKOR_LARGEST_LENGTHS

}  // namespace
}  // namespace velkor
