// byteFill, byteCopy and byteMove against memset and memmove: random
// counts (negative and zero included), fill values, offsets and overlaps
// inside one arena, whose bytes outside the touched range must keep their
// guard pattern.
#include "core/memory.h"
#include "fuzz_support.h"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    constexpr size_t kArena = 1024;
    std::vector<unsigned char> arena(kArena), want;
    for (size_t i = 0; i < kArena; ++i) arena[i] = static_cast<unsigned char>(i * 131 + 7);
    while (in.remaining_bytes() > 0) {
        const int op = in.ConsumeIntegralInRange<int>(0, 2);
        const int32_t count = in.ConsumeIntegralInRange<int32_t>(-8, 400);
        const size_t dst = in.ConsumeIntegralInRange<size_t>(0, kArena - 400);
        const size_t src = in.ConsumeIntegralInRange<size_t>(0, kArena - 400);
        const int32_t value = in.ConsumeIntegral<int32_t>();
        const bool nullDst = in.ConsumeIntegralInRange<int>(0, 15) == 0;
        want = arena;
        unsigned char* d = nullDst ? nullptr : arena.data() + dst;
        void* ret = nullptr;
        const bool moves = count > 0 && !nullDst;
        switch (op) {
            case 0:
                if (moves) std::memset(want.data() + dst, value & 0xFF, static_cast<size_t>(count));
                ret = byteFill(d, value, count);
                break;
            case 1:
                // A forward copy is defined only when dst does not lie inside
                // the source range after its start.
                if (dst > src && dst < src + static_cast<size_t>(count > 0 ? count : 0)) continue;
                if (moves) std::memmove(want.data() + dst, want.data() + src, static_cast<size_t>(count));
                ret = byteCopy(d, arena.data() + src, count);
                break;
            default:
                if (moves) std::memmove(want.data() + dst, want.data() + src, static_cast<size_t>(count));
                byteMove(d, arena.data() + src, count);
                ret = d;
                break;
        }
        FUZZ_CHECK(ret == d, "operation %d did not return dst", op);
        FUZZ_CHECK(arena == want, "operation %d, count %d, dst %zu, src %zu: bytes differ from memset/memmove", op,
                   count, dst, src);
    }
    return 0;
}
