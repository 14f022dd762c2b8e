// A 32-bit host built by another compiler may call in with the stack aligned
// to 4 bytes only.  Every operation is called here through a trampoline that
// moves the stack off 16-byte alignment by 0, 4, 8 and 12 bytes; each run must
// work and give the same bits as the aligned one.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/memory.h"
#include "fir/fir_reference.h"
#include "support/buffers.h"
#include "support/sample_filters.h"
#include "velkor/velkor.h"

#if defined(__i386__)

// velkorShiftedCall(fn, args, count, shift): calls the cdecl function fn with
// `count` 32-bit argument words, the stack pointer at the call `shift` bytes
// below a 16-byte boundary (a 16-byte aligned call has shift 0).
extern "C" void velkorShiftedCall(const void* fn, const uint32_t* args, int32_t count, int32_t shift)
    __asm__("velkor_shifted_call");

// The frame pointer, not the shift, undoes everything: after the call esp is recomputed from ebp,
// which cdecl callees preserve, so the argument area is dropped whatever the shift was. Rounding
// down to 16 and then taking 64 keeps the boundary, so only the last subtraction moves it; with
// shift 4 the stack pointer at the call is 12 modulo 16. The words are copied upwards from esp,
// which puts the first argument lowest, as cdecl wants. More than 16 words could overwrite the
// saved edi and esi.
__asm__(
    ".text\n"
    ".globl velkor_shifted_call\n"
    "velkor_shifted_call:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  pushl %edi\n"
    "  movl 8(%ebp), %eax\n"   // fn
    "  movl 12(%ebp), %esi\n"  // args
    "  movl 16(%ebp), %ecx\n"  // count
    "  movl 20(%ebp), %edx\n"  // shift
    "  andl $-16, %esp\n"
    "  subl $64, %esp\n"  // room for 16 argument words, still aligned
    "  subl %edx, %esp\n"
    "  movl %esp, %edi\n"
    "  cld\n"
    "  rep movsl\n"
    "  call *%eax\n"
    "  leal -8(%ebp), %esp\n"
    "  popl %edi\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

namespace {

using velkor::test::uniformFloats;

// One argument word.
struct Arg {
    // The exact 32 bits the callee finds in its stack slot, whatever the parameter's type.
    uint32_t word;
    template <class T>
    Arg(T* p) : word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))) {}
    // Only pointers, ints and floats convert cleanly. A size_t or a double fits this constructor
    // and the float one equally well, so the call does not compile until the type is spelled out.
    Arg(int32_t v) : word(static_cast<uint32_t>(v)) {}
    // A float parameter takes one word in cdecl, with no widening to double; -1.75f travels as
    // 0xBFE00000.
    Arg(float v) : word(std::bit_cast<uint32_t>(v)) {}
};

class ShiftedCaller {
  public:
    explicit ShiftedCaller(int32_t shift) : shift_(shift) {}
    // The cast to an untyped pointer drops the signature, so the compiler cannot check the list
    // against it: the number, order and types of the arguments must match the callee's parameters
    // by hand. A return value would be lost. The longest list here has six words, well inside the
    // trampoline's room for 16.
    template <class Fn>
    void operator()(Fn* fn, std::initializer_list<Arg> args) const {
        std::vector<uint32_t> words;
        for (const Arg& a : args) words.push_back(a.word);
        velkorShiftedCall(reinterpret_cast<const void*>(fn), words.data(), static_cast<int32_t>(words.size()), shift_);
    }

  private:
    int32_t shift_;
};

// Everything a scenario produced, as bit patterns.
using Bits = std::vector<uint32_t>;
// Comparing bit patterns is stricter than comparing floats: 0.0 and -0.0 differ, and a NaN equals
// itself when its bits agree.
void append(Bits& out, const float* p, size_t n) {
    for (size_t i = 0; i < n; ++i) out.push_back(std::bit_cast<uint32_t>(p[i]));
}
void append(Bits& out, const std::vector<float>& v) { append(out, v.data(), v.size()); }

struct Scenario {
    const char* name;
    // Must be repeatable: each run builds its own buffers and takes its inputs from fixed seeds,
    // so the shift is the only thing that differs between two runs.
    std::function<Bits(const ShiftedCaller&)> run;
};

// Runs three transforms in place on one buffer, each starting from what the previous one left, so
// an early difference also spreads into the later records. The half spectrum needs two floats more
// than the signal: order 3 has n = 8 and uses 10 floats.
Bits fftScenario(const ShiftedCaller& call, int32_t order, size_t offset) {
    const size_t n = size_t{1} << order;
    velkor::test::GuardedFloats buf(n + 2, offset);
    buf.fill(uniformFloats(n + 2, 11u + static_cast<uint32_t>(order), -1.0f, 1.0f));
    Bits out;
    call(&tovsRealFft, {buf.data(), order, int32_t{FFT_FORWARD}});
    append(out, buf.data(), n + 2);
    call(&tovsCcsFft, {buf.data(), order, int32_t{FFT_INVERSE}});
    // The inverse yields n real values, so the two extra floats are not recorded at this step.
    append(out, buf.data(), n);
    call(&tovsRealFft, {buf.data(), order, int32_t{FFT_INVERSE | FFT_UNSCALED}});
    append(out, buf.data(), n + 2);
    return out;
}


