// The argument checks: every operation called with random argument values
// (null and valid pointers, lengths, orders, factors, phases, flags, type
// codes, records in every state), always within what a caller can pass
// without writing outside its own arrays.  A call either works or ends in a
// documented report: where the checks are a fixed list (vector functions,
// conversions, transforms, resamplers) the first failed check must be the
// one reported, with its exact text and nothing after it; for the filters
// every report must be a bad argument with a context text, an
// out-of-memory report, or a back-trace without one, under the family's
// operation and module names; and on every failure the caller's output is
// left as it was.  AddressSanitizer and UndefinedBehaviorSanitizer watch
// every call.
#include <climits>
#include <initializer_list>

#include "core/memory.h"
#include "fuzz_support.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::Floats;
using fuzz::Recorder;

namespace {

// Sets the bound that the length limits below are chosen against. The widest uses still fit: 256
// elements of two floats in vectorCall, 60 * 8 = 480 resampled floats, and 16 FIR iterations at a
// rate of 4. Raise a limit only after redoing that sum, because an accepted call writes the whole
// count.
constexpr size_t kRoom = 512;  // floats in every valid array

// A length: mostly small valid counts, often the edges, sometimes anything
// (only when the caller may pass anything: `anyAllowed`).
int32_t length(FuzzedDataProvider& in, int32_t maxValid, bool anyAllowed) {
    // Cases 4 to 7 give a valid count, and case 3 joins them when anyAllowed is false, so the
    // result then never exceeds maxValid. Pass true only if some other argument already makes the
    // operation refuse the call; otherwise an arbitrary count would run past the arrays.
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: return 0;
        case 1: return -in.ConsumeIntegralInRange<int32_t>(1, 3);
        case 2: return INT_MIN;
        case 3:
            if (anyAllowed) return in.ConsumeIntegral<int32_t>();
            [[fallthrough]];
        default: return in.ConsumeIntegralInRange<int32_t>(1, maxValid);
    }
}

// True for four draws out of five. An exhausted FuzzedDataProvider returns the lower end of the
// range, so once the input runs out this yields false, which the callers turn into a null pointer.
bool pick(FuzzedDataProvider& in) { return in.ConsumeIntegralInRange<int>(0, 4) != 0; }  // mostly valid

// The predicted outcome of one call, worked out from the arguments alone, without looking at what
// was reported.
struct Expected {
    const char* context;  // null: the call must work
};

// The first failed check of a fixed list, in order.
Expected firstOf(std::initializer_list<std::pair<bool, const char*>> checks) {
    // Entries must stand in the order in which the operation makes its checks, since the first
    // true one wins. A true entry whose text is null ends the search as a success, which fftCall
    // uses to hide the checks behind it.
    for (const auto& c : checks)
        if (c.first) return {c.second};
    return {nullptr};
}

// Holds a call to its prediction: no report at all, or a single bad-argument report whose name,
// context and module all match. The Recorder must have been created before the call and must hold
// nothing from earlier ones.
void expectExactly(const Recorder& rec, const char* name, const char* module, Expected e) {
    if (!e.context) {
        // The conditional keeps the message from indexing an empty report list when the check
        // holds.
        FUZZ_CHECK(rec.empty(), "%s: valid arguments reported \"%s\"", name,
                   rec.empty() ? "" : rec.reports()[0].context.c_str());
        return;
    }
    // The count comes before the look at element 0, so a missing report and a second report both
    // fail here.
    FUZZ_CHECK(rec.reports().size() == 1, "%s: %zu reports, want one (\"%s\")", name, rec.reports().size(), e.context);
    const fuzz::Report& r = rec.reports()[0];
    FUZZ_CHECK(r.status == STATUS_BAD_ARGUMENT && r.name == name && r.context == e.context && r.module == module,
               "%s: reported %d %s \"%s\" %s, want \"%s\"", name, r.status, r.name.c_str(), r.context.c_str(),
               r.module.c_str(), e.context);
}

