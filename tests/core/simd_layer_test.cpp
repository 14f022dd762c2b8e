// The SIMD layer lane by lane: every 128-bit operation of core/simd.h on SSE
// (on NEON, core/simd_neon.h, on 64-bit ARM) against the same name in its
// scalar twin (core/simd_scalar.h), bit for bit,
// on tables of inputs that hold the values where implementations part ways:
// +-0, +-inf, quiet and signalling NaNs with payloads, subnormals, the
// extremes of the range, rounding ties and the edges of the int32 range, plus
// pseudo-random bit patterns.  Every lane of an input table meets every lane
// of the other operand's table.
//
// This program compares the instructions with the twin whichever of the two
// the library's kernels are built on, so a twin build compiles it with the
// instructions too (on a processor that has them).
#if defined(VELKOR_SIMD_SCALAR)
#undef VELKOR_SIMD_SCALAR
#endif

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__) || defined(__aarch64__)
#include "core/simd.h"
#include "core/simd_scalar.h"

namespace {

namespace sse = velkor::simd;
namespace twin = velkor::simd_scalar;

// ---- inputs ------------------------------------------------------------------

uint32_t nextRandom(uint64_t& state) {
    // A linear congruential step in uint64_t, where overflow wraps by definition. The caller owns
    // the state, so each call moves that sequence on by one and a given seed gives the same
    // patterns on every run. The upper half is returned because the low bits of a power-of-two
    // modulus repeat with short periods.
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 32);
}

// The order of the entries matters as well as their values: floatQuad() takes four neighbours at
// once, so the entries around a value decide what shares a vector with it. The listed patterns
// come first, so index 0 gives the lanes +0, -0, 1, -1.
std::vector<uint32_t> floatPatterns() {
    std::vector<uint32_t> v = {
        0x00000000, 0x80000000,              // +-0
        0x3F800000, 0xBF800000,              // +-1
        0x7F800000, 0xFF800000,              // +-inf
        0x7FC00000, 0xFFC00000,              // quiet NaNs (the second is the default NaN)
        0x7FC12345, 0xFFE00001,              // quiet NaNs with payloads
        0x7F800001, 0xFF9ABCDE, 0x7FBFFFFF,  // signalling NaNs
        0x00000001, 0x807FFFFF, 0x00400000,  // subnormals
        0x00800000, 0x80800000,              // smallest normals
        0x7F7FFFFF, 0xFF7FFFFF,              // largest finite
        0x3F000000, 0x40200000, 0xC0200000,  // 0.5, +-2.5 (ties to even)
        0x40600000, 0x3FC00000, 0xBFC00000,  // 3.5, +-1.5
        0x4EFFFFFF, 0x4F000000, 0xCF000000,  // 2147483520, 2^31, -2^31
        0xCF000001, 0x501502F9,              // below -2^31, 1e10
        0x3DCCCCCD, 0x4B800001, 0x33800000,  // 0.1, 2^24 + 2, 2^-24
        0x7E800000, 0x7EFFFFFF, 0x00FFFFFF,  // 2^126, near 2^127, just above min normal
        0x3F3504F3, 0x42F6E979,              // sqrt(1/2), 123.456
    };
    // The seed is fixed, so a reported input comes up again in the next run. The 39 listed
    // patterns and these 64 make a table of 103 entries.
    uint64_t state = 12345;
    for (int i = 0; i < 64; ++i) v.push_back(nextRandom(state));
    return v;
}

// The double counterpart of floatPatterns(), with 34 listed patterns and 48 drawn ones, 82 in all.
// Besides the special values it holds the edges of the conversions to int32 and to float, which
// roundToInt(v2d), narrowLow and narrow have to round or overflow alike in both implementations.
std::vector<uint64_t> doublePatterns() {
    std::vector<uint64_t> v = {
        0x0000000000000000, 0x8000000000000000,  // +-0
        0x3FF0000000000000, 0xBFF0000000000000,  // +-1
        0x7FF0000000000000, 0xFFF0000000000000,  // +-inf
        0x7FF8000000000000, 0xFFF8000000000000,  // quiet NaNs
        0x7FF8000123456789, 0xFFFC000000000001,  // quiet NaNs with payloads
        0x7FF0000000000001, 0xFFF4000000000000, 0x7FF7FFFFFFFFFFFF,  // signalling NaNs
        0x0000000000000001, 0x800FFFFFFFFFFFFF,  // subnormals
        0x0010000000000000, 0x7FEFFFFFFFFFFFFF,  // smallest normal, largest finite
        0x41DFFFFFFFE00000, 0x41DFFFFFFFF00000,  // 2147483647.5 - 2^-22.., 2147483647.5
        0x41E0000000000000, 0xC1E0000000000000,  // 2^31, -2^31
        0xC1E0000000100000, 0xC1E0000000200000,  // -2147483648.5, -2147483649
        0x4004000000000000, 0xC004000000000000,  // +-2.5
        0x47EFFFFFE0000000, 0x47EFFFFFF0000000,  // float max, half an ulp above (rounds to inf)
        0x36A0000000000000, 0x3690000000000000,  // 2^-149 (smallest float subnormal), half of it
        0x3FF0000010000000, 0x3FF0000030000000,  // ties on the float grid
        0x3FB999999999999A, 0x7E37E43C8800759C,  // 0.1, 1e300
        0x01A56E1FC2F8F359,                      // 1e-300
    };
    uint64_t state = 999;
    for (int i = 0; i < 48; ++i) {
        // The high word is drawn in a statement of its own. With both calls in one expression the
        // compiler could evaluate them in either order, and the table would then depend on the
        // compiler.
        const uint64_t hi = nextRandom(state);
        v.push_back((hi << 32) | nextRandom(state));
    }
    return v;
}

// Built on the first call and returned by reference, because the comparison loops read the table
// through floatQuad() for every operand they form.
const std::vector<uint32_t>& floats() {
    static const std::vector<uint32_t> v = floatPatterns();
    return v;
}
const std::vector<uint64_t>& doubles() {
    static const std::vector<uint64_t> v = doublePatterns();
    return v;
}

