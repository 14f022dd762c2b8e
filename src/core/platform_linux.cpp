// The Linux side of the module entry hook.
//
// The loader's notifications map as follows: process attach and detach come
// from a constructor / destructor pair of the shared object; thread detach
// comes from the slot's destructor, which pthreads run at the end of every
// thread that holds a value in the slot.  There is no notification for the
// start of a thread, so thread attach is never delivered here (and thread
// detach only reaches threads that have a block, i.e. the loading thread).
#include <pthread.h>
#include <sched.h>

#include <cstdlib>

#include "core/entry.h"

namespace velkor {

namespace {

constexpr unsigned kMaxSlots = 64;
pthread_key_t g_keys[kMaxSlots];
bool g_keyUsed[kMaxSlots];

void onThreadEnd(void* value);

uint32_t slotAlloc() {
    for (uint32_t i = 0; i < kMaxSlots; ++i) {
        if (g_keyUsed[i]) continue;
        if (pthread_key_create(&g_keys[i], &onThreadEnd) != 0) return kInvalidSlot;
        g_keyUsed[i] = true;
        return i;
    }
    return kInvalidSlot;
}

bool slotSet(uint32_t slot, void* value) {
    if (slot >= kMaxSlots || !g_keyUsed[slot]) return false;
    return pthread_setspecific(g_keys[slot], value) == 0;
}

void* slotGet(uint32_t slot) {
    if (slot >= kMaxSlots || !g_keyUsed[slot]) return nullptr;
    return pthread_getspecific(g_keys[slot]);
}

void slotFree(uint32_t slot) {
    if (slot >= kMaxSlots || !g_keyUsed[slot]) return;
    pthread_key_delete(g_keys[slot]);
    g_keyUsed[slot] = false;
}

void* zeroedAlloc(size_t bytes) { return std::calloc(1, bytes); }
void zeroedFree(void* block) { std::free(block); }

const Platform kLinux = {&slotAlloc, &slotSet, &slotGet, &slotFree, &zeroedAlloc, &zeroedFree};

void onThreadEnd(void* value) {
    // pthreads clear the slot before calling us; put the value back so the
    // hook finds it, and clear it again afterwards so that the released block
    // is not handed to another destructor round.
    if (contextTlsIndex == kInvalidSlot) return;
    pthread_setspecific(g_keys[contextTlsIndex], value);
    moduleEntry(kLinux, EntryReason::ThreadDetach);
    pthread_setspecific(g_keys[contextTlsIndex], nullptr);
}

}  // namespace

const Platform& nativePlatform() { return kLinux; }

// pthread_t is an address or a small number on the platforms built for; it
// is never 0 for a live thread.
uintptr_t currentThreadToken() { return static_cast<uintptr_t>(pthread_self()); }
void yieldThread() { sched_yield(); }

}  // namespace velkor

