// Linked into a second build of a subsystem's tests: every test of that
// program runs on the baseline (128-bit, legacy-encoded) kernels, which a
// machine with wider registers would otherwise never pick.
#include <gtest/gtest.h>

#include "core/dispatch.h"

namespace {

class BaselineWidth : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(velkor::forceKernelWidth(velkor::KernelWidth::Sse2)); }
    void TearDown() override { velkor::forceKernelWidth(velkor::bestKernelWidth()); }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new BaselineWidth);

}  // namespace
