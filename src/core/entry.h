// The module entry hook and the small platform layer it is written against.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkor {

enum class EntryReason { ProcessDetach = 0, ProcessAttach = 1, ThreadAttach = 2, ThreadDetach = 3 };

constexpr uint32_t kInvalidSlot = 0xFFFFFFFFu;

// What the hook asks of the operating system: a thread-local slot and a
// zero-filled block.  The Linux layer supplies pthread keys and calloc; tests
// supply fakes that can fail.
struct Platform {
    uint32_t (*slotAlloc)();                  // kInvalidSlot when none is left
    bool (*slotSet)(uint32_t slot, void* value);
    void* (*slotGet)(uint32_t slot);
    void (*slotFree)(uint32_t slot);
    void* (*zeroedAlloc)(size_t bytes);       // null on failure
    void (*zeroedFree)(void* block);
};

// The per-module slot index, invalid until process attach.
extern uint32_t contextTlsIndex;

// Runs the hook's steps for one loader notification; false means failure
// (only attach notifications can fail).
bool moduleEntry(const Platform& platform, EntryReason reason);

// The platform layer the library itself runs on.
const Platform& nativePlatform();

// Two thread services of the same layer, for the FFT cache's own
// synchronisation: a nonzero word that tells the calling thread from every
// other live thread, and giving up the rest of the time slice to another.
uintptr_t currentThreadToken();
void yieldThread();

}  // namespace velkor
