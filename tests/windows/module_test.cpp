// velkor.dll as a Windows host sees it: loaded at run time, operations found
// by name and by ordinal, the loader's four notifications, unloading, and the
// process exit on a failed check.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "velkor/velkor.h"
#include "velkor_exports.h"

namespace {

const char* const kModule = "velkor.dll";

// The operations of the export list in the order of their names' bytes: ordinal k is the
// k-th of them.
std::vector<std::string> sortedOperations() {
#define VELKOR_NAME_STRING(name) #name,
    std::vector<std::string> ops = {VELKOR_EXPORTS(VELKOR_NAME_STRING)};
#undef VELKOR_NAME_STRING
    std::sort(ops.begin(), ops.end());  // std::string compares bytes as unsigned chars
    return ops;
}

using Mpy1 = void(VELKOR_CALL*)(float, float*, int32_t);
using Firl = void(VELKOR_CALL*)(FirTapState*, FirDlyState*, const float*, float*, int32_t);
using FirlInit = void(VELKOR_CALL*)(float*, int32_t, FirTapState*);
using FirlInitDlyl = void(VELKOR_CALL*)(FirTapState*, float*, FirDlyState*);
using FirlSetDlyl = void(VELKOR_CALL*)(FirTapState*, const float*, FirDlyState*);

template <class Fn>
Fn lookUp(HMODULE lib, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// A zero-filled block given the library's start values looks like this:
// status 0, error mode 0 (two 32-bit words), the handler (a pointer: 4 bytes
// in the 32-bit module, 8 in the 64-bit one), the word 32, then zeros - ten
// zero words and, at the next multiple of 8, two zero doubles; the padding
// the 64-bit layout has before the doubles is zero as well, the block being
// zero-filled.  That is 72 bytes in the 32-bit module, 80 in the 64-bit one.
// Only readable memory is looked at.
constexpr size_t kHandlerAt = 8;
constexpr size_t kWord32At = kHandlerAt + sizeof(void*);
constexpr size_t kRealsAt = (kWord32At + 4 + 40 + 7) / 8 * 8;
constexpr size_t kFreshBlockBytes = kRealsAt + 16;
static_assert(kFreshBlockBytes == (sizeof(void*) == 4 ? 72 : 80), "the two layouts of the block's start");

bool looksLikeFreshContext(const void* p) {
    if (!p) return false;
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) == 0 || info.State != MEM_COMMIT) return false;
    if ((info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE)) == 0)
        return false;
    const auto* base = static_cast<const unsigned char*>(info.BaseAddress);
    const auto* c = static_cast<const unsigned char*>(p);
    if (c + kFreshBlockBytes > base + info.RegionSize) return false;
    unsigned char b[kFreshBlockBytes];
    std::memcpy(b, c, sizeof b);
    void* handler = nullptr;
    uint32_t word = 0;
    std::memcpy(&handler, b + kHandlerAt, sizeof handler);
    std::memcpy(&word, b + kWord32At, sizeof word);
    if (handler == nullptr || word != 32) return false;
    for (size_t i = 0; i < kFreshBlockBytes; ++i) {
        const bool known = (i >= kHandlerAt && i < kWord32At + 4);
        if (!known && b[i] != 0) return false;
    }
    return true;
}

// The slots of the calling thread that hold such a block.
std::vector<DWORD> slotsHoldingAContext() {
    std::vector<DWORD> found;
    for (DWORD slot = 0; slot < 1088; ++slot) {
        SetLastError(ERROR_SUCCESS);
        void* v = TlsGetValue(slot);
        if (GetLastError() != ERROR_SUCCESS) continue;
        if (looksLikeFreshContext(v)) found.push_back(slot);
    }
    return found;
}

// Busy blocks of the process heap, where the local heap's blocks live.
int64_t busyHeapBlocks() {
    HANDLE heap = GetProcessHeap();
    int64_t busy = 0;
    if (!HeapLock(heap)) return -1;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++busy;
    HeapUnlock(heap);
    return busy;
}

template <class F>
DWORD runThread(F f) {
    struct Box {
        F f;
        static DWORD WINAPI entry(void* p) {
            static_cast<Box*>(p)->f();
            return 0;
        }
    } box{f};
    HANDLE t = CreateThread(nullptr, 0, &Box::entry, &box, 0, nullptr);
    if (!t) return GetLastError();
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return 0;
}