// A filter report: a documented status under the family's names.
void expectFamilyReports(const Recorder& rec, std::initializer_list<const char*> names,
                         std::initializer_list<const char*> modules) {
    // An empty list passes, so callers test rec.empty() themselves to learn whether the call
    // succeeded. Operation name and module are looked up separately; the pairing of the two is not
    // compared.
    for (const fuzz::Report& r : rec.reports()) {
        bool nameOk = false, moduleOk = false;
        for (const char* n : names) nameOk |= r.name == n;
        for (const char* m : modules) moduleOk |= r.module == m;
        FUZZ_CHECK(nameOk && moduleOk, "report under %s / %s", r.name.c_str(), r.module.c_str());
        if (r.status == STATUS_BACKTRACE)
            FUZZ_CHECK(r.contextNull, "%s: back-trace with a context text", r.name.c_str());
        else
            FUZZ_CHECK((r.status == STATUS_BAD_ARGUMENT || r.status == STATUS_OUT_OF_MEMORY) && !r.context.empty(),
                       "%s: status %d, context \"%s\"", r.name.c_str(), r.status, r.context.c_str());
    }
}

template <class T>
bool sameBytes(const T& a, const T& b) {
    // Compares the whole object representation, padding included, so the records handed in are
    // cleared with memset before their first use rather than left with indeterminate bytes.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

void vectorCall(FuzzedDataProvider& in) {
    // The second argument shifts the array's alignment. Only the first array varies; the other two
    // keep different fixed shifts.
    Floats a(kRoom, in.ConsumeIntegralInRange<size_t>(0, 3)), b(kRoom, 1), c(kRoom, 2);
    // Raw 32-bit patterns, so NaNs, infinities, denormals and negative zeros all turn up in the
    // data.
    for (size_t i = 0; i < kRoom; ++i) a[i] = fuzz::floatOf(in.ConsumeIntegral<uint32_t>());
    const std::vector<float> a0 = a.values(), b0 = b.values(), c0 = c.values();
    const bool pa = pick(in), pb = pick(in), pc = pick(in);
    const int op = in.ConsumeIntegralInRange<int>(0, 6);
    // Any length is safe only when a pointer the operation checks before
    // touching memory is null.
    const bool someNull = !pa || (op >= 4 && !pb) || (op >= 5 && !pc);
    // Half the room leaves two floats for each element (256 * 2 = 512). someNull counts a pointer
    // only if the chosen operation takes it: with op 3 a false pb changes nothing, because B is
    // not passed.
    const int32_t n = length(in, kRoom / 2, someNull);
    float* A = pa ? a.data() : nullptr;
    float* B = pb ? b.data() : nullptr;
    float* C = pc ? c.data() : nullptr;
    const float v = fuzz::floatOf(in.ConsumeIntegral<uint32_t>());
    Recorder rec;
    const char *name = "", *module = "";
    Expected e;
    // Set when the square root is expected to report a negative element. That is found in the data
    // rather than in the arguments, so the input array is then exempt from the unchanged test
    // below.
    bool sqrtWrites = false;
    switch (op) {
        case 0:
            name = "tovsbMpy1", module = "tovarith";
            e = firstOf({{n <= 0, "n<=0"}, {!A, "dst==0"}});
            tovsbMpy1(v, A, n);
            break;
        case 1:
            name = "tovsbAbs1", module = "tovvec";
            e = firstOf({{n <= 0, "len<=0"}, {!A, "vec==0"}});
            tovsbAbs1(A, n);
            break;
        case 2: {
            name = "tovsbSqrt1", module = "tovvec";
            e = firstOf({{n <= 0, "len<=0"}, {!A, "vec==0"}});
            // Elements are examined only once the length and pointer checks pass, which also keeps
            // n within the array. With n = -2 the expected text stays "len<=0", whatever the data
            // holds.
            if (!e.context) {
                bool sign = false;
                // The sign bit decides, not a comparison with zero, so -0.0 and a NaN with its
                // sign bit set count as negative too. The saved copy is read because the call may
                // overwrite the array.
                for (int32_t i = 0; i < n; ++i) sign |= (fuzz::bitsOf(a0[static_cast<size_t>(i)]) >> 31) != 0;
                if (sign) e.context = "Element of input vector is negative", sqrtWrites = true;
            }
            tovsbSqrt1(A, n);
            break;
        }
        case 3:
            name = "tovsbThresh1", module = "tovvec";
            e = firstOf({{n <= 0, "len<=0"}, {!A, "vec==0"}});
            // The last argument is drawn from the full int32 range and has no entry in the list
            // above, so any value of it must go through without a report.
            tovsbThresh1(A, n, v, in.ConsumeIntegral<int32_t>());
            break;
        case 4:
            name = "tovsbLn2", module = "tovlnexp";
            e = firstOf({{n <= 0, "len<=0"}, {!A, "src==0"}, {!B, "dst==0"}});
            tovsbLn2(A, B, n);
            break;
        case 5:
            name = "tovcbCartToPolar", module = "tovcvrts";
            e = firstOf({{n <= 0, "length<=0"}, {!A, "src==0"}, {!B, "mag==0"}, {!C, "phase==0"}});
            tovcbCartToPolar(A, B, C, n);
            break;
        default:
            name = "tovcbPolarToCart", module = "tovcvrts";
            // The pointers change roles here: A holds magnitudes, B phases, and C receives the
            // result. The order of entries follows these roles.
            e = firstOf({{n <= 0, "length<=0"}, {!A, "mag==0"}, {!B, "phase==0"}, {!C, "dst==0"}});
            tovcbPolarToCart(A, B, C, n);
            break;
    }
    expectExactly(rec, name, module, e);
    // NaN never equals itself, so the plain comparison fails on an untouched array that holds one;
    // the bitwise comparison then settles it.
    if (e.context && !sqrtWrites)
        FUZZ_CHECK(a.values() == a0 || fuzz::sameBits(a.data(), a0.data(), kRoom), "%s wrote after a report", name);
    // Arrays the operation was not given are compared as well, which costs nothing and catches a
    // stray write.
    if (e.context) {
        FUZZ_CHECK(fuzz::sameBits(b.data(), b0.data(), kRoom), "%s wrote after a report", name);
        FUZZ_CHECK(fuzz::sameBits(c.data(), c0.data(), kRoom), "%s wrote after a report", name);
    }
}

void fftCall(FuzzedDataProvider& in) {
    int32_t flags = in.ConsumeIntegralInRange<int32_t>(0, 31);
    // One draw in eight also sets bits above the low five. The mask leaves the low five as drawn,
    // so the meaning of the known flags is unchanged.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) flags |= in.ConsumeIntegral<int32_t>() & ~31;
    const bool release = flags & FFT_RELEASE;
    int32_t order;
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        // Negating a value from 1 to INT_MAX cannot overflow, whereas negating INT_MIN would.
        case 0: order = -in.ConsumeIntegralInRange<int32_t>(1, INT_MAX); break;
        case 1: order = in.ConsumeIntegralInRange<int32_t>(32, INT_MAX); break;
        // Orders up to 31 are valid, but their tables take gigabytes from 25
        // on; a release builds nothing, so any order goes with it.
        case 2:
            // Without the release flag this case falls through to the small orders, so an order
            // from 9 to 31 is tried only together with a release.
            if (release) {
                order = in.ConsumeIntegral<int32_t>();
                break;
            }
            [[fallthrough]];
        // Order 8 means 256 points, and its spectrum takes 258 floats, which fits the array.
        default: order = in.ConsumeIntegralInRange<int32_t>(0, 8);
    }
    const bool ccs = in.ConsumeBool(), ps = pick(in);
    Floats s(kRoom, in.ConsumeIntegralInRange<size_t>(0, 3));
    for (size_t i = 0; i < kRoom; ++i) s[i] = fuzz::unitValue(in);
    const std::vector<float> s0 = s.values();
    float* samps = ps ? s.data() : nullptr;
    const char* name = ccs ? "tovsCcsFft" : "tovsRealFft";
    Recorder rec;
    (ccs ? tovsCcsFft : tovsRealFft)(samps, order, flags);
    // Starts as "must work", and a release keeps it so for every order, null samps and any
    // direction bits. Otherwise the tables-only entry sits after the order checks: order 40 with
    // that flag still expects "order>31", while order 3 with null samps expects success.
    Expected e{nullptr};
    if (!release)
        e = firstOf({{order < 0, "order<0"},
                     {order > 31, "order>31"},
                     {(flags & FFT_TABLES_ONLY) != 0, nullptr},
                     {!samps, "samps==0"},
                     {(flags & 1) && (flags & 2), "(flags & 1) && (flags & 2)"},
                     {(flags & 1) == 0 && (flags & 2) == 0, "(flags & 1)==0 && (flags & 2)==0"}});
    expectExactly(rec, name, "tovffts", e);
    // Releasing or building tables must leave the samples alone even when it succeeds, so this
    // covers more than the failing calls.
    if (e.context || release || (flags & FFT_TABLES_ONLY))
        FUZZ_CHECK(fuzz::sameBits(s.data(), s0.data(), kRoom), "%s wrote samps (flags %d)", name, flags);
}

