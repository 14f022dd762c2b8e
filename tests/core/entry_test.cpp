/*
 * Drives the module's attach and detach hook through a replaceable table of platform services.
 * FakePlatform supplies that table, keeps account of live slots and blocks, can refuse either kind
 * of request, and lets a test switch threads by changing a number. The fixture clears this account
 * and sets the global contextTlsIndex to invalid before each test, then restores the index, so
 * tests start as if the module had never been attached. The last test uses the real platform
 * services instead of the fake.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "core/context.h"
#include "core/entry.h"

namespace velkor {
namespace {

// A platform whose slot and zeroed-block services can be told to fail, and
// that keeps account of what is live.  "Threads" are switched by hand.
struct FakePlatform {
    // The state is static because Platform takes plain function pointers, which cannot carry an
    // object. It therefore outlives a test and has to be reset.
    static inline bool failSlot = false;
    static inline bool failBlock = false;
    static inline int currentThread = 0;
    static inline std::set<uint32_t> liveSlots;
    // Keyed by slot and thread number, so one slot holds a separate value for each simulated
    // thread.
    static inline std::map<std::pair<uint32_t, int>, void*> values;
    static inline std::set<void*> liveBlocks;
    static inline int frees = 0;

    static void reset() {
        failSlot = failBlock = false;
        currentThread = 0;
        liveSlots.clear();
        values.clear();
        // Frees what a test left attached, without counting it in frees.
        for (void* b : liveBlocks) std::free(b);
        liveBlocks.clear();
        frees = 0;
    }
    static uint32_t slotAlloc() {
        if (failSlot) return kInvalidSlot;
        // Counts up from 7 to the first number not in use: 7 at first, then 8 while 7 is still
        // live.
        uint32_t s = 7;
        while (liveSlots.count(s)) ++s;
        liveSlots.insert(s);
        return s;
    }
    static bool slotSet(uint32_t slot, void* v) {
        values[{slot, currentThread}] = v;
        return true;
    }
    static void* slotGet(uint32_t slot) {
        // A thread that never set the slot reads null, which is how the hook can tell that it has
        // no block.
        auto it = values.find({slot, currentThread});
        return it == values.end() ? nullptr : it->second;
    }
    static void slotFree(uint32_t slot) { liveSlots.erase(slot); }
    static void* zeroedAlloc(size_t n) {
        if (failBlock) return nullptr;
        void* b = std::calloc(1, n);
        liveBlocks.insert(b);
        return b;
    }
    static void zeroedFree(void* b) {
        // Counts before looking at the pointer, so even a free of null would show up in the tests
        // that expect no frees.
        ++frees;
        liveBlocks.erase(b);
        std::free(b);
    }
    static Platform platform() {
        return Platform{&slotAlloc, &slotSet, &slotGet, &slotFree, &zeroedAlloc, &zeroedFree};
    }
};

class EntryHook : public ::testing::Test {
  protected:
    void SetUp() override {
        FakePlatform::reset();
        // The index belongs to the running library, so it is saved here and put back in TearDown.
        saved_ = contextTlsIndex;
        contextTlsIndex = kInvalidSlot;
    }
    void TearDown() override {
        FakePlatform::reset();
        contextTlsIndex = saved_;
    }
    Platform p_ = FakePlatform::platform();
    uint32_t saved_ = kInvalidSlot;
};

TEST_F(EntryHook, ProcessAttachTakesASlotAndGivesTheLoaderAnInitialisedBlock) {
    ASSERT_TRUE(moduleEntry(p_, EntryReason::ProcessAttach));
    ASSERT_NE(contextTlsIndex, kInvalidSlot);
    auto* block = static_cast<LibContext*>(FakePlatform::slotGet(contextTlsIndex));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->errorHandler, &defaultErrorHandler);
    EXPECT_EQ(block->reservedWord, 32);
    EXPECT_EQ(block->status, 0);
    EXPECT_EQ(block->bitReversalTables[0], nullptr);
    // The process-wide record is a different one and is left alone.
    EXPECT_NE(block, getContext());
}

// Thread 0 attaches with the process and thread 1 on its own; the same slot must then give
// different blocks. Thread 1 is made current again before the detach, because the hook releases
// the block of whichever thread is calling.
TEST_F(EntryHook, ThreadsGetTheirOwnBlocksAndReleaseThem) {
    ASSERT_TRUE(moduleEntry(p_, EntryReason::ProcessAttach));
    FakePlatform::currentThread = 1;
    ASSERT_TRUE(moduleEntry(p_, EntryReason::ThreadAttach));
    void* mine = FakePlatform::slotGet(contextTlsIndex);
    ASSERT_NE(mine, nullptr);
    FakePlatform::currentThread = 0;
    EXPECT_NE(FakePlatform::slotGet(contextTlsIndex), mine);
    FakePlatform::currentThread = 1;
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ThreadDetach));
    EXPECT_EQ(FakePlatform::liveBlocks.count(mine), 0u);
    // A thread that started before the load has no block: detach frees nothing.
    FakePlatform::currentThread = 2;
    // Thread 1 has already caused a free, so the count is compared with a snapshot rather than
    // with zero.
    int frees = FakePlatform::frees;
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ThreadDetach));
    EXPECT_EQ(FakePlatform::frees, frees);
}

TEST_F(EntryHook, ProcessDetachReleasesTheCallersBlockAndTheSlot) {
    ASSERT_TRUE(moduleEntry(p_, EntryReason::ProcessAttach));
    // Copied first, since the detach may change the global index.
    uint32_t slot = contextTlsIndex;
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ProcessDetach));
    EXPECT_TRUE(FakePlatform::liveBlocks.empty());
    EXPECT_EQ(FakePlatform::liveSlots.count(slot), 0u);
}

// The two requests are refused separately. Without a slot the index must stay invalid; without a
// block no memory may remain live. The thread attach is then tried with memory available and, on
// another thread, without it.
TEST_F(EntryHook, AttachFailsWhenTheSlotOrTheBlockCannotBeHad) {
    FakePlatform::failSlot = true;
    EXPECT_FALSE(moduleEntry(p_, EntryReason::ProcessAttach));
    EXPECT_EQ(contextTlsIndex, kInvalidSlot);
    FakePlatform::failSlot = false;
    FakePlatform::failBlock = true;
    EXPECT_FALSE(moduleEntry(p_, EntryReason::ProcessAttach));
    EXPECT_TRUE(FakePlatform::liveBlocks.empty());
    FakePlatform::failBlock = false;
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ThreadAttach));
    FakePlatform::failBlock = true;
    FakePlatform::currentThread = 1;
    EXPECT_FALSE(moduleEntry(p_, EntryReason::ThreadAttach));
}

// The fixture leaves the index invalid, so both detach reasons must succeed without freeing.
TEST_F(EntryHook, DetachWithoutASlotDoesNothing) {
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ThreadDetach));
    EXPECT_TRUE(moduleEntry(p_, EntryReason::ProcessDetach));
    EXPECT_EQ(FakePlatform::frees, 0);
}

TEST(NativePlatform, SlotHoldsAPerThreadValue) {
    const Platform& p = nativePlatform();
    uint32_t slot = p.slotAlloc();
    ASSERT_NE(slot, kInvalidSlot);
    int here = 1;
    EXPECT_TRUE(p.slotSet(slot, &here));
    EXPECT_EQ(p.slotGet(slot), &here);
    // The slot holds the address of a local variable, so it is released before that variable goes
    // out of scope.
    p.slotFree(slot);
    void* z = p.zeroedAlloc(64);
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(z)[i], 0);
    p.zeroedFree(z);
}

}  // namespace
}  // namespace velkor
