// The x64 calling convention makes XMM6 to XMM15 (their low 128 bits)
// callee-saved: a host compiled by any compiler may keep values there across
// a call into velkor.dll.  Every operation is called here through a small
// assembly host that fills those ten registers with known patterns, passes
// the arguments as the convention does (the first four in RCX, RDX, R8, R9
// and XMM0-XMM3 alike, the rest on the stack above 32 bytes of home space,
// the unused upper halves of 32-bit arguments filled with junk), and stores
// the ten registers right after the call.  Each call must leave them as they
// were and give the bits of the same call made the compiler's way.
//
// The module itself runs at the width it picks at load (nothing outside it
// can change that); the same kernels, linked into this program from the
// objects the module is made of, run once at every width the machine has.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/sample_filters.h"
#include "velkor/velkor.h"
#include "velkor_exports.h"

static_assert(sizeof(void*) == 8, "the x64 calling convention only");

// velkorXmmGuardedCall(fn, args, count, pattern, after): calls fn with
// `count` argument words (args holds at least four), XMM6..XMM15 loaded from
// pattern[0..9] at the call, and stores them into after[0..9] as the call
// returns.  The caller's own XMM6..XMM15 are kept.
extern "C" void velkorXmmGuardedCall(const void* fn, const uint64_t* args, int64_t count, const void* pattern,
                                     void* after) __asm__("velkor_xmm_guarded_call");
// Breaks the convention on purpose: clears XMM9.  Proves that the check sees it.
extern "C" void velkorClobberXmm9() __asm__("velkor_clobber_xmm9");

__asm__(
    ".text\n"
    ".globl velkor_xmm_guarded_call\n"
    "velkor_xmm_guarded_call:\n"
    "  pushq %rbp\n"
    "  movq %rsp, %rbp\n"
    "  pushq %rsi\n"
    "  pushq %rdi\n"
    "  pushq %rbx\n"
    "  subq $168, %rsp\n"  // the caller's xmm6..xmm15 at -192(%rbp); keeps rsp 16-byte aligned
    "  movdqu %xmm6, 0(%rsp)\n"
    "  movdqu %xmm7, 16(%rsp)\n"
    "  movdqu %xmm8, 32(%rsp)\n"
    "  movdqu %xmm9, 48(%rsp)\n"
    "  movdqu %xmm10, 64(%rsp)\n"
    "  movdqu %xmm11, 80(%rsp)\n"
    "  movdqu %xmm12, 96(%rsp)\n"
    "  movdqu %xmm13, 112(%rsp)\n"
    "  movdqu %xmm14, 128(%rsp)\n"
    "  movdqu %xmm15, 144(%rsp)\n"
    "  movq %rcx, %rax\n"  // fn
    "  movq %rdx, %rsi\n"  // args
    "  movq %r8, %rdi\n"   // count
    "  movq %r9, %rbx\n"   // pattern
    "  subq $160, %rsp\n"  // home space and up to 16 stack arguments
    "  movq $4, %r10\n"
    "1:\n"
    "  cmpq %rdi, %r10\n"
    "  jge 2f\n"
    "  movq (%rsi,%r10,8), %r11\n"
    "  movq %r11, (%rsp,%r10,8)\n"
    "  incq %r10\n"
    "  jmp 1b\n"
    "2:\n"
    "  movdqu 0(%rbx), %xmm6\n"
    "  movdqu 16(%rbx), %xmm7\n"
    "  movdqu 32(%rbx), %xmm8\n"
    "  movdqu 48(%rbx), %xmm9\n"
    "  movdqu 64(%rbx), %xmm10\n"
    "  movdqu 80(%rbx), %xmm11\n"
    "  movdqu 96(%rbx), %xmm12\n"
    "  movdqu 112(%rbx), %xmm13\n"
    "  movdqu 128(%rbx), %xmm14\n"
    "  movdqu 144(%rbx), %xmm15\n"
    "  movq 0(%rsi), %rcx\n"
    "  movq 8(%rsi), %rdx\n"
    "  movq 16(%rsi), %r8\n"
    "  movq 24(%rsi), %r9\n"
    "  movq %rcx, %xmm0\n"
    "  movq %rdx, %xmm1\n"
    "  movq %r8, %xmm2\n"
    "  movq %r9, %xmm3\n"
    "  call *%rax\n"
    "  movq 48(%rbp), %rax\n"  // after: the fifth argument, read from the frame
    "  movdqu %xmm6, 0(%rax)\n"
    "  movdqu %xmm7, 16(%rax)\n"
    "  movdqu %xmm8, 32(%rax)\n"
    "  movdqu %xmm9, 48(%rax)\n"
    "  movdqu %xmm10, 64(%rax)\n"
    "  movdqu %xmm11, 80(%rax)\n"
    "  movdqu %xmm12, 96(%rax)\n"
    "  movdqu %xmm13, 112(%rax)\n"
    "  movdqu %xmm14, 128(%rax)\n"
    "  movdqu %xmm15, 144(%rax)\n"
    "  movdqu -192(%rbp), %xmm6\n"
    "  movdqu -176(%rbp), %xmm7\n"
    "  movdqu -160(%rbp), %xmm8\n"
    "  movdqu -144(%rbp), %xmm9\n"
    "  movdqu -128(%rbp), %xmm10\n"
    "  movdqu -112(%rbp), %xmm11\n"
    "  movdqu -96(%rbp), %xmm12\n"
    "  movdqu -80(%rbp), %xmm13\n"
    "  movdqu -64(%rbp), %xmm14\n"
    "  movdqu -48(%rbp), %xmm15\n"
    "  leaq -24(%rbp), %rsp\n"
    "  popq %rbx\n"
    "  popq %rdi\n"
    "  popq %rsi\n"
    "  popq %rbp\n"
    "  ret\n"
    ".globl velkor_clobber_xmm9\n"
    "velkor_clobber_xmm9:\n"
    "  pxor %xmm9, %xmm9\n"
    "  ret\n");