TEST(WindowsModule, OrdinalKIsTheKthNameInByteOrder) {
    HMODULE lib = LoadLibraryA(kModule);
    ASSERT_NE(lib, nullptr) << "LoadLibrary failed: " << GetLastError();
    const auto ops = sortedOperations();
    ASSERT_EQ(ops.front(), "tovIirFree");  // upper case sorts before lower case
    for (size_t k = 1; k <= ops.size(); ++k) {
        FARPROC byName = GetProcAddress(lib, ops[k - 1].c_str());
        FARPROC byOrdinal = GetProcAddress(lib, MAKEINTRESOURCEA(k));
        EXPECT_NE(byName, nullptr) << ops[k - 1];
        EXPECT_EQ(byName, byOrdinal) << "ordinal " << k << " is not " << ops[k - 1];
    }
    EXPECT_EQ(GetProcAddress(lib, MAKEINTRESOURCEA(28)), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "tovsbCopy"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "_tovsbMpy1"), nullptr);
    EXPECT_EQ(GetProcAddress(lib, "DllMain"), nullptr);
    EXPECT_TRUE(FreeLibrary(lib));
}

TEST(WindowsModule, EveryThreadStartedAfterTheLoadGetsItsOwnBlock) {
    const std::vector<DWORD> before = slotsHoldingAContext();
    HMODULE lib = LoadLibraryA(kModule);
    ASSERT_NE(lib, nullptr);
    // Process attach gave the loading thread a block in a new slot.
    std::vector<DWORD> after = slotsHoldingAContext();
    std::vector<DWORD> fresh;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(fresh));
    if (fresh.size() != 1u) {
        FreeLibrary(lib);  // left loaded, it would make the later load tests meaningless
        FAIL() << "expected one new slot holding the loading thread's block, found " << fresh.size();
    }
    const DWORD slot = fresh[0];
    void* mine = TlsGetValue(slot);

    // Threads started now get their own block (thread attach) and run
    // operations on their own data; all of them are alive at once, so their
    // blocks must all differ.
    constexpr int kThreads = 6;
    Mpy1 mpy1 = lookUp<Mpy1>(lib, "tovsbMpy1");
    ASSERT_NE(mpy1, nullptr);
    struct Worker {
        DWORD slot;
        Mpy1 mpy1;
        int index;
        HANDLE release;
        HANDLE recorded = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        void* block = nullptr;
        bool fresh = false;
        bool ok = false;
        static DWORD WINAPI entry(void* p) {
            auto* w = static_cast<Worker*>(p);
            w->block = TlsGetValue(w->slot);
            w->fresh = looksLikeFreshContext(w->block);
            float v[37];
            for (int i = 0; i < 37; ++i) v[i] = static_cast<float>(i + w->index);
            w->mpy1(0.5f, v, 37);
            w->ok = true;
            for (int i = 0; i < 37; ++i) w->ok = w->ok && v[i] == 0.5f * static_cast<float>(i + w->index);
            SetEvent(w->recorded);
            WaitForSingleObject(w->release, INFINITE);
            return 0;
        }
    };
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<Worker> workers;
    for (int t = 0; t < kThreads; ++t) workers.push_back(Worker{slot, mpy1, t, release});
    std::vector<HANDLE> threads;
    for (Worker& w : workers) threads.push_back(CreateThread(nullptr, 0, &Worker::entry, &w, 0, nullptr));
    // Let each record its block, then let them all end.
    for (Worker& w : workers) WaitForSingleObject(w.recorded, 10000);
    SetEvent(release);
    for (HANDLE h : threads) {
        ASSERT_NE(h, nullptr);
        WaitForSingleObject(h, INFINITE);
        CloseHandle(h);
    }
    CloseHandle(release);
    for (int t = 0; t < kThreads; ++t) {
        CloseHandle(workers[t].recorded);
        EXPECT_TRUE(workers[t].fresh) << "thread " << t << " has no block of its own";
        EXPECT_NE(workers[t].block, mine);
        EXPECT_TRUE(workers[t].ok);
        for (int u = 0; u < t; ++u) EXPECT_NE(workers[t].block, workers[u].block) << "threads " << u << ", " << t;
    }
    EXPECT_TRUE(FreeLibrary(lib));
    // Process detach released the slot: the loading thread's value is gone
    // and the slot can be had again.
    EXPECT_TRUE(slotsHoldingAContext() == before);
}

TEST(WindowsModule, ThreadsRunningBeforeTheLoadHaveNoBlock) {
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    struct Shared {
        HANDLE ready, go;
        std::vector<DWORD> slots;
        static DWORD WINAPI entry(void* p) {
            auto* s = static_cast<Shared*>(p);
            SetEvent(s->ready);
            WaitForSingleObject(s->go, INFINITE);
            s->slots = slotsHoldingAContext();
            return 0;
        }
    } shared{ready, go, {}};
    HANDLE t = CreateThread(nullptr, 0, &Shared::entry, &shared, 0, nullptr);
    ASSERT_NE(t, nullptr);
    WaitForSingleObject(ready, INFINITE);
    HMODULE lib = LoadLibraryA(kModule);
    ASSERT_NE(lib, nullptr);
    SetEvent(go);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    EXPECT_TRUE(shared.slots.empty());
    EXPECT_TRUE(FreeLibrary(lib));
    CloseHandle(ready);
    CloseHandle(go);
}

