/*
 * Gives each attaching thread a zero-filled LibContext, reached through one thread-local slot that
 * process attach allocates and process detach frees.
 */
#include "core/entry.h"

#include "core/context.h"
#include "core/memory.h"

namespace velkor {

uint32_t contextTlsIndex = kInvalidSlot;

namespace {

bool attachThread(const Platform& platform) {
    void* block = platform.zeroedAlloc(sizeof(LibContext));
    if (!block) return false;
    initContext(static_cast<LibContext*>(block));
    platform.slotSet(contextTlsIndex, block);
    return true;
}

void detachThread(const Platform& platform) {
    // The index is still invalid if process attach never ran or got no slot, so there is no block
    // to look up.
    if (contextTlsIndex == kInvalidSlot) return;
    void* block = platform.slotGet(contextTlsIndex);
    // Null for a thread that was never attached, such as any but the loading thread on Linux.
    if (block) platform.zeroedFree(block);
}

}  // namespace

bool moduleEntry(const Platform& platform, EntryReason reason) {
    switch (reason) {
        case EntryReason::ProcessAttach:
            contextTlsIndex = platform.slotAlloc();
            if (contextTlsIndex == kInvalidSlot) return false;
            return attachThread(platform);
        case EntryReason::ThreadAttach:
            return attachThread(platform);
        case EntryReason::ThreadDetach:
            detachThread(platform);
            return true;
        case EntryReason::ProcessDetach:
            if (contextTlsIndex != kInvalidSlot) {
                // Must precede slotFree, since the block is found through the slot; only the
                // calling thread's block is released.
                detachThread(platform);
                platform.slotFree(contextTlsIndex);
            }
            return true;
    }
    return true;
}

}  // namespace velkor
