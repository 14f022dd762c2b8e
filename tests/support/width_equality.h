// A fixture for tests that compare the kernel widths bit for bit: each test
// runs an operation once with the sse2 target forced and once with each
// wider width the machine has (avx, avx2, avx512: a kernel without a build
// of that width runs its widest narrower one), and the width in force
// before comes back afterwards.  Skipped on machines without 256-bit
// registers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/dispatch.h"

namespace velkor::test {

// Lengths that meet every group boundary of both widths: each one up to 70,
// then some where the tail holds every remainder after whole turns, and the
// caller's extra ones.
inline std::vector<int32_t> lengthsAcrossGroups(std::initializer_list<int32_t> extra = {}) {
    std::vector<int32_t> n;
    for (int32_t i = 1; i <= 70; ++i) n.push_back(i);
    for (int32_t i : {127, 128, 129, 1000, 1021, 4096, 4099}) n.push_back(i);
    n.insert(n.end(), extra);
    return n;
}

class WidthEquality : public ::testing::Test {
  protected:
    void SetUp() override {
        before_ = activeKernelWidth();
        if (!kernelWidthSupported(KernelWidth::Avx)) GTEST_SKIP() << "no 256-bit registers on this machine";
    }
    void TearDown() override { forceKernelWidth(before_); }

    // Runs `op` once per width and compares the words it hands back.
    template <class Op>
    void expectSameBits(const std::string& what, Op&& op) {
        ASSERT_TRUE(forceKernelWidth(KernelWidth::Sse2));
        const std::vector<uint32_t> narrow = op();
        const std::pair<KernelWidth, const char*> wider[] = {
            {KernelWidth::Avx, "avx"}, {KernelWidth::Avx2, "avx2"}, {KernelWidth::Avx512, "avx512"}};
        for (auto [w, name] : wider) {
            if (!forceKernelWidth(w)) continue;
            const std::vector<uint32_t> wide = op();
            ASSERT_EQ(narrow.size(), wide.size()) << what << " at " << name;
            for (size_t i = 0; i < narrow.size(); ++i)
                ASSERT_EQ(narrow[i], wide[i]) << what << " at " << name << ", word " << i << " of " << narrow.size();
        }
    }

  private:
    KernelWidth before_ = KernelWidth::Sse2;
};

}  // namespace velkor::test