TEST(WindowsModule, AFailedProcessAttachMakesLoadLibraryFail) {
    // Take every thread-local slot the process has; the module's attach then
    // finds none and loading must fail, leaving nothing loaded.
    std::vector<DWORD> taken;
    for (;;) {
        DWORD s = TlsAlloc();
        if (s == TLS_OUT_OF_INDEXES) break;
        taken.push_back(s);
    }
    ASSERT_GT(taken.size(), 0u);
    HMODULE lib = LoadLibraryA(kModule);
    const bool failed = lib == nullptr;
    const bool stillMapped = GetModuleHandleA(kModule) != nullptr;
    if (lib) FreeLibrary(lib);
    for (DWORD s : taken) TlsFree(s);
    EXPECT_TRUE(failed) << "LoadLibrary succeeded without a thread-local slot";
    EXPECT_FALSE(stillMapped);
    // With the slots back, the module loads again.
    lib = LoadLibraryA(kModule);
    EXPECT_NE(lib, nullptr);
    if (lib) EXPECT_TRUE(FreeLibrary(lib));
}

// One load: a thread runs a streaming FIR through the module, the module is
// unloaded.  Returns false when anything failed.
bool loadRunUnload() {
    HMODULE lib = LoadLibraryA(kModule);
    if (!lib) return false;
    auto init = lookUp<FirlInit>(lib, "tovsFirlInit");
    auto initDlyl = lookUp<FirlInitDlyl>(lib, "tovsFirlInitDlyl");
    auto setDlyl = lookUp<FirlSetDlyl>(lib, "tovsFirlSetDlyl");
    auto firl = lookUp<Firl>(lib, "tovsbFirl");
    bool ok = init && initDlyl && setDlyl && firl;
    if (ok) {
        runThread([&] {
            float taps[3] = {1.0f, 2.0f, 4.0f};
            float dly[3];
            FirTapState ts{};
            FirDlyState ds{};
            init(taps, 3, &ts);
            initDlyl(&ts, dly, &ds);
            setDlyl(&ts, nullptr, &ds);
            const float x[4] = {1.0f, 0.0f, 0.0f, 0.0f};
            float y[4] = {};
            firl(&ts, &ds, x, y, 4);
            ok = y[0] == 1.0f && y[1] == 2.0f && y[2] == 4.0f && y[3] == 0.0f;
        });
    }
    return FreeLibrary(lib) && ok;
}

TEST(WindowsModule, TwoThousandLoadsLeaveNoSlotAndNoBlockBehind) {
    // More loads than the process has thread-local slots: a slot left behind
    // by each would make a load fail long before the end, and a block left
    // behind by each thread would grow the heap by thousands of blocks.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(loadRunUnload()) << "warm-up load " << i;
    const int64_t heapBefore = busyHeapBlocks();
    int failures = 0;
    for (int i = 0; i < 2000; ++i)
        if (!loadRunUnload()) ++failures;
    const int64_t heapAfter = busyHeapBlocks();
    EXPECT_EQ(failures, 0);
    ASSERT_GE(heapBefore, 0);
    EXPECT_LT(heapAfter - heapBefore, 100) << "busy heap blocks " << heapBefore << " -> " << heapAfter;
    // And a slot can still be had.
    DWORD s = TlsAlloc();
    EXPECT_NE(s, TLS_OUT_OF_INDEXES);
    if (s != TLS_OUT_OF_INDEXES) TlsFree(s);
}

// Runs the host program in `mode` and returns its exit code, with what it
// wrote to stdout and stderr.
struct HostRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::string output;
};

HostRun runHost(const char* mode) {
    HostRun r;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) return r;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    std::string cmd = "\"" + dir + "velkor_win_host.exe\" " + mode;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi);
    CloseHandle(writeEnd);
    if (started) {
        char buf[256];
        DWORD got = 0;
        while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) r.output.append(buf, got);
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &r.exitCode);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(readEnd);
    return r;
}

TEST(WindowsModule, AFailedCheckEndsTheHostWithExitCodeOneAndWritesNothing) {
    const HostRun ok = runHost("ok");
    ASSERT_EQ(ok.exitCode, 0u) << "the host itself does not work: " << ok.output;
    for (const char* mode : {"null", "order", "factor"}) {
        const HostRun r = runHost(mode);
        EXPECT_EQ(r.exitCode, 1u) << mode;
        EXPECT_EQ(r.output, "") << mode;
    }
}

}  // namespace
