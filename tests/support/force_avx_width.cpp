// Linked into a third build of the tests of a subsystem that also has
// 512-bit kernels: every test of that program runs on the 256-bit builds,
// which a machine with 512-bit registers would otherwise never pick.  (On a
// machine without AVX the program repeats the run on the baseline.)
#include "support/forced_width.h"

namespace {

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new velkor::test::ForcedWidth(velkor::KernelWidth::Avx, false));

}  // namespace