// Four lanes starting at table entry i (wrapping), as 16 bytes.
struct Quad {
    // Lanes are held as integers so that copying and comparing them is exact: a signalling NaN is
    // not made quiet on the way, +0 and -0 stay different, and a NaN equals itself. Lane 0 is at
    // the lowest address.
    uint32_t b[4];
};
// Each index wraps by itself, so i may lie beyond the table, as in the calls with an added offset.
// With 103 entries, i = 102 gives entries 102, 0, 1 and 2. As i runs over the table, every entry
// passes through every lane.
Quad floatQuad(size_t i) {
    const auto& t = floats();
    return Quad{{t[i % t.size()], t[(i + 1) % t.size()], t[(i + 2) % t.size()], t[(i + 3) % t.size()]}};
}
// Two neighbouring doubles, each split into its low word and then its high word, which is how x86
// lays them out in memory. -2.5, 0xC004000000000000, becomes the words 0x00000000 and 0xC0040000.
Quad doubleQuad(size_t i) {
    const auto& t = doubles();
    const uint64_t d0 = t[i % t.size()], d1 = t[(i + 1) % t.size()];
    return Quad{{static_cast<uint32_t>(d0), static_cast<uint32_t>(d0 >> 32), static_cast<uint32_t>(d1),
                 static_cast<uint32_t>(d1 >> 32)}};
}

// The same 16 bytes as each implementation's vector types.
template <class V>
V as(const Quad& q) {
    // The bytes are copied rather than the pointer cast, which keeps to the aliasing rules and
    // converts nothing. The copy fills all of v, which the size check guarantees, so no lane stays
    // uninitialised.
    V v;
    static_assert(sizeof(V) == 16);
    std::memcpy(&v, q.b, 16);
    return v;
}
// The inverse of as(). It takes whatever vector type an operation returns, so an entry whose
// result type differs from its operand type, such as narrow from v2d, is still compared as 16
// plain bytes.
template <class V>
Quad bytesOf(const V& v) {
    static_assert(sizeof(V) == 16);
    Quad q;
    std::memcpy(q.b, &v, 16);
    return q;
}
// The value goes into word 0 and the others are zero, so that integer results can go through the
// same 16-byte comparison as vectors.
Quad bytesOfInt(int x) { return Quad{{static_cast<uint32_t>(x), 0, 0, 0}}; }
Quad bytesOfFloat(float x) {
    // Zeroed first because only four of the bytes are copied below; stray contents in the other
    // twelve would show up as mismatches in compareAll().
    Quad q{};
    std::memcpy(q.b, &x, 4);
    return q;
}

