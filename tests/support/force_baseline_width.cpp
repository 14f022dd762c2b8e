// Linked into a second build of a subsystem's tests: every test of that
// program runs on the baseline (128-bit, legacy-encoded) kernels, which a
// machine with wider registers would otherwise never pick.
#include "support/forced_width.h"

namespace {

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new velkor::test::ForcedWidth(velkor::KernelWidth::Sse2, true));

}  // namespace
