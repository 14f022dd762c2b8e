// The Windows side of the module entry hook: the loader delivers all four
// notifications to DllMain (module_hooks.cpp), and the hook's services are
// the system's thread-local slots and its local heap.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "core/entry.h"

namespace velkor {

namespace {

// TlsAlloc's TLS_OUT_OF_INDEXES is all bits set, the hook's invalid slot.
static_assert(TLS_OUT_OF_INDEXES == kInvalidSlot, "one value for no slot");

uint32_t slotAlloc() { return TlsAlloc(); }
bool slotSet(uint32_t slot, void* value) { return TlsSetValue(slot, value) != 0; }
void* slotGet(uint32_t slot) { return TlsGetValue(slot); }
void slotFree(uint32_t slot) { TlsFree(slot); }
void* zeroedAlloc(size_t bytes) { return LocalAlloc(LMEM_ZEROINIT, bytes); }
void zeroedFree(void* block) { LocalFree(block); }

const Platform kWindows = {&slotAlloc, &slotSet, &slotGet, &slotFree, &zeroedAlloc, &zeroedFree};

}  // namespace

const Platform& nativePlatform() { return kWindows; }

// Thread identifiers are never 0 and unique among the live threads.
uintptr_t currentThreadToken() { return GetCurrentThreadId(); }
void yieldThread() { SwitchToThread(); }

}  // namespace velkor