void resampleCall(FuzzedDataProvider& in) {
    const bool up = in.ConsumeBool();
    const bool ps = pick(in), pd = pick(in), pl = pick(in), pp = pick(in);
    int32_t factor = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegral<int32_t>()
                                                               : in.ConsumeIntegralInRange<int32_t>(1, 8);
    int32_t phase = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegral<int32_t>()
                                                              : in.ConsumeIntegralInRange<int32_t>(0, 8);
    // Any of these conditions gets the call refused whatever the length is, which is why it
    // permits an arbitrary srcLen below. The last one also rejects a phase equal to the factor.
    const bool badPhase = factor <= 0 || phase < 0 || phase >= factor;
    // With the ordinary factors of 1 to 8, 60 inputs give at most 480 outputs.
    const int32_t srcLen = length(in, 60, !ps || !pd || !pl || !pp || badPhase);
    Floats src(kRoom, 0), dst(kRoom, 1);
    for (size_t i = 0; i < kRoom; ++i) src[i] = fuzz::floatOf(in.ConsumeIntegral<uint32_t>());
    const std::vector<float> src0 = src.values(), dst0 = dst.values();
    // Valid arguments must fit the arrays: a large factor is the caller's
    // business only when a check refuses the call.
    const bool passes = srcLen > 0 && ps && pd && pl && pp && !badPhase;
    // The 64-bit product avoids overflow. 60 inputs by a factor of 100 make 6000 outputs, which
    // would overrun dst, so the case is dropped. By 100000000 they make 6000000000, beyond
    // INT32_MAX, so the call goes ahead and must be refused.
    if (passes && up && int64_t{srcLen} * factor > static_cast<int64_t>(kRoom) &&
        int64_t{srcLen} * factor <= INT32_MAX)
        return;
    // 12345 is more than an accepted call can produce here, so finding it afterwards shows that
    // the count was not written. ph is a copy, which leaves phase for the comparison.
    int32_t dstLen = 12345, ph = phase;
    const char* name = up ? "tovsUpSample" : "tovsDownSample";
    Recorder rec;
    (up ? tovsUpSample : tovsDownSample)(ps ? src.data() : nullptr, srcLen, pd ? dst.data() : nullptr,
                                         pl ? &dstLen : nullptr, factor, pp ? &ph : nullptr);
    // Several entries share one text, so a match on "Null buffer pointer" or "Invalid factor
    // value" does not tell which of their conditions fired.
    const Expected e = firstOf({{srcLen <= 0, "Invalid src array length"},
                                {!ps, "Null buffer pointer"},
                                {!pd, "Null buffer pointer"},
                                {!pl, "Null dstLen pointer"},
                                {!pp, "Null phase pointer"},
                                {factor <= 0, "Invalid factor value"},
                                {phase < 0, "Invalid phase value"},
                                {phase >= factor, "Invalid factor value"},
                                // Up-sampling also refuses an output count beyond 32 bits.
                                {up && int64_t{srcLen} * factor > INT32_MAX, "Invalid factor value"}});
    expectExactly(rec, name, "tovsampl", e);
    if (e.context) {
        FUZZ_CHECK(dstLen == 12345 && ph == phase, "%s wrote its counts after a report", name);
        FUZZ_CHECK(fuzz::sameBits(dst.data(), dst0.data(), kRoom) && fuzz::sameBits(src.data(), src0.data(), kRoom),
                   "%s wrote after a report", name);
    }
}