// Lane 0 comes first. Several tests compare these strings instead of the bytes, so a failed
// expectation prints both values in readable form. Four groups of eight digits, three spaces and
// the terminator take 36 of the 48 characters.
std::string hex(const Quad& q) {
    char s[48];
    std::snprintf(s, sizeof s, "%08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32, q.b[0], q.b[1], q.b[2], q.b[3]);
    return s;
}

// ---- the operations, side by side ------------------------------------------------

enum class Kind { Float, Int, Double };

// One operation in both implementations. The two functions get the same operand array and read its
// first `arity` elements, so a caller must supply at least that many. They are plain function
// pointers, which works because the lambdas in the macros below capture nothing.
struct Op {
    // Serves as the key in the rounding mode test and as the source of the test's name. Names must
    // therefore stay distinct even after every character other than a letter or digit has become
    // an underscore.
    const char* name;
    Kind kind;   // how the inputs are drawn: float lanes, int lanes (from float patterns), double lanes
    int arity;   // 1, 2 or 3 vector operands
    Quad (*sse)(const Quad*);
    Quad (*twin)(const Quad*);
    // add and mul: the compiler may swap the operands of the instruction, so
    // where both lanes are NaN either one (made quiet) is the result.
    bool bothNaNsEither = false;
};

// Lanes agree, except that where both operand lanes are NaN the result may be
// either operand's NaN, made quiet.
bool sameUpToWhichNaN(Kind kind, const Quad* in, const Quad& got, const Quad& want) {
    // Float operations are checked as four 32-bit lanes and any other kind as two 64-bit lanes. An
    // operation on integer lanes must therefore not carry the bothNaNsEither flag. Both operands
    // are read, so the flag also needs an arity of at least two.
    if (kind == Kind::Float) {
        for (int l = 0; l < 4; ++l) {
            const uint32_t a = in[0].b[l], b = in[1].b[l];
            // With the sign bit masked off, a pattern is a NaN exactly when it is greater than
            // that of infinity: 0x7F800001 is one, 0x7F800000 is not.
            const bool nanA = (a & 0x7FFFFFFFu) > 0x7F800000u, nanB = (b & 0x7FFFFFFFu) > 0x7F800000u;
            if (nanA && nanB) {
                // Setting the top fraction bit makes a NaN quiet and keeps its payload and sign.
                // For a = 0x7F800001 and b = 0xFF9ABCDE the lane may hold 0x7FC00001 or 0xFFDABCDE
                // and nothing else. The twin's own choice is not consulted here, since either is
                // right.
                if (got.b[l] != (a | 0x00400000u) && got.b[l] != (b | 0x00400000u)) return false;
            } else if (got.b[l] != want.b[l]) {
                return false;
            }
        }
        return true;
    }
    for (int l = 0; l < 2; ++l) {
        // Puts a double's bits back together from its two words, low word first, undoing the split
        // made in doubleQuad().
        auto word = [](const Quad& q, int i) { return (static_cast<uint64_t>(q.b[2 * i + 1]) << 32) | q.b[2 * i]; };
        const uint64_t a = word(in[0], l), b = word(in[1], l), g = word(got, l);
        // The same tests as for floats at double width: the mask that drops the sign, the pattern
        // of infinity, and the top fraction bit that marks a quiet NaN.
        const uint64_t mag = 0x7FFFFFFFFFFFFFFFu, inf = 0x7FF0000000000000u, quiet = 0x0008000000000000u;
        if ((a & mag) > inf && (b & mag) > inf) {
            if (g != (a | quiet) && g != (b | quiet)) return false;
        } else if (g != word(want, l)) {
            return false;
        }
    }
    return true;
}

// Each entry evaluates NAME(operands) in both implementations; V0.. are the
// operand types in the implementation's namespace `ns`.
#define VK_UNARY(label, kind, T, expr)                                                  \
    Op{label, kind, 1,                                                                  \
       [](const Quad* q) { namespace ns = sse; auto a = as<ns::T>(q[0]); return bytesOf(expr); }, \
       [](const Quad* q) { namespace ns = twin; auto a = as<ns::T>(q[0]); return bytesOf(expr); }}
// `ns` is an alias local to each lambda, so one text of `expr` calls the instructions in the first
// and the twin in the second. An expression with commas between template arguments, such as
// pick<0, 1, 2, 3>(a, b), has to be passed in its own parentheses, or the preprocessor splits it
// into several macro arguments.
#define VK_BINARY(label, kind, T, U, expr)                                                                  \
    Op{label, kind, 2,                                                                                      \
       [](const Quad* q) { namespace ns = sse; auto a = as<ns::T>(q[0]); auto b = as<ns::U>(q[1]); return bytesOf(expr); }, \
       [](const Quad* q) { namespace ns = twin; auto a = as<ns::T>(q[0]); auto b = as<ns::U>(q[1]); return bytesOf(expr); }}
// The operand order is the mask, then a, then b, and compareAll() fills its arrays in that order.
// All three are read as the same type, so the mask is just another bit pattern of the operand
// type.
#define VK_TERNARY(label, kind, T, expr)                                                                    \
    Op{label, kind, 3,                                                                                      \
       [](const Quad* q) { namespace ns = sse; auto m = as<ns::T>(q[0]); auto a = as<ns::T>(q[1]); auto b = as<ns::T>(q[2]); return bytesOf(expr); }, \
       [](const Quad* q) { namespace ns = twin; auto m = as<ns::T>(q[0]); auto a = as<ns::T>(q[1]); auto b = as<ns::T>(q[2]); return bytesOf(expr); }}
// Results that are not vectors: an int (sign masks) or a float (lanes).
#define VK_UNARY_INT(label, kind, T, expr)                                                   \
    Op{label, kind, 1,                                                                       \
       [](const Quad* q) { namespace ns = sse; auto a = as<ns::T>(q[0]); return bytesOfInt(expr); },  \
       [](const Quad* q) { namespace ns = twin; auto a = as<ns::T>(q[0]); return bytesOfInt(expr); }}
// The lane comes back as a plain float, and bytesOfFloat() sets it in word 0 with zeros behind it.
// The kind is fixed, since these entries read lanes of v4f only.
#define VK_UNARY_FLOAT(label, T, expr)                                                              \
    Op{label, Kind::Float, 1,                                                                       \
       [](const Quad* q) { namespace ns = sse; auto a = as<ns::T>(q[0]); return bytesOfFloat(expr); }, \
       [](const Quad* q) { namespace ns = twin; auto a = as<ns::T>(q[0]); return bytesOfFloat(expr); }}

// Takes a copy of the entry and returns it with the flag set, so it can wrap a macro in the table.
// It belongs only around operations whose operands can be exchanged; sub and div have a fixed
// operand order, and their NaN results must match exactly.
Op either(Op op) {
    op.bothNaNsEither = true;
    return op;
}

const std::vector<Op>& layerOps() {
    static const std::vector<Op> ops = {
        // arithmetic, float lanes
        either(VK_BINARY("add", Kind::Float, v4f, v4f, ns::add(a, b))),
        VK_BINARY("sub", Kind::Float, v4f, v4f, ns::sub(a, b)),
        either(VK_BINARY("mul", Kind::Float, v4f, v4f, ns::mul(a, b))),
        VK_BINARY("div", Kind::Float, v4f, v4f, ns::div(a, b)),
        VK_BINARY("mul1", Kind::Float, v4f, v4f, ns::mul1(a, b)),
        VK_BINARY("min", Kind::Float, v4f, v4f, ns::min(a, b)),
        VK_BINARY("max", Kind::Float, v4f, v4f, ns::max(a, b)),
        VK_UNARY("sqrt", Kind::Float, v4f, ns::sqrt(a)),
        VK_UNARY("negate", Kind::Float, v4f, ns::negate(a)),
        VK_UNARY("rcpEstimate", Kind::Float, v4f, ns::rcpEstimate(a)),
        VK_UNARY("rsqrtEstimate", Kind::Float, v4f, ns::rsqrtEstimate(a)),
        // integer lanes
        VK_BINARY("addInt", Kind::Int, v4i, v4i, ns::addInt(a, b)),
        VK_BINARY("subInt", Kind::Int, v4i, v4i, ns::subInt(a, b)),
        VK_BINARY("maxHalves", Kind::Int, v4i, v4i, ns::maxHalves(a, b)),
        // conversions
        VK_UNARY("asInt", Kind::Float, v4f, ns::asInt(a)),
        VK_UNARY("asFloat", Kind::Int, v4i, ns::asFloat(a)),
        VK_UNARY("toFloat", Kind::Int, v4i, ns::toFloat(a)),
        VK_UNARY("intBitsToFloat", Kind::Int, v4f, ns::intBitsToFloat(a)),
        VK_UNARY("roundToInt(v4f)", Kind::Float, v4f, ns::roundToInt(a)),
        // compares and bits
        VK_BINARY("cmpgt", Kind::Float, v4f, v4f, ns::cmpgt(a, b)),
        VK_BINARY("cmpge", Kind::Float, v4f, v4f, ns::cmpge(a, b)),
        VK_BINARY("cmplt", Kind::Float, v4f, v4f, ns::cmplt(a, b)),
        VK_BINARY("cmple", Kind::Float, v4f, v4f, ns::cmple(a, b)),
        VK_BINARY("cmpeq", Kind::Float, v4f, v4f, ns::cmpeq(a, b)),
        VK_UNARY_INT("signMask(v4f)", Kind::Float, v4f, ns::signMask(a)),
        VK_UNARY_INT("signMask(v4i)", Kind::Int, v4i, ns::signMask(a)),
        VK_BINARY("bitAnd(v4f)", Kind::Float, v4f, v4f, ns::bitAnd(a, b)),
        VK_BINARY("bitOr(v4f)", Kind::Float, v4f, v4f, ns::bitOr(a, b)),
        VK_BINARY("bitXor(v4f)", Kind::Float, v4f, v4f, ns::bitXor(a, b)),
        VK_BINARY("bitAndNot(v4f)", Kind::Float, v4f, v4f, ns::bitAndNot(a, b)),
        VK_TERNARY("select(v4f)", Kind::Float, v4f, ns::select(m, a, b)),
        VK_BINARY("bitAnd(v4i)", Kind::Int, v4i, v4i, ns::bitAnd(a, b)),
        VK_BINARY("bitOr(v4i)", Kind::Int, v4i, v4i, ns::bitOr(a, b)),
        VK_BINARY("cmpgtInt", Kind::Int, v4i, v4i, ns::cmpgtInt(a, b)),
        VK_BINARY("cmpeqInt", Kind::Int, v4i, v4i, ns::cmpeqInt(a, b)),
        VK_BINARY("cmpgtHalves", Kind::Int, v4i, v4i, ns::cmpgtHalves(a, b)),
        VK_UNARY("shiftLeft64<0>", Kind::Int, v4i, ns::shiftLeft64<0>(a)),
        VK_UNARY("shiftLeft64<1>", Kind::Int, v4i, ns::shiftLeft64<1>(a)),
        VK_UNARY("shiftLeft64<31>", Kind::Int, v4i, ns::shiftLeft64<31>(a)),
        VK_UNARY("shiftLeft64<32>", Kind::Int, v4i, ns::shiftLeft64<32>(a)),
        VK_UNARY("shiftLeft64<62>", Kind::Int, v4i, ns::shiftLeft64<62>(a)),
        // lane moves
        VK_BINARY("pick<0,1,2,3>", Kind::Float, v4f, v4f, (ns::pick<0, 1, 2, 3>(a, b))),
        VK_BINARY("pick<3,2,1,0>", Kind::Float, v4f, v4f, (ns::pick<3, 2, 1, 0>(a, b))),
        VK_BINARY("pick<1,1,0,3>", Kind::Float, v4f, v4f, (ns::pick<1, 1, 0, 3>(a, b))),
        VK_BINARY("pick<2,0,2,0>", Kind::Float, v4f, v4f, (ns::pick<2, 0, 2, 0>(a, b))),
        VK_UNARY_FLOAT("lane<0>", v4f, ns::lane<0>(a)),
        VK_UNARY_FLOAT("lane<1>", v4f, ns::lane<1>(a)),
        VK_UNARY_FLOAT("lane<2>", v4f, ns::lane<2>(a)),
        VK_UNARY_FLOAT("lane<3>", v4f, ns::lane<3>(a)),
        VK_UNARY("lanesUp<0>", Kind::Float, v4f, ns::lanesUp<0>(a)),
        VK_UNARY("lanesUp<1>", Kind::Float, v4f, ns::lanesUp<1>(a)),
        VK_UNARY("lanesUp<2>", Kind::Float, v4f, ns::lanesUp<2>(a)),
        VK_UNARY("lanesUp<3>", Kind::Float, v4f, ns::lanesUp<3>(a)),
        VK_UNARY("lanesUp<4>", Kind::Float, v4f, ns::lanesUp<4>(a)),
        VK_UNARY("lanesDown<1>", Kind::Float, v4f, ns::lanesDown<1>(a)),
        VK_UNARY("lanesDown<2>", Kind::Float, v4f, ns::lanesDown<2>(a)),
        VK_UNARY("lanesDown<3>", Kind::Float, v4f, ns::lanesDown<3>(a)),
        VK_UNARY("lanesDown<4>", Kind::Float, v4f, ns::lanesDown<4>(a)),
        VK_BINARY("replaceLane0", Kind::Float, v4f, v4f, ns::replaceLane0(a, b)),
        VK_UNARY("reverse", Kind::Float, v4f, ns::reverse(a)),
        VK_UNARY("swapPairs", Kind::Float, v4f, ns::swapPairs(a)),
        VK_UNARY("swapHalves", Kind::Float, v4f, ns::swapHalves(a)),
        VK_BINARY("lowHalves", Kind::Float, v4f, v4f, ns::lowHalves(a, b)),
        VK_BINARY("highHalves", Kind::Float, v4f, v4f, ns::highHalves(a, b)),
        VK_BINARY("interleaveLo", Kind::Float, v4f, v4f, ns::interleaveLo(a, b)),
        VK_BINARY("interleaveHi", Kind::Float, v4f, v4f, ns::interleaveHi(a, b)),
        VK_BINARY("evenLanes", Kind::Float, v4f, v4f, ns::evenLanes(a, b)),
        VK_BINARY("oddLanes", Kind::Float, v4f, v4f, ns::oddLanes(a, b)),
        VK_UNARY("spreadLow2", Kind::Int, v4i, ns::spreadLow2(a)),
        VK_UNARY("highLanes2", Kind::Int, v4i, ns::highLanes2(a)),
        // double lanes
        VK_UNARY("widenLow", Kind::Float, v4f, ns::widenLow(a)),
        VK_UNARY("widenHigh", Kind::Float, v4f, ns::widenHigh(a)),
        VK_UNARY("narrowLow", Kind::Double, v2d, ns::narrowLow(a)),
        VK_BINARY("narrow", Kind::Double, v2d, v2d, ns::narrow(a, b)),
        VK_UNARY("toDoubles<v2d>", Kind::Int, v4i, ns::toDoubles<ns::v2d>(a)),
        VK_UNARY("roundToInt(v2d)", Kind::Double, v2d, ns::roundToInt(a)),
        either(VK_BINARY("add(v2d)", Kind::Double, v2d, v2d, ns::add(a, b))),
        VK_BINARY("sub(v2d)", Kind::Double, v2d, v2d, ns::sub(a, b)),
        either(VK_BINARY("mul(v2d)", Kind::Double, v2d, v2d, ns::mul(a, b))),
        VK_BINARY("div(v2d)", Kind::Double, v2d, v2d, ns::div(a, b)),
        VK_UNARY("sqrt(v2d)", Kind::Double, v2d, ns::sqrt(a)),
        VK_BINARY("min(v2d)", Kind::Double, v2d, v2d, ns::min(a, b)),
        VK_BINARY("max(v2d)", Kind::Double, v2d, v2d, ns::max(a, b)),
        VK_BINARY("cmpgt(v2d)", Kind::Double, v2d, v2d, ns::cmpgt(a, b)),
        VK_BINARY("cmplt(v2d)", Kind::Double, v2d, v2d, ns::cmplt(a, b)),
        VK_BINARY("bitAnd(v2d)", Kind::Double, v2d, v2d, ns::bitAnd(a, b)),
        VK_BINARY("bitOr(v2d)", Kind::Double, v2d, v2d, ns::bitOr(a, b)),
        VK_BINARY("bitXor(v2d)", Kind::Double, v2d, v2d, ns::bitXor(a, b)),
        VK_BINARY("bitAndNot(v2d)", Kind::Double, v2d, v2d, ns::bitAndNot(a, b)),
        VK_TERNARY("select(v2d)", Kind::Double, v2d, ns::select(m, a, b)),
        VK_UNARY("swapLanes", Kind::Double, v2d, ns::swapLanes(a)),
        VK_UNARY("evenLanesTwice", Kind::Double, v2d, ns::evenLanesTwice(a)),
        VK_UNARY("oddLanesTwice", Kind::Double, v2d, ns::oddLanesTwice(a)),
        VK_UNARY("asInt(v2d)", Kind::Double, v2d, ns::asInt(a)),
        VK_UNARY("asDouble", Kind::Double, v4i, ns::asDouble(a)),
        // to and from arrays
        VK_UNARY("fromArray(toArray(v4f))", Kind::Float, v4f, ns::fromArray(ns::toArray(a))),
        VK_UNARY("fromArray(toArray(v4i))", Kind::Int, v4i, ns::fromArray(ns::toArray(a))),
        VK_UNARY("fromArray(toArray(v2d))", Kind::Double, v2d, ns::fromArray(ns::toArray(a))),
    };
    return ops;
}

// Integer lanes are drawn from the float table too, where entries such as 0x80000000 and
// 0x7FFFFFFF-sized neighbours of infinity also stretch signed compares and sums.
Quad inputQuad(Kind kind, size_t i) { return kind == Kind::Double ? doubleQuad(i) : floatQuad(i); }
// Must choose the same table as inputQuad() for every kind, so that a loop up to this size visits
// each starting entry exactly once.
size_t tableSize(Kind kind) { return kind == Kind::Double ? doubles().size() : floats().size(); }

// Every operand position runs through the whole table; with three operands
// the mask runs through it too, and through masks built by compares.
int compareAll(const Op& op) {
    const size_t n = tableSize(op.kind);
    int mismatches = 0;
    auto check = [&](const Quad* q) {
        const Quad want = op.twin(q), got = op.sse(q);
        if (std::memcmp(&want, &got, sizeof want) == 0) return;
        if (op.bothNaNsEither && sameUpToWhichNaN(op.kind, q, got, want)) return;
        if (++mismatches <= 5) {
            std::string in;
            for (int k = 0; k < op.arity; ++k) in += " [" + hex(q[k]) + "]";
            ADD_FAILURE() << op.name << " on" << in << ": instructions " << hex(got) << ", twin " << hex(want);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        if (op.arity == 1) {
            const Quad q[1] = {inputQuad(op.kind, i)};
            check(q);
            continue;
        }
        for (size_t j = 0; j < n; ++j) {
            if (op.arity == 2) {
                const Quad q[2] = {inputQuad(op.kind, i), inputQuad(op.kind, j)};
                check(q);
            } else {
                // Masks: arbitrary bit patterns and all-ones / all-zero lanes.
                const Quad a = inputQuad(op.kind, j), b = inputQuad(op.kind, j + 7);
                const Quad bits = floatQuad(i);
                const Quad lanesMask = bytesOf(sse::cmpgt(as<sse::v4f>(bits), sse::zero()));
                const Quad q1[3] = {bits, a, b}, q2[3] = {lanesMask, a, b};
                check(q1);
                check(q2);
            }
        }
    }
    return mismatches;
}

class LaneByLane : public ::testing::TestWithParam<int> {};

// The parameter is an index into layerOps(), whose table lives until the program ends, so holding
// a reference to the entry is enough.
TEST_P(LaneByLane, MatchesTheTwinBitForBit) {
    const Op& op = layerOps()[static_cast<size_t>(GetParam())];
    EXPECT_EQ(compareAll(op), 0) << op.name;
}

// The end of the range is exclusive and taken from the table, so the set of tests grows and
// shrinks with it.
INSTANTIATE_TEST_SUITE_P(SimdLayer, LaneByLane, ::testing::Range(0, static_cast<int>(layerOps().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string s = layerOps()[static_cast<size_t>(info.param)].name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "pick<0,1,2,3>" becomes "pick_0_1_2_3_". The characters
                             // are changed in a copy, and the cast is there because isalnum is
                             // undefined for negative values.
                             for (char& c : s)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

// The operations that round do so under the caller's rounding mode, in both.
TEST(SimdLayer, RoundingOperationsFollowTheRoundingMode) {
    // Each name has to be spelled exactly as in layerOps(), since the whole string is matched:
    // "add" selects the float version and not "add(v2d)". A name without a counterpart in the
    // table would run nothing.
    const char* names[] = {"add", "sub", "mul", "div", "sqrt", "toFloat", "roundToInt(v4f)", "narrow",
                           "add(v2d)", "div(v2d)", "sqrt(v2d)", "roundToInt(v2d)"};
    // Rounding to nearest is left out because it is the default mode at program start, under which
    // the LaneByLane tests already run these operations.
    const int modes[] = {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
    const int saved = std::fegetround();
    for (int mode : modes) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (const char* name : names)
            for (const Op& op : layerOps())
                if (std::string(op.name) == name) {
                    // A mismatch is recorded without leaving the test, so the loops run on and the
                    // saved mode is put back afterwards.
                    EXPECT_EQ(compareAll(op), 0) << name << " in mode " << mode;
                }
    }
    // The rounding mode belongs to the thread and outlasts this test; without the reset, later
    // tests in the same process would run in the last mode of the list.
    std::fesetround(saved);
}

TEST(SimdLayer, TransposeMatchesTheTwin) {
    for (size_t i = 0; i < floats().size(); ++i) {
        // The four windows do not overlap: they cover entries i to i+3, i+5 to i+8, i+11 to i+14
        // and i+23 to i+26, wrapping at the end. The sixteen cells thus come from sixteen
        // different places in the table, which makes a misplaced lane likely to show.
        Quad q[4] = {floatQuad(i), floatQuad(i + 5), floatQuad(i + 11), floatQuad(i + 23)};
        // Both sets of rows are copies, because transpose() rewrites its arguments in place while
        // q is needed unchanged for the check at the end.
        sse::v4f s0 = as<sse::v4f>(q[0]), s1 = as<sse::v4f>(q[1]), s2 = as<sse::v4f>(q[2]), s3 = as<sse::v4f>(q[3]);
        twin::v4f t0 = as<twin::v4f>(q[0]), t1 = as<twin::v4f>(q[1]), t2 = as<twin::v4f>(q[2]), t3 = as<twin::v4f>(q[3]);
        sse::transpose(s0, s1, s2, s3);
        twin::transpose(t0, t1, t2, t3);
        const Quad got[4] = {bytesOf(s0), bytesOf(s1), bytesOf(s2), bytesOf(s3)};
        const Quad want[4] = {bytesOf(t0), bytesOf(t1), bytesOf(t2), bytesOf(t3)};
        // Two checks per row: the instructions against the twin, then the twin against the
        // definition of a transpose. The second would catch an error that both implementations
        // share.
        for (int r = 0; r < 4; ++r) {
            ASSERT_EQ(hex(got[r]), hex(want[r])) << "row " << r;
            for (int c = 0; c < 4; ++c) ASSERT_EQ(want[r].b[c], q[c].b[r]);  // rows became columns
        }
    }
}

// Constructors: bit patterns go in unchanged (a signalling NaN included).
TEST(SimdLayer, ConstructorsMatchTheTwin) {
    for (size_t i = 0; i < floats().size(); ++i) {
        const Quad q = floatQuad(i);
        float f[4];
        std::memcpy(f, q.b, 16);
        EXPECT_EQ(hex(bytesOf(sse::splat(f[0]))), hex(bytesOf(twin::splat(f[0]))));
        EXPECT_EQ(hex(bytesOf(sse::set(f[0], f[1], f[2], f[3]))), hex(bytesOf(twin::set(f[0], f[1], f[2], f[3]))));
        const int32_t k[4] = {static_cast<int32_t>(q.b[0]), static_cast<int32_t>(q.b[1]),
                              static_cast<int32_t>(q.b[2]), static_cast<int32_t>(q.b[3])};
        EXPECT_EQ(hex(bytesOf(sse::splatInt(k[0]))), hex(bytesOf(twin::splatInt(k[0]))));
        EXPECT_EQ(hex(bytesOf(sse::setInt(k[0], k[1], k[2], k[3]))), hex(bytesOf(twin::setInt(k[0], k[1], k[2], k[3]))));
        const Quad dq = doubleQuad(i);
        double d[2];
        std::memcpy(d, dq.b, 16);
        EXPECT_EQ(hex(bytesOf(sse::splat<sse::v2d>(d[0]))), hex(bytesOf(twin::splat<twin::v2d>(d[0]))));
        EXPECT_EQ(hex(bytesOf(sse::set(d[0], d[1]))), hex(bytesOf(twin::set(d[0], d[1]))));
    }
    EXPECT_EQ(hex(bytesOf(sse::zero())), hex(bytesOf(twin::zero())));
}

// Loads and stores: the bytes they move, and none beside them.  The buffers
// hold signalling NaNs, which must arrive unchanged.
TEST(SimdLayer, MemoryOperationsMoveExactlyTheirBytes) {
    alignas(16) uint32_t source[12];
    // All twelve values differ, so a load from the wrong place is seen. The last one is
    // 0x7F80BBBC, still below the quiet bit, so every element is a signalling NaN.
    for (int i = 0; i < 12; ++i) source[i] = 0x7F800001u + 0x1111u * static_cast<uint32_t>(i);
    const float* src = reinterpret_cast<const float*>(source);
    struct Load {
        const char* name;
        Quad (*sse)(const float*);
        Quad (*twin)(const float*);
        // Set for the forms that require a 16-byte boundary. They are tried only at offsets 0 and
        // 4, the others at all eight.
        bool aligned;
    } loads[] = {
        {"load", [](const float* p) { return bytesOf(sse::load(p)); }, [](const float* p) { return bytesOf(twin::load(p)); }, true},
        {"loadu", [](const float* p) { return bytesOf(sse::loadu(p)); }, [](const float* p) { return bytesOf(twin::loadu(p)); }, false},
        {"load1", [](const float* p) { return bytesOf(sse::load1(p)); }, [](const float* p) { return bytesOf(twin::load1(p)); }, false},
        {"load2", [](const float* p) { return bytesOf(sse::load2(p)); }, [](const float* p) { return bytesOf(twin::load2(p)); }, false},
        {"load1Bits", [](const float* p) { return bytesOf(sse::load1Bits(p)); }, [](const float* p) { return bytesOf(twin::load1Bits(p)); }, false},
        {"loadScalar", [](const float* p) { return bytesOfFloat(sse::loadScalar(p)); }, [](const float* p) { return bytesOfFloat(twin::loadScalar(p)); }, false},
    };
    for (const Load& l : loads)
        for (int at = 0; at < 8; ++at) {
            if (l.aligned && at % 4 != 0) continue;
            const Quad want = l.twin(src + at), got = l.sse(src + at);
            EXPECT_EQ(hex(got), hex(want)) << l.name << " at " << at;
            // Ties the twin to the memory itself, since agreement between the two sides would not
            // reveal an error they share. Only lane 0 is checked because load1, load1Bits and
            // loadScalar read a single float.
            EXPECT_EQ(want.b[0], source[at]) << l.name;
        }

    // The functions take the value as a Quad and convert it inside, so that one signature fits
    // both implementations' vector types and the scalar store, which passes on lane 0 alone.
    struct Store {
        const char* name;
        void (*sse)(float*, const Quad&);
        void (*twin)(float*, const Quad&);
        bool aligned;
        int width;  // floats written
    } stores[] = {
        {"store", [](float* p, const Quad& q) { sse::store(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::store(p, as<twin::v4f>(q)); }, true, 4},
        {"storeu", [](float* p, const Quad& q) { sse::storeu(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::storeu(p, as<twin::v4f>(q)); }, false, 4},
        {"stream", [](float* p, const Quad& q) { sse::stream(p, as<sse::v4f>(q)); sse::storeFence(); }, [](float* p, const Quad& q) { twin::stream(p, as<twin::v4f>(q)); twin::storeFence(); }, true, 4},
        {"store1", [](float* p, const Quad& q) { sse::store1(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::store1(p, as<twin::v4f>(q)); }, false, 1},
        {"store2", [](float* p, const Quad& q) { sse::store2(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::store2(p, as<twin::v4f>(q)); }, false, 2},
        {"store2hi", [](float* p, const Quad& q) { sse::store2hi(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::store2hi(p, as<twin::v4f>(q)); }, false, 2},
        {"store1Bits", [](float* p, const Quad& q) { sse::store1Bits(p, as<sse::v4f>(q)); }, [](float* p, const Quad& q) { twin::store1Bits(p, as<twin::v4f>(q)); }, false, 1},
        {"storeScalar", [](float* p, const Quad& q) { float x; std::memcpy(&x, q.b, 4); sse::storeScalar(p, x); }, [](float* p, const Quad& q) { float x; std::memcpy(&x, q.b, 4); twin::storeScalar(p, x); }, false, 1},
    };
    // Two signalling NaNs, a subnormal and -0: values whose bits would change if a store made NaNs
    // quiet, flushed subnormals to zero or lost the sign of zero. The lanes differ, so a wrong
    // choice of lanes shows as well.
    const Quad value{{0x7FA00001u, 0xFF800002u, 0x00000001u, 0x80000000u}};
    for (const Store& s : stores)
        for (int at = 0; at < 8; ++at) {
            if (s.aligned && at % 4 != 0) continue;
            // Twelve floats leave room beside the widest write: a four-float store at offset 7
            // ends with element 10. Each side gets its own buffer with the same alignment, so both
            // meet the same offset from the 16-byte boundary.
            alignas(16) uint32_t a[12], b[12];
            for (int i = 0; i < 12; ++i) a[i] = b[i] = 0xA5A5A5A5u;
            s.sse(reinterpret_cast<float*>(a) + at, value);
            s.twin(reinterpret_cast<float*>(b) + at, value);
            // Compares the whole buffers, including what surrounds the write. The checks that
            // follow look at b alone, and through this equality they hold for the instructions'
            // buffer too.
            EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << s.name << " at " << at;
            for (int i = 0; i < 12; ++i)
                if (i < at || i >= at + s.width) {
                    EXPECT_EQ(b[i], 0xA5A5A5A5u) << s.name << " wrote float " << i;
                }
            // store2hi writes the upper two lanes, so its expected bytes start at lane 2. Every
            // other form in the list starts at lane 0, and the width then limits how much of the
            // value is compared.
            const uint32_t want2hi[2] = {value.b[2], value.b[3]};
            EXPECT_EQ(0, std::memcmp(b + at, std::string(s.name) == "store2hi" ? want2hi : value.b, 4 * s.width))
                << s.name << " at " << at;
        }
}

// The grouped load (one group of four: the four words at p, as the twin's)
// and the strided widening load (lane i from p[i * stride], backwards too,
// widened exactly: a signalling NaN arrives quiet with its payload; the
// layer's helpers over the twin are checked by the scalar build's run).
TEST(SimdLayer, GroupAndStridedWideningLoadsTakeTheirLanesFromMemory) {
    uint32_t source[40];
    for (int i = 0; i < 40; ++i)
        source[i] = i % 3 == 0 ? 0x7F800001u + 0x10101u * static_cast<uint32_t>(i)
                               : std::bit_cast<uint32_t>(1.0f + 0.375f * static_cast<float>(i));
    float src[40];  // the same words as floats: the scalar forms read them as such
    std::memcpy(src, source, sizeof src);
    for (int at = 0; at < 8; ++at) {
        const Quad want = bytesOf(twin::loadGroups(src + at, 16)), got = bytesOf(sse::loadGroups(src + at, 16));
        EXPECT_EQ(hex(got), hex(want)) << "loadGroups at " << at;
        EXPECT_EQ(0, std::memcmp(want.b, source + at, 16)) << "loadGroups at " << at;
    }
    for (int64_t stride : {1, 2, 3, 7, -1, -4}) {
        for (int at : {0, 1, 3}) {
            const int64_t p = stride < 0 ? 39 - at : at;
            const Quad got = bytesOf(sse::loadWidenedStrided<sse::v2d>(src + p, stride));
            for (int l = 0; l < 2; ++l) {
                const uint32_t word = source[p + l * stride];
                uint64_t lane;
                std::memcpy(&lane, got.b + 2 * l, 8);
                if ((word & 0x7F800000u) != 0x7F800000u)
                    EXPECT_EQ(lane, std::bit_cast<uint64_t>(static_cast<double>(std::bit_cast<float>(word))))
                        << "stride " << stride << " lane " << l;
                else
                    EXPECT_EQ(lane, 0x7FF8000000000000u | (uint64_t{word & 0x007FFFFFu} << 29))
                        << "stride " << stride << " lane " << l;
            }
        }
    }
}

// The double loads and stores, at every double's address (8-byte steps,
// half of them off the 16-byte grid): two doubles each, signalling NaNs
// unchanged, nothing beside them written.
TEST(SimdLayer, DoubleLoadsAndStoresMoveExactlyTheirBytes) {
    alignas(16) uint64_t source[6];
    // The step reaches into the upper word, so both halves of each double change with i: element 1
    // is 0x7FF0000111111112. The sums stay far below the quiet bit, and all six remain signalling
    // NaNs.
    for (int i = 0; i < 6; ++i) source[i] = 0x7FF0000000000001u + 0x111111111u * static_cast<uint64_t>(i);
    const double* src = reinterpret_cast<const double*>(source);
    for (int at = 0; at < 4; ++at) {
        const Quad want = bytesOf(twin::loadu<twin::v2d>(src + at)), got = bytesOf(sse::loadu<sse::v2d>(src + at));
        EXPECT_EQ(hex(got), hex(want)) << "loadu at " << at;
        // Checks both doubles of the twin's result against the memory, which also settles the
        // order of the words within each.
        EXPECT_EQ(0, std::memcmp(want.b, source + at, 16)) << "loadu at " << at;
    }
    // Low word first, these are the doubles 0x7FF4000000000001, a signalling NaN, and
    // 0x8000000000000000, which is -0.
    const Quad value{{0x00000001u, 0x7FF40000u, 0x00000000u, 0x80000000u}};
    for (int at = 0; at < 4; ++at) {
        alignas(16) uint64_t a[6], b[6];
        for (int i = 0; i < 6; ++i) a[i] = b[i] = 0xA5A5A5A5A5A5A5A5u;
        sse::storeu(reinterpret_cast<double*>(a) + at, as<sse::v2d>(value));
        twin::storeu(reinterpret_cast<double*>(b) + at, as<twin::v2d>(value));
        EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << "storeu at " << at;
        EXPECT_EQ(0, std::memcmp(b + at, value.b, 16)) << "storeu at " << at;
        for (int i = 0; i < 6; ++i)
            if (i < at || i >= at + 2) {
                // With two doubles written at `at`, the last offset, 3, ends at element 4, so at
                // least one element of the six lies beyond every write.
                EXPECT_EQ(b[i], 0xA5A5A5A5A5A5A5A5u) << "storeu wrote double " << i;
            }
    }
}

// The twin's aligned forms fault on a misaligned address as the instructions do.
TEST(SimdLayerDeathTest, TwinAlignedAccessTrapsWhenMisaligned) {
    // The array starts on a 16-byte boundary, so buf + 1 is 4 bytes off and buf + 2 is 8 bytes
    // off. The second address would suit a double and still has to be refused.
    alignas(16) float buf[8] = {};
    // The statement runs in a child process, so the trap ends that process and not the test
    // program. The volatile result keeps the compiler from dropping a load whose value is not
    // used.
    EXPECT_DEATH(
        {
            volatile twin::v4f v = twin::load(buf + 1);
            (void)v;
        },
        "");
    EXPECT_DEATH(twin::store(buf + 2, twin::zero()), "");
}

// patchLanes: the marked lanes are rewritten, in lane order, and every other
// lane of every vector comes back bit for bit.
TEST(SimdLayer, PatchLanesRewritesOnlyTheMarkedLanes) {
    // Sixteen masks are all the subsets of four lanes, including none, where the function must not
    // be called and both vectors must stay as they were.
    for (int mask = 0; mask < 16; ++mask) {
        const Quad qa = floatQuad(static_cast<size_t>(mask) + 10), qb = floatQuad(static_cast<size_t>(mask) + 3);
        sse::v4f a = as<sse::v4f>(qa);
        sse::v4i k = as<sse::v4i>(qb);
        std::vector<int32_t> seen;
        sse::patchLanes(mask, [&](float& x, int32_t& i) {
            // The old value is recorded before it is overwritten, so `seen` shows both which lanes
            // were visited and that the function got their original contents.
            seen.push_back(i);
            x = 42.0f;
            i = -7;
        }, a, k);
        const Quad ra = bytesOf(a), rk = bytesOf(k);
        // Collected from lane 0 upwards, so the comparison with `seen` also checks the order of
        // the calls. Mask 5 marks lanes 0 and 2; qb then starts at entry 8, and the expected
        // values are 0x7FC12345 and 0x7F800001.
        std::vector<int32_t> want;
        for (int l = 0; l < 4; ++l) {
            const bool marked = (mask >> l) & 1;
            if (marked) want.push_back(static_cast<int32_t>(qb.b[l]));
            // 0x42280000 is the bit pattern of 42.0f, and 0xFFFFFFF9 in the next check is -7 in
            // two's complement, the two values the function wrote.
            EXPECT_EQ(ra.b[l], marked ? 0x42280000u : qa.b[l]) << "mask " << mask << " lane " << l;
            EXPECT_EQ(rk.b[l], marked ? 0xFFFFFFF9u : qb.b[l]) << "mask " << mask << " lane " << l;
        }
        EXPECT_EQ(seen, want) << "mask " << mask;
    }
}

// The estimates off x86: the fallback keeps the instructions' special values
// (zero, infinity, NaN where the instruction gives them, on the same inputs)
// and, elsewhere, stays within the instructions' error bound.
TEST(SimdLayer, PortableEstimatesKeepTheInstructionsSpecialValuesAndBound) {
    // The estimate works on whole vectors, so the input goes into lane 0 and only that lane of the
    // result is used.
    auto sseRcp = [](uint32_t b) { return bytesOf(sse::rcpEstimate(as<sse::v4f>(Quad{{b, 0, 0, 0}}))).b[0]; };
    auto sseRsqrt = [](uint32_t b) { return bytesOf(sse::rsqrtEstimate(as<sse::v4f>(Quad{{b, 0, 0, 0}}))).b[0]; };
    std::vector<uint32_t> inputs = floats();
    // Walks both signs at an even step of 79225 patterns, about 54,000 inputs, up to negative
    // infinity. The bound also leaves room for the last step: b cannot wrap past 2^32 and start
    // over.
    for (uint32_t b = 0; b < 0xFF800000u; b += 0x00013579u) inputs.push_back(b);
    // Adds the first and last pattern of every positive exponent, where estimates built from
    // tables or pieces tend to join. Exponent 0 gives +0 and the largest subnormal, exponent 255
    // gives infinity and a NaN.
    for (uint32_t e = 0; e < 256; ++e) inputs.push_back(e << 23), inputs.push_back((e << 23) | 0x7FFFFFu);
    // True for a zero of either sign and for any pattern whose exponent bits are all ones, which
    // are the infinities and NaNs.
    auto special = [](uint32_t r) { return (r & 0x7FFFFFFFu) == 0 || (r & 0x7F800000u) == 0x7F800000u; };
    for (uint32_t b : inputs) {
        struct {
            const char* name;
            uint32_t got, want;
            double exact;
        } cases[] = {
            {"rcp", twin::portableRcpEstimate(b), sseRcp(b), 1.0 / static_cast<double>(std::bit_cast<float>(b))},
            {"rsqrt", twin::portableRsqrtEstimate(b), sseRsqrt(b), 1.0 / std::sqrt(static_cast<double>(std::bit_cast<float>(b)))},
        };
        for (const auto& c : cases) {
            // One special result is enough to demand equal bits, so the fallback may neither miss
            // a zero or infinity nor produce one by itself. This also keeps the division below
            // away from such cases: the reciprocal of +0 has an infinite exact value and is
            // settled here.
            if (special(c.want) || special(c.got)) {
                EXPECT_EQ(c.got, c.want) << c.name << " of " << std::hex << b;
                continue;
            }
            // The error is relative to the exact value, which was computed in double so that its
            // own rounding is far too small to matter against the bound.
            const double err = std::fabs(static_cast<double>(std::bit_cast<float>(c.got)) - c.exact) / std::fabs(c.exact);
            // The bound is 1.5/4096, about 0.000366. For the reciprocal of 2.5, exactly 0.4, the
            // estimate may be off by about 0.000146.
            EXPECT_LE(err, 1.5 * 0x1p-12) << c.name << " of " << std::hex << b;
        }
    }
}

// The estimates over a sweep of every sign, exponent and fraction region:
// the four-lane forms give each lane what the twin's one-lane form gives it
// (on x86 the one-lane instruction, on ARM the portable estimate, which the
// NEON forms compute exactly), and every result that is not a special
// value is within the layer's documented bound of the exact value.
TEST(SimdLayer, EstimatesAgreeWithTheTwinAndHoldTheirBoundOverASweep) {
    int checked = 0;
    for (uint64_t b = 0; b <= 0xFFFFFFFFu; b += 16381) {
        const uint32_t x = static_cast<uint32_t>(b);
        const Quad in{{x, x ^ 0x80000000u, x + 1, x + 0x00400000u}};
        const Quad rcp = bytesOf(sse::rcpEstimate(as<sse::v4f>(in)));
        const Quad rsqrt = bytesOf(sse::rsqrtEstimate(as<sse::v4f>(in)));
        ASSERT_EQ(hex(rcp), hex(bytesOf(twin::rcpEstimate(as<twin::v4f>(in))))) << "rcp of " << hex(in);
        ASSERT_EQ(hex(rsqrt), hex(bytesOf(twin::rsqrtEstimate(as<twin::v4f>(in))))) << "rsqrt of " << hex(in);
        for (int l = 0; l < 4; ++l) {
            const double v = static_cast<double>(std::bit_cast<float>(in.b[l]));
            const uint32_t mag = in.b[l] & 0x7FFFFFFFu;
            if (mag < 0x00800000u || mag >= 0x7E800000u) continue;  // zero, subnormal, huge, inf, NaN
            const double r = static_cast<double>(std::bit_cast<float>(rcp.b[l]));
            EXPECT_LE(std::fabs(r - 1.0 / v) * std::fabs(v), 1.5 * 0x1p-12) << "rcp of " << std::hex << in.b[l];
            if (v > 0) {
                const double exact = 1.0 / std::sqrt(v);
                const double q = static_cast<double>(std::bit_cast<float>(rsqrt.b[l]));
                EXPECT_LE(std::fabs(q - exact) / exact, 1.5 * 0x1p-12) << "rsqrt of " << std::hex << in.b[l];
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 500000);
}

}  // namespace

#else  // neither SSE2 nor NEON: nothing to compare the twin with

TEST(SimdLayer, NeedsTheInstructionsToCompareWith) { GTEST_SKIP() << "this processor has neither SSE2 nor NEON"; }

#endif
