// The loader's notifications run the entry hook.  This file is linked into
// the shared library only: the test programs link the object code directly
// and drive the hook through a fake platform.
#include "core/context.h"
#include "core/entry.h"

#if defined(_WIN32)

// The loader's reason codes are those of EntryReason: process detach 0,
// process attach 1, thread attach 2, thread detach 3.  A failed process
// attach returns FALSE, which makes LoadLibrary fail.  Declared without the
// system header: BOOL is int, HINSTANCE a pointer, DWORD a 32-bit unsigned.
extern "C" VELKOR_FRONT int __stdcall DllMain(void* /*instance*/, unsigned long reason, void* /*reserved*/) {
    if (reason > 3) return 1;
    return velkor::moduleEntry(velkor::nativePlatform(), static_cast<velkor::EntryReason>(reason)) ? 1 : 0;
}

#else

namespace {

__attribute__((constructor)) void velkorProcessAttach() {
    // dlopen cannot be made to fail from here; after a failed attach the
    // library still works, since no operation reads the per-thread block.
    velkor::moduleEntry(velkor::nativePlatform(), velkor::EntryReason::ProcessAttach);
}

__attribute__((destructor)) void velkorProcessDetach() {
    velkor::moduleEntry(velkor::nativePlatform(), velkor::EntryReason::ProcessDetach);
}

}  // namespace

#endif