// Coefficients with random values (zero and negative leading ones
// included): the filters need not be stable, the blocks are short.
void randomCoefficients(FuzzedDataProvider& in, Floats& c) {
    // About one coefficient in eight is forced to exactly zero, so a zero in a leading position
    // comes up often.
    for (size_t i = 0; i < c.size(); ++i) c[i] = in.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0.0f : fuzz::unitValue(in);
}

void iirLowLevelCall(FuzzedDataProvider& in) {
    Floats coeffs(kRoom, 0), dly(kRoom, 1), x(kRoom, 2), y(kRoom, 3);
    randomCoefficients(in, coeffs);
    for (size_t i = 0; i < kRoom; ++i) x[i] = fuzz::unitValue(in);
    const bool biquad = in.ConsumeBool();
    const int32_t iirType = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? in.ConsumeIntegral<int32_t>()
                                                                      : in.ConsumeIntegralInRange<int32_t>(0, 2);
    const bool pt = pick(in), pts = pick(in);
    const int32_t count = length(in, biquad ? 8 : 16, !pt || !pts);
    float* var = coeffs.data();
    // For the library-copy type the argument is the address of a pointer, which the initialiser
    // can redirect to a buffer of its own. For the other types it is the coefficient array itself.
    void* tapsArg = pt ? (iirType == IIR_TYPE_LIBRARY_COPY ? static_cast<void*>(&var) : coeffs.data()) : nullptr;
    IirTapState ts;
    std::memset(&ts, 0, sizeof ts);
    Recorder rec;
    if (biquad)
        tovsIirlInitBq(iirType, tapsArg, count, pts ? &ts : nullptr);
    else
        tovsIirlInit(iirType, tapsArg, count, pts ? &ts : nullptr);
    const std::initializer_list<const char*> names = {"tovsIirlInit", "tovsIirlInitBq", "tovsIirlInitDlyl",
                                                      "tovsbIirl", "tovsbCopy"};
    const std::initializer_list<const char*> modules = {"toviirl", "vekiirl", "tovarith"};
    expectFamilyReports(rec, names, modules);
    // No report means the set-up succeeded; everything below relies on this flag to decide whether
    // ts may be used and whether var needs freeing.
    const bool setUp = rec.empty();
    // A count of 0 is a valid order for the direct form, but a biquad filter needs at least one
    // section.
    if (setUp) FUZZ_CHECK(pt && pts && count >= (biquad ? 1 : 0), "set-up accepted count %d", count);
    if (!setUp) {
        // A set-up can fail after it has already replaced var. If var still points at coeffs there
        // is nothing to free, and freeing it would release memory owned by the Floats object.
        if (iirType == IIR_TYPE_LIBRARY_COPY && var != coeffs.data()) alignedFree(var);
        std::memset(&ts, 0, sizeof ts);  // a record in an unknown state is not passed on
    }
    // Delay line: the record as left (set up, or cleared), a null delay
    // line, a null delay record.
    IirDlyState ds;
    std::memset(&ds, 0, sizeof ds);
    const bool pd = pick(in), pds = pick(in), ptsD = pick(in);
    // Cleared before each call, so that an empty recorder speaks for that call alone.
    rec.clear();
    tovsIirlInitDlyl(ptsD ? &ts : nullptr, pd ? dly.data() : nullptr, pds ? &ds : nullptr);
    expectFamilyReports(rec, names, modules);
    const bool dlyReady = rec.empty() && setUp;
    if (!rec.empty()) FUZZ_CHECK(sameBytes(ds, IirDlyState{}), "tovsIirlInitDlyl wrote after a report");
    // Order 0 is left out because such a filter keeps no past samples and may go without a delay
    // line.
    if (dlyReady && ts.order > 0) FUZZ_CHECK(pd, "a null delay line accepted for order %d", ts.order);
    // Filtering: everything ready or not, any pointer null.
    const bool px = pick(in), py = pick(in);
    IirDlyState* dsArg = pick(in) ? &ds : nullptr;
    IirTapState* tsArg = pick(in) ? &ts : nullptr;
    // Order 0 needs no delay line, so a cleared delay record passes too.
    const bool accepted = tsArg && dsArg && px && py && setUp && (ts.order == 0 || ds.dlyl);
    // Once everything is in place length() stays within 64; only a call that must be refused gets
    // an arbitrary count.
    const int32_t n = length(in, 64, !accepted);
    if (n > 64 && accepted) return;  // never a length beyond the arrays
    const std::vector<float> y0 = y.values();
    rec.clear();
    tovsbIirl(tsArg, dsArg, px ? x.data() : nullptr, py ? y.data() : nullptr, n);
    expectFamilyReports(rec, names, modules);
    if (!rec.empty()) FUZZ_CHECK(fuzz::sameBits(y.data(), y0.data(), kRoom), "tovsbIirl wrote after a report");
    // Checked in both directions: silence requires valid arguments, and a report requires an
    // invalid one. A count of 0 belongs to the valid side.
    if (rec.empty())
        FUZZ_CHECK(accepted && n >= 0, "tovsbIirl accepted bad arguments (n %d)", n);
    else
        FUZZ_CHECK(!(accepted && n >= 0),
                   "tovsbIirl refused valid arguments: \"%s\"", rec.reports()[0].context.c_str());
    // Freed only after the filter has run, since ts refers to this copy until then. A failed
    // set-up has been dealt with above.
    if (setUp && iirType == IIR_TYPE_LIBRARY_COPY) alignedFree(var);
}

