// Load and unload of the shared library run the entry hook.  This file is
// linked into libvelkor.so only: the test programs link the object code
// directly and drive the hook through a fake platform.
#include "core/entry.h"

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
