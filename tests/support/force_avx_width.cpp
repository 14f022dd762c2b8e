// Linked into the Avx build of the tests of a subsystem that also has Avx2
// or Avx512 kernels (velkor_add_tests' FORCED_WIDTHS): every test of that
// program runs on the Avx builds, which a machine with AVX2 or AVX-512 would
// otherwise never pick.  (On a machine without AVX the program repeats the
// run on Sse2.)
#include "support/forced_width.h"

namespace {

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new velkor::test::ForcedWidth(velkor::KernelWidth::Avx, false));

}  // namespace