namespace {

using velkor::test::uniformFloats;

// The 27 operations, found in the module or linked into this program.
struct Ops {
#define VELKOR_OP_MEMBER(name) decltype(&::name) name = nullptr;
    VELKOR_EXPORTS(VELKOR_OP_MEMBER)
#undef VELKOR_OP_MEMBER

    static Ops linked() {
        Ops ops;
#define VELKOR_OP_LINKED(name) ops.name = &::name;
        VELKOR_EXPORTS(VELKOR_OP_LINKED)
#undef VELKOR_OP_LINKED
        return ops;
    }
    static Ops fromModule(HMODULE lib) {
        Ops ops;
#define VELKOR_OP_FOUND(name) \
    ops.name = reinterpret_cast<decltype(&::name)>(reinterpret_cast<void*>(GetProcAddress(lib, #name)));
        VELKOR_EXPORTS(VELKOR_OP_FOUND)
#undef VELKOR_OP_FOUND
        return ops;
    }
    bool complete() const {
        bool all = true;
#define VELKOR_OP_PRESENT(name) all = all && name != nullptr;
        VELKOR_EXPORTS(VELKOR_OP_PRESENT)
#undef VELKOR_OP_PRESENT
        return all;
    }
    std::string nameOf(const void* fn) const {
#define VELKOR_OP_NAME(name) \
    if (reinterpret_cast<const void*>(name) == fn) return #name;
        VELKOR_EXPORTS(VELKOR_OP_NAME)
#undef VELKOR_OP_NAME
        return "?";
    }
};

// What the compiler would do: a plain call.
struct DirectCall {
    template <class... P, class... A>
    void operator()(void (*fn)(P...), A&&... a) {
        fn(static_cast<P>(a)...);
    }
};

// One argument word as a caller of another compiler may leave it: the upper
// 32 bits of a 32-bit integer or a float are not part of the argument.
inline uint64_t argWord(int32_t v) { return 0xA5A5A5A500000000u | static_cast<uint32_t>(v); }
inline uint64_t argWord(float v) { return 0x5A5A5A5A00000000u | std::bit_cast<uint32_t>(v); }
template <class T>
uint64_t argWord(T* p) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

using Xmm = std::array<uint8_t, 16>;
using XmmSet = std::array<Xmm, 10>;  // xmm6 .. xmm15

XmmSet knownPattern() {
    XmmSet p;
    for (size_t r = 0; r < p.size(); ++r)
        for (size_t b = 0; b < 16; ++b) p[r][b] = static_cast<uint8_t>(0x11 * (r + 1) + 7 * b);
    return p;
}

// Through the assembly host; remembers each operation that changed one of
// the ten registers.
class GuardedCall {
  public:
    explicit GuardedCall(const Ops& ops) : ops_(ops), pattern_(knownPattern()) {}

    template <class... P, class... A>
    void operator()(void (*fn)(P...), A&&... a) {
        std::vector<uint64_t> words = {argWord(static_cast<P>(a))...};
        const int64_t count = static_cast<int64_t>(words.size());
        while (words.size() < 4) words.push_back(0xC3C3C3C3C3C3C3C3u);
        XmmSet after{};
        velkorXmmGuardedCall(reinterpret_cast<const void*>(fn), words.data(), count, pattern_.data(), after.data());
        const std::string name = ops_.nameOf(reinterpret_cast<const void*>(fn));
        called_.insert(name);
        for (size_t r = 0; r < after.size(); ++r)
            if (after[r] != pattern_[r]) clobbered_.push_back(name + " changed xmm" + std::to_string(r + 6));
    }

    const std::vector<std::string>& clobbered() const { return clobbered_; }
    const std::set<std::string>& called() const { return called_; }

  private:
    const Ops& ops_;
    XmmSet pattern_;
    std::vector<std::string> clobbered_;
    std::set<std::string> called_;
};

using Bits = std::vector<uint32_t>;
void append(Bits& out, const float* p, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(p[i]));
}
void append(Bits& out, const std::vector<float>& v) { append(out, v.data(), v.size()); }

// Lengths long enough for every kernel's widest main loop and its peeled ends.
template <class Call>
Bits fft(const Ops& op, Call& call, int32_t order, size_t offset) {
    const size_t n = size_t{1} << order;
    velkor::test::GuardedFloats buf(n + 2, offset);
    buf.fill(uniformFloats(n + 2, 21u + static_cast<uint32_t>(order), -1.0f, 1.0f));
    Bits out;
    call(op.tovsRealFft, buf.data(), order, int32_t{FFT_FORWARD});
    append(out, buf.data(), n + 2);
    call(op.tovsCcsFft, buf.data(), order, int32_t{FFT_INVERSE});
    append(out, buf.data(), n);
    call(op.tovsRealFft, buf.data(), order, int32_t{FFT_INVERSE | FFT_UNSCALED});
    append(out, buf.data(), n + 2);
    return out;
}


template <class Call>
Bits iirLowLevel(const Ops& op, Call& call) {
    Bits out;
    const auto x = uniformFloats(301, 5, -1.0f, 1.0f);
    std::vector<float> y(x.size());
    for (int32_t type : {0, 2}) {
        for (bool bq : {false, true}) {
            std::vector<float> taps = bq ? velkor::test::sampleBiquads(5) : velkor::test::kSampleOrder4Taps;
            const int32_t count = bq ? 5 : 4;
            float* tapsPtr = taps.data();
            IirTapState ts{};
            IirDlyState ds{};
            // iirType 2 hands back a library buffer that no operation frees;
            // the few of them made here stay allocated, as documented.
            void* arg = type == 2 ? static_cast<void*>(&tapsPtr) : static_cast<void*>(taps.data());
            call(bq ? op.tovsIirlInitBq : op.tovsIirlInit, type, arg, count, &ts);
            std::vector<float> dly(static_cast<size_t>(ts.order) + 1);
            call(op.tovsIirlInitDlyl, &ts, dly.data(), &ds);
            call(op.tovsbIirl, &ts, &ds, x.data(), y.data(), int32_t{150});
            call(op.tovsbIirl, &ts, &ds, x.data() + 150, y.data() + 150, int32_t{151});
            append(out, y);
            append(out, dly);
        }
    }
    return out;
}

template <class Call>
Bits iirObject(const Ops& op, Call& call) {
    Bits out;
    const auto x = uniformFloats(2 * 257, 6, -1.0f, 1.0f);
    std::vector<float> y(x.size());
    const std::vector<float> bq = velkor::test::sampleBiquads(5);
    struct Init {
        decltype(op.tovsIirInit) init;
        decltype(op.tovsbIir) filter;
        const std::vector<float>* taps;
        int32_t count;
    };
    const Init inits[] = {{op.tovsIirInit, op.tovsbIir, &velkor::test::kSampleOrder4Taps, 4},
                          {op.tovsIirInitBq, op.tovsbIir, &bq, 5},
                          {op.tovcsIirInit, op.tovcsbIir, &velkor::test::kSampleOrder4Taps, 4},
                          {op.tovcsIirInitBq, op.tovcsbIir, &bq, 5}};
    for (const Init& in : inits) {
        IirState st{};
        call(in.init, int32_t{0}, in.taps->data(), in.count, &st);
        call(in.filter, &st, x.data(), y.data(), int32_t{100});
        call(in.filter, &st, x.data(), y.data(), int32_t{157});
        append(out, y);
        call(op.tovIirFree, &st);
        out.push_back(static_cast<uint32_t>(st.mark));
    }
    return out;
}

template <class Call>
Bits fir(const Ops& op, Call& call) {
    Bits out;
    const auto x = uniformFloats(4 * 200, 7, -1.0f, 1.0f);
    struct Rate {
        int32_t U, Pu, D, Pd;
        bool multi;
    };
    for (const Rate r : {Rate{1, 0, 1, 0, false}, Rate{1, 0, 4, 1, true}, Rate{3, 2, 1, 0, true}}) {
        std::vector<float> taps = uniformFloats(37, 8, -0.5f, 0.5f);
        FirTapState ts{};
        FirDlyState ds{};
        call(op.tovsFirlInit, taps.data(), int32_t{37}, &ts);
        const std::vector<float> newTaps = uniformFloats(37, 9, -0.5f, 0.5f);
        call(op.tovsFirlSetTaps, newTaps.data(), &ts);
        if (r.multi) velkor::test::setMultiRate(ts, r.U, r.Pu, r.D, r.Pd);
        const size_t dlyLen = r.multi ? (37 + r.U - 1) / r.U : 37;
        std::vector<float> dly(dlyLen);
        call(op.tovsFirlInitDlyl, &ts, dly.data(), &ds);
        const std::vector<float> hist = uniformFloats(dlyLen, 10, -1.0f, 1.0f);
        call(op.tovsFirlSetDlyl, &ts, hist.data(), &ds);
        std::vector<float> y(static_cast<size_t>(200 * r.U));
        call(op.tovsbFirl, &ts, &ds, x.data(), y.data(), int32_t{200 / r.D});
        append(out, y);
        append(out, dly);
    }
    return out;
}

template <class Call>
Bits resample(const Ops& op, Call& call) {
    Bits out;
    const auto x = uniformFloats(123, 12, -1.0f, 1.0f);
    std::vector<float> up(123 * 3);
    int32_t len = 0, phase = 2;
    call(op.tovsUpSample, x.data(), int32_t{123}, up.data(), &len, int32_t{3}, &phase);
    append(out, up);
    out.push_back(static_cast<uint32_t>(len));
    std::vector<float> down(123);
    phase = 1;
    call(op.tovsDownSample, x.data(), int32_t{123}, down.data(), &len, int32_t{4}, &phase);
    append(out, down);
    out.push_back(static_cast<uint32_t>(len));
    out.push_back(static_cast<uint32_t>(phase));
    return out;
}

template <class Call>
Bits vectors(const Ops& op, Call& call) {
    Bits out;
    std::vector<float> v = uniformFloats(203, 13, -4.0f, 4.0f);
    call(op.tovsbMpy1, -1.75f, v.data() + 1, int32_t{201});
    append(out, v);
    call(op.tovsbThresh1, v.data(), int32_t{203}, 0.5f, int32_t{CLIP_BELOW});
    call(op.tovsbThresh1, v.data(), int32_t{203}, 3.0f, int32_t{CLIP_ABOVE});
    append(out, v);
    std::vector<float> w = uniformFloats(203, 14, -4.0f, 4.0f);
    call(op.tovsbAbs1, w.data(), int32_t{203});
    append(out, w);
    call(op.tovsbSqrt1, w.data(), int32_t{203});
    append(out, w);
    std::vector<float> ln(203);
    call(op.tovsbLn2, w.data(), ln.data(), int32_t{203});
    append(out, ln);
    const std::vector<float> z = uniformFloats(2 * 101, 15, -3.0f, 3.0f);
    std::vector<float> mag(101), ph(101), back(2 * 101);
    call(op.tovcbCartToPolar, z.data(), mag.data(), ph.data(), int32_t{101});
    call(op.tovcbPolarToCart, mag.data(), ph.data(), back.data(), int32_t{101});
    append(out, mag);
    append(out, ph);
    append(out, back);
    return out;
}

// Every scenario, one after another, into one run of bits.
template <class Call>
Bits everything(const Ops& op, Call& call) {
    Bits all;
    auto add = [&](const Bits& b) { all.insert(all.end(), b.begin(), b.end()); };
    add(fft(op, call, 3, 0));
    add(fft(op, call, 10, 0));
    add(fft(op, call, 10, 1));
    add(fft(op, call, 16, 0));
    add(iirLowLevel(op, call));
    add(iirObject(op, call));
    add(fir(op, call));
    add(resample(op, call));
    add(vectors(op, call));
    return all;
}

std::set<std::string> allOperations() {
#define VELKOR_NAME_STRING(name) #name,
    return {VELKOR_EXPORTS(VELKOR_NAME_STRING)};
#undef VELKOR_NAME_STRING
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += "\n  " + e;
    return s;
}

TEST(CalleeSavedXmm, TheCheckSeesAFunctionThatChangesOne) {
    const XmmSet pattern = knownPattern();
    XmmSet after{};
    const uint64_t noArgs[4] = {};
    velkorXmmGuardedCall(reinterpret_cast<const void*>(&velkorClobberXmm9), noArgs, 0, pattern.data(), after.data());
    for (size_t r = 0; r < after.size(); ++r) {
        if (r + 6 == 9)
            EXPECT_EQ(after[r], Xmm{}) << "xmm9";
        else
            EXPECT_EQ(after[r], pattern[r]) << "xmm" << r + 6;
    }
}

TEST(CalleeSavedXmm, EveryOperationOfTheModuleKeepsXmm6ToXmm15) {
    HMODULE lib = LoadLibraryA("velkor.dll");
    ASSERT_NE(lib, nullptr) << "LoadLibrary failed: " << GetLastError();
    const Ops module = Ops::fromModule(lib);
    ASSERT_TRUE(module.complete());
    GuardedCall guarded(module);
    const Bits got = everything(module, guarded);
    EXPECT_EQ(guarded.called(), allOperations());
    EXPECT_TRUE(guarded.clobbered().empty()) << joined(guarded.clobbered());
    // The module runs at the width it chose at load, the best this machine
    // has; so does this program unless told otherwise.
    const Ops linked = Ops::linked();
    DirectCall direct;
    ASSERT_TRUE(velkor::forceKernelWidth(velkor::bestKernelWidth()));
    EXPECT_TRUE(got == everything(linked, direct)) << "the module's results through the host differ";
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(CalleeSavedXmm, EveryOperationKeepsThemAtEveryWidthTheMachineHas) {
    const Ops linked = Ops::linked();
    int widths = 0;
    for (velkor::KernelWidth w : {velkor::KernelWidth::Sse2, velkor::KernelWidth::Avx, velkor::KernelWidth::Avx2,
                                velkor::KernelWidth::Avx512}) {
        if (!velkor::forceKernelWidth(w)) continue;
        ++widths;
        GuardedCall guarded(linked);
        DirectCall direct;
        const Bits got = everything(linked, guarded);
        EXPECT_EQ(guarded.called(), allOperations());
        EXPECT_TRUE(guarded.clobbered().empty()) << "width " << static_cast<int>(w) << joined(guarded.clobbered());
        EXPECT_TRUE(got == everything(linked, direct)) << "width " << static_cast<int>(w);
    }
    velkor::forceKernelWidth(velkor::bestKernelWidth());
    EXPECT_GE(widths, 1);
}

}  // namespace
