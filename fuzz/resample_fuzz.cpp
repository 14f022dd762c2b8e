// The resamplers: random lengths, factors, phases and bit patterns (NaNs and
// negative zeros included), in place or into a separate array at random
// misalignments, block after block.  Checked against the definitions:
// dst[k * factor + phase] = src[k] and +0.0 elsewhere (up); the kept samples
// src[phase], src[phase + factor], ... and the phase for the next block
// (down), so that a stream cut into blocks keeps exactly the samples the
// whole stream would.
#include "fuzz_support.h"
#include "velkor/velkor.h"

using namespace velkor;
using fuzz::Floats;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool up = in.ConsumeBool();
    const int32_t factor = in.ConsumeIntegralInRange<int32_t>(1, 9);
    int32_t phase = in.ConsumeIntegralInRange<int32_t>(0, factor - 1);
    const int32_t startPhase = phase;
    const bool inPlace = in.ConsumeBool();
    const size_t misIn = in.ConsumeIntegralInRange<size_t>(0, 3), misOut = in.ConsumeIntegralInRange<size_t>(0, 3);
    std::vector<std::vector<float>> blocks(in.ConsumeIntegralInRange<size_t>(1, 4));
    std::vector<float> stream;
    for (auto& b : blocks) {
        b.resize(in.ConsumeIntegralInRange<size_t>(1, 200));
        for (float& v : b) v = fuzz::floatOf(in.ConsumeIntegral<uint32_t>());
        stream.insert(stream.end(), b.begin(), b.end());
    }

    fuzz::Recorder rec;
    std::vector<uint32_t> kept;  // what the blocks produced (down)
    for (const auto& b : blocks) {
        const int32_t len = static_cast<int32_t>(b.size());
        const size_t outCount =
            up ? b.size() * static_cast<size_t>(factor)
               : (phase < len ? static_cast<size_t>((len - 1 - phase) / factor + 1) : 0);
        Floats src(inPlace ? std::max(b.size(), outCount) : b.size(), misIn);
        std::memcpy(src.data(), b.data(), b.size() * 4);
        Floats dst(outCount, misOut);
        float* out = inPlace ? src.data() : dst.data();
        int32_t dstLen = -1;
        const int32_t before = phase;
        (up ? tovsUpSample : tovsDownSample)(src.data(), len, out, &dstLen, factor, &phase);
        FUZZ_CHECK(rec.empty(), "valid arguments reported");
        FUZZ_CHECK(dstLen == static_cast<int32_t>(outCount), "dstLen %d, want %zu", dstLen, outCount);
        if (up) {
            FUZZ_CHECK(phase == before, "up-sampling changed the phase");
            for (size_t i = 0; i < outCount; ++i) {
                const bool sample = static_cast<int32_t>(i % static_cast<size_t>(factor)) == phase;
                const uint32_t want = sample ? fuzz::bitsOf(b[i / static_cast<size_t>(factor)]) : 0u;
                FUZZ_CHECK(fuzz::bitsOf(out[i]) == want, "up by %d phase %d: element %zu", factor, phase, i);
            }
        } else {
            for (size_t i = 0; i < outCount; ++i) kept.push_back(fuzz::bitsOf(out[i]));
            const int64_t next = before + static_cast<int64_t>(outCount) * factor - len;
            FUZZ_CHECK(factor == 1 ? phase == before : phase == next, "next phase %d, want %lld", phase,
                       static_cast<long long>(next));
            FUZZ_CHECK(phase >= 0 && phase < factor, "next phase %d out of range", phase);
        }
        if (!inPlace) FUZZ_CHECK(fuzz::sameBits(src.data(), b.data(), b.size()), "input changed");
    }
    if (!up) {
        std::vector<uint32_t> want;
        for (size_t i = static_cast<size_t>(startPhase); i < stream.size(); i += static_cast<size_t>(factor))
            want.push_back(fuzz::bitsOf(stream[i]));
        FUZZ_CHECK(kept == want, "blocks kept %zu samples, the whole stream keeps %zu", kept.size(), want.size());
    }
    return 0;
}