// Covers four combinations, taps types 0 and 2 with plain and biquad taps, each through init,
// delay line setup and filtering. The delay line is recorded next to the output because the filter
// updates it in place.
Bits iirLowLevel(const ShiftedCaller& call) {
    Bits out;
    const auto x = uniformFloats(301, 5, -1.0f, 1.0f);
    std::vector<float> y(x.size());
    for (int32_t type : {0, 2}) {
        for (bool bq : {false, true}) {
            std::vector<float> taps = bq ? velkor::test::sampleBiquads(3) : velkor::test::kSampleOrder4Taps;
            // The count means sections for biquads and the filter order otherwise.
            const int32_t count = bq ? 3 : 4;
            float* tapsPtr = taps.data();
            IirTapState ts{};
            IirDlyState ds{};
            // Type 2 takes the address of the taps pointer, because the init replaces that pointer
            // with its own copy. Type 0 takes the taps themselves, so tapsPtr still points into
            // the vector and must not be freed.
            void* arg = type == 2 ? static_cast<void*>(&tapsPtr) : static_cast<void*>(taps.data());
            call(bq ? &tovsIirlInitBq : &tovsIirlInit, {type, arg, count, &ts});
            // Sized from the order that the init has just stored in ts, so this cannot move above
            // that call.
            std::vector<float> dly(static_cast<size_t>(ts.order) + 1);
            call(&tovsIirlInitDlyl, {&ts, dly.data(), &ds});
            call(&tovsbIirl, {&ts, &ds, x.data(), y.data(), int32_t{150}});
            // Continues at sample 150 with the same delay line, so the 301 samples form one signal
            // and the second block depends on the state the first one left.
            call(&tovsbIirl, {&ts, &ds, x.data() + 150, y.data() + 150, int32_t{151}});
            append(out, y);
            append(out, dly);
            if (type == 2) velkor::alignedFree(tapsPtr);  // the library's copy, handed to the caller
        }
    }
    return out;
}

// Takes each init with its matching filter through a whole life: init, two blocks, free. The
// signal holds 2 * 257 floats because the tovcs filters take two floats per sample, and the blocks
// add up to 100 + 157 = 257 samples.
Bits iirObject(const ShiftedCaller& call) {
    Bits out;
    const auto x = uniformFloats(2 * 257, 6, -1.0f, 1.0f);
    std::vector<float> y(x.size());
    const std::vector<float> bq = velkor::test::sampleBiquads(2);
    struct Init {
        void (*init)(int32_t, const float*, int32_t, IirState*);
        void (*filter)(IirState*, const float*, float*, int32_t);
        const std::vector<float>* taps;
        int32_t count;
    };
    const Init inits[] = {{&tovsIirInit, &tovsbIir, &velkor::test::kSampleOrder4Taps, 4},
                          {&tovsIirInitBq, &tovsbIir, &bq, 2},
                          {&tovcsIirInit, &tovcsbIir, &velkor::test::kSampleOrder4Taps, 4},
                          {&tovcsIirInitBq, &tovcsbIir, &bq, 2}};
    for (const Init& in : inits) {
        IirState st{};
        call(in.init, {int32_t{0}, in.taps->data(), in.count, &st});
        call(in.filter, {&st, x.data(), y.data(), int32_t{100}});
        // Starts again at the front of x and y, so it writes over the first block's output; that
        // block shows up only through the state it left in st.
        call(in.filter, {&st, x.data(), y.data(), int32_t{157}});
        append(out, y);
        call(&tovIirFree, {&st});
        // Read after the free, so that what tovIirFree leaves in the mark is compared as well.
        out.push_back(static_cast<uint32_t>(st.mark));
    }
    return out;
}

// Filters at three rates: plain, down by 4 and up by 3. For each, the taps and the delay line are
// set through their own calls after the inits, so those calls run on the shifted stack too.
Bits firScenario(const ShiftedCaller& call) {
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
        call(&tovsFirlInit, {taps.data(), int32_t{37}, &ts});
        const std::vector<float> newTaps = uniformFloats(37, 9, -0.5f, 0.5f);
        call(&tovsFirlSetTaps, {newTaps.data(), &ts});
        if (r.multi) {
            // Has to come before the delay line is set up, whose length below follows from the
            // same U.
            velkor::test::setMultiRate(ts, r.U, r.Pu, r.D, r.Pd);
        }
        // The tap count divided by U, rounded up: U = 3 gives (37 + 2) / 3 = 13, and U = 1 gives
        // 37.
        const size_t dlyLen = r.multi ? (37 + r.U - 1) / r.U : 37;
        std::vector<float> dly(dlyLen);
        call(&tovsFirlInitDlyl, {&ts, dly.data(), &ds});
        const std::vector<float> hist = uniformFloats(dlyLen, 10, -1.0f, 1.0f);
        call(&tovsFirlSetDlyl, {&ts, hist.data(), &ds});
        std::vector<float> y(static_cast<size_t>(200 * r.U));
        // The count is 50 for D = 4 and 200 for the other rates. Whatever part of y is not written
        // keeps its zeros, so the whole vector can be compared.
        call(&tovsbFirl, {&ts, &ds, x.data(), y.data(), int32_t{200 / r.D}});
        append(out, y);
        append(out, dly);
    }
    return out;
}