void iirObjectCall(FuzzedDataProvider& in) {
    Floats coeffs(kRoom, 1), x(kRoom, 0), y(kRoom, 2);
    randomCoefficients(in, coeffs);
    for (size_t i = 0; i < kRoom; ++i) x[i] = fuzz::unitValue(in);
    const int kind = in.ConsumeIntegralInRange<int>(0, 3);
    // Bit 0 of kind selects biquad and bit 1 complex data, so 3 means complex biquads.
    const bool biquad = kind & 1, complexData = kind & 2;
    const int32_t iirType = in.ConsumeIntegralInRange<int>(0, 5) == 0 ? in.ConsumeIntegral<int32_t>()
                                                                      : in.ConsumeIntegralInRange<int32_t>(0, 2);
    const bool pt = pick(in), ps = pick(in);
    const int32_t count = length(in, biquad ? 8 : 16, !pt || !ps);
    IirState s;
    std::memset(&s, 0, sizeof s);
    // One record in eight carries the mark without having been initialised. The initialiser must
    // refuse it and leave it byte for byte as it was, which is why a copy is taken next.
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) s.mark = IIR_INIT_MARK;  // looks initialised: must be refused
    const bool fakeMark = s.mark == IIR_INIT_MARK;
    const IirState before = s;
    auto init = complexData ? (biquad ? tovcsIirInitBq : tovcsIirInit) : (biquad ? tovsIirInitBq : tovsIirInit);
    // The low-level operations are listed beside the object ones because a failure inside them may
    // be reported under their own names.
    const std::initializer_list<const char*> names = {"tovsIirInit",  "tovsIirInitBq", "tovcsIirInit",
                                                      "tovcsIirInitBq", "tovsbIir",     "tovcsbIir",
                                                      "tovIirFree",   "tovsIirlInit", "tovsIirlInitBq",
                                                      "tovsIirlInitDlyl", "tovcIirlInitDlyl", "tovsbIirl",
                                                      "tovcsbIirl", "tovsbCopy"};
    const std::initializer_list<const char*> modules = {"toviirh", "vekiirh", "toviirl", "vekiirl", "tovarith"};
    Recorder rec;
    init(iirType, pt ? coeffs.data() : nullptr, count, ps ? &s : nullptr);
    expectFamilyReports(rec, names, modules);
    const bool ready = rec.empty();
    if (ready) FUZZ_CHECK(pt && ps && !fakeMark && s.mark == IIR_INIT_MARK, "initialiser accepted bad arguments");
    if (!ready && fakeMark) FUZZ_CHECK(sameBytes(s, before), "initialiser changed a refused record");
    // A mark left behind would make later calls take a half-built record for a usable one.
    if (!ready && !fakeMark) FUZZ_CHECK(s.mark != IIR_INIT_MARK, "a failed initialisation left the mark");
    const bool px = pick(in), py = pick(in), pst = pick(in);
    const int32_t n = length(in, 64, !(px && py && pst && ready));
    if (n > 64 && px && py && pst && ready) return;
    const std::vector<float> y0 = y.values();
    rec.clear();
    // A record with the fake mark holds no buffers: filtering it would be
    // the caller's error, so it is not passed to the filter.
    IirState* sArg = pst && !fakeMark ? &s : nullptr;
    (complexData ? tovcsbIir : tovsbIir)(sArg, px ? x.data() : nullptr, py ? y.data() : nullptr, n);
    expectFamilyReports(rec, names, modules);
    if (!rec.empty()) FUZZ_CHECK(fuzz::sameBits(y.data(), y0.data(), kRoom), "filter wrote after a report");
    // A count of 0 passes the checks and does nothing.
    if (rec.empty())
        FUZZ_CHECK(sArg && ready && px && py && n >= 0, "filter accepted bad arguments (n %d)", n);
    else
        FUZZ_CHECK(!(sArg && ready && px && py && n >= 0), "filter refused valid arguments: \"%s\"",
                   rec.reports()[0].context.c_str());
    rec.clear();
    if (!fakeMark) {
        // The condition groups as (pick(in) || ready), so an initialised object is always freed
        // and its buffers do not leak. Only a record whose initialisation failed may be swapped
        // for a null pointer.
        tovIirFree(pick(in) || ready ? &s : nullptr);
        expectFamilyReports(rec, names, modules);
        // Freeing must bring the mark back to 0, so that the record no longer passes for an
        // initialised one.
        if (ready) FUZZ_CHECK(rec.empty() && s.mark == 0, "tovIirFree of an initialised object");
    }
}

