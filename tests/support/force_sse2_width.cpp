// Linked into the Sse2 build of a subsystem's tests (velkor_add_tests'
// FORCED_WIDTHS): every test of that program runs on the Sse2 kernels
// (128-bit, legacy encoding), which a machine with wider registers would
// otherwise never pick.
#include "support/forced_width.h"

namespace {

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new velkor::test::ForcedWidth(velkor::KernelWidth::Sse2, true));

}  // namespace