Bits resampleScenario(const ShiftedCaller& call) {
    Bits out;
    const auto x = uniformFloats(123, 12, -1.0f, 1.0f);
    std::vector<float> up(123 * 3);
    // Both are passed by address, so the values the library writes back are compared along with
    // the samples.
    int32_t len = 0, phase = 2;
    call(&tovsUpSample, {x.data(), int32_t{123}, up.data(), &len, int32_t{3}, &phase});
    append(out, up);
    // Recorded now because the down-sampling call reuses len.
    out.push_back(static_cast<uint32_t>(len));
    std::vector<float> down(123);
    phase = 1;
    call(&tovsDownSample, {x.data(), int32_t{123}, down.data(), &len, int32_t{4}, &phase});
    append(out, down);
    out.push_back(static_cast<uint32_t>(len));
    out.push_back(static_cast<uint32_t>(phase));
    return out;
}

// Chains in-place operations, where the order matters: the absolute value comes first so that the
// square root and then the logarithm get no negative input.
Bits vectorScenario(const ShiftedCaller& call) {
    Bits out;
    std::vector<float> v = uniformFloats(203, 13, -4.0f, 4.0f);
    // Starts one float in and stops one short of the end; recording all 203 elements also covers
    // the untouched neighbours.
    call(&tovsbMpy1, {-1.75f, v.data() + 1, int32_t{201}});
    append(out, v);
    call(&tovsbThresh1, {v.data(), int32_t{203}, 0.5f, int32_t{CLIP_BELOW}});
    call(&tovsbThresh1, {v.data(), int32_t{203}, 3.0f, int32_t{CLIP_ABOVE}});
    append(out, v);
    std::vector<float> w = uniformFloats(203, 14, -4.0f, 4.0f);
    call(&tovsbAbs1, {w.data(), int32_t{203}});
    append(out, w);
    call(&tovsbSqrt1, {w.data(), int32_t{203}});
    append(out, w);
    std::vector<float> ln(203);
    call(&tovsbLn2, {w.data(), ln.data(), int32_t{203}});
    append(out, ln);
    const std::vector<float> z = uniformFloats(2 * 101, 15, -3.0f, 3.0f);
    std::vector<float> mag(101), ph(101), back(2 * 101);
    call(&tovcbCartToPolar, {z.data(), mag.data(), ph.data(), int32_t{101}});
    call(&tovcbPolarToCart, {mag.data(), ph.data(), back.data(), int32_t{101}});
    append(out, mag);
    append(out, ph);
    append(out, back);
    return out;
}

const Scenario kScenarios[] = {
    {"fft order 3", [](const ShiftedCaller& c) { return fftScenario(c, 3, 0); }},
    {"fft order 10 aligned", [](const ShiftedCaller& c) { return fftScenario(c, 10, 0); }},
    {"fft order 10 misaligned", [](const ShiftedCaller& c) { return fftScenario(c, 10, 1); }},
    {"fft order 16", [](const ShiftedCaller& c) { return fftScenario(c, 16, 0); }},
    {"low-level iir", iirLowLevel},
    {"iir objects", iirObject},
    {"fir", firScenario},
    {"resampling", resampleScenario},
    {"vector functions", vectorScenario},
};

TEST(StackAlignment, EveryOperationGivesTheSameBitsOnAMisalignedStack) {
    for (velkor::KernelWidth w : {velkor::KernelWidth::Sse2, velkor::KernelWidth::Avx, velkor::KernelWidth::Avx2,
                                  velkor::KernelWidth::Avx512}) {
        if (!velkor::forceKernelWidth(w)) continue;
        for (const Scenario& s : kScenarios) {
            // The reference is taken anew for each width, because the test claims equal bits for
            // different stacks and not for different kernels.
            const Bits aligned = s.run(ShiftedCaller(0));
            for (int32_t shift : {4, 8, 12}) {
                const Bits moved = s.run(ShiftedCaller(shift));
                EXPECT_EQ(moved, aligned) << s.name << ", stack off by " << shift << ", width "
                                          << static_cast<int>(w);
            }
        }
    }
    // The forced width is process-wide state, so it is put back for whatever runs next.
    velkor::forceKernelWidth(velkor::bestKernelWidth());
}

}  // namespace

#else

// ctest shows a skipped test by its name alone, so the name says why.
TEST(StackAlignment, NotRunOn64BitBuildsWhoseCallingConventionKeepsTheStackAligned) {
    GTEST_SKIP() << "the calling convention of 64-bit builds keeps the stack aligned";
}

#endif