void firCall(FuzzedDataProvider& in) {
    Floats taps(kRoom, 0), newTaps(kRoom, 1), dly(kRoom, 2), hist(kRoom, 3), x(kRoom, 1), y(kRoom, 2);
    for (size_t i = 0; i < kRoom; ++i) newTaps[i] = fuzz::unitValue(in), hist[i] = fuzz::unitValue(in),
                                       x[i] = fuzz::unitValue(in);
    const std::initializer_list<const char*> names = {"tovsFirlInit", "tovsFirlSetTaps", "tovsFirlInitDlyl",
                                                      "tovsFirlSetDlyl", "tovsbFirl"};
    const std::initializer_list<const char*> modules = {"tovfirl"};
    FirTapState ts;
    FirDlyState ds;
    std::memset(&ts, 0, sizeof ts);
    std::memset(&ds, 0, sizeof ds);
    const bool pt = pick(in), pts = pick(in);
    const int32_t N = length(in, 64, !pt || !pts);
    Recorder rec;
    tovsFirlInit(pt ? taps.data() : nullptr, N, pts ? &ts : nullptr);
    expectFamilyReports(rec, names, modules);
    const bool tapsReady = rec.empty();
    // filterMode is the ready word of both FIR records; a successful tap set-up leaves it at 1.
    if (tapsReady) FUZZ_CHECK(pt && pts && N > 0 && ts.filterMode == 1, "tovsFirlInit accepted bad arguments");
    if (!tapsReady) FUZZ_CHECK(sameBytes(ts, FirTapState{}), "tovsFirlInit wrote after a report");
    if (tapsReady) {
        // The middle choice passes the record's own tap array back as the source, so that source
        // and destination are the same memory.
        const int src = in.ConsumeIntegralInRange<int>(0, 2);  // null, own array, another array
        rec.clear();
        tovsFirlSetTaps(src == 0 ? nullptr : src == 1 ? taps.data() : newTaps.data(), pick(in) ? &ts : nullptr);
        expectFamilyReports(rec, names, modules);
        // The rates are written straight into the record, before the delay line is attached, and
        // each phase stays below its factor. With 16 iterations, factors up to 4 need at most 64
        // inputs and 64 outputs.
        if (in.ConsumeBool()) {
            ts.multiRate = 1;
            ts.upFactor = in.ConsumeIntegralInRange<int32_t>(1, 4);
            ts.upPhase = in.ConsumeIntegralInRange<int32_t>(0, ts.upFactor - 1);
            ts.downFactor = in.ConsumeIntegralInRange<int32_t>(1, 4);
            ts.downPhase = in.ConsumeIntegralInRange<int32_t>(0, ts.downFactor - 1);
        }
    }
    // The delay record; the tap record only if it was set up (a record in
    // an unknown state is the caller's error).
    const bool pd = pick(in), pds = pick(in);
    FirTapState* tsArg = tapsReady && pick(in) ? &ts : nullptr;
    rec.clear();
    tovsFirlInitDlyl(tsArg, pd ? dly.data() : nullptr, pds ? &ds : nullptr);
    expectFamilyReports(rec, names, modules);
    const bool dlyAttached = rec.empty();
    // Attaching a delay line leaves its ready word at 0, so the record is attached but not yet fit
    // for filtering.
    if (dlyAttached) FUZZ_CHECK(tsArg && pd && pds && ds.filterMode == 0, "tovsFirlInitDlyl accepted bad arguments");
    else FUZZ_CHECK(sameBytes(ds, FirDlyState{}), "tovsFirlInitDlyl wrote after a report");
    if (dlyAttached) {
        rec.clear();
        const bool ph = in.ConsumeIntegralInRange<int>(0, 3) != 0;
        // Any of the three pointers may be null here, and the outcome is not asserted. Whether the
        // history was taken shows later in ds.filterMode.
        tovsFirlSetDlyl(pick(in) ? &ts : nullptr, ph ? hist.data() : nullptr, pick(in) ? &ds : nullptr);
        expectFamilyReports(rec, names, modules);
    }
    // Filtering with the records in whatever state they reached; a ready
    // word that is not exactly 1 must be refused.
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) ds.filterMode = in.ConsumeIntegral<int32_t>();
    if (in.ConsumeIntegralInRange<int>(0, 5) == 0) ts.filterMode = in.ConsumeIntegral<int32_t>();
    // Worked out after the ready words may have been overwritten, and from their actual values,
    // since a random word can happen to be 1.
    const bool ready = tapsReady && dlyAttached && ts.filterMode == 1 && ds.filterMode == 1;
    const bool px = pick(in), py = pick(in);
    FirTapState* tsF = tapsReady && pick(in) ? &ts : nullptr;
    FirDlyState* dsF = dlyAttached && pick(in) ? &ds : nullptr;
    const bool all = ready && px && py && tsF && dsF;
    const int32_t iters = length(in, 16, !all);
    if (iters > 16 && all) return;
    const std::vector<float> y0 = y.values();
    rec.clear();
    tovsbFirl(tsF, dsF, px ? x.data() : nullptr, py ? y.data() : nullptr, iters);
    expectFamilyReports(rec, names, modules);
    if (!rec.empty()) FUZZ_CHECK(fuzz::sameBits(y.data(), y0.data(), kRoom), "tovsbFirl wrote after a report");
    // Unlike the IIR filters, this one must report an iteration count of 0, hence the strict
    // comparison.
    if (rec.empty()) FUZZ_CHECK(all && iters > 0, "tovsbFirl accepted bad arguments");
    else FUZZ_CHECK(!(all && iters > 0), "tovsbFirl refused valid arguments: \"%s\"", rec.reports()[0].context.c_str());
}

}  // namespace

// Each input exercises one family: the first draw picks it and the rest of the bytes feed its
// arguments. Every helper follows the same path: build guarded arrays, create a Recorder, call
// with arguments that may be bad, then compare the reports and the untouched arrays. Arrays,
// records and recorder are local to the helper, so a new family needs only its own function and a
// case here, with the upper end of the range raised.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: vectorCall(in); break;
        case 1: fftCall(in); break;
        case 2: resampleCall(in); break;
        case 3: iirLowLevelCall(in); break;
        case 4: iirObjectCall(in); break;
        default: firCall(in); break;
    }
    return 0;
}
