// The death-test style of the tests that end a process on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace velkor::test {

// "threadsafe" (the child re-executes the test program and runs only the
// death test) unless the environment names a style: a program that runs
// under a user-mode emulator cannot re-execute itself (the kernel knows
// nothing of its format), and its test preset asks for "fast" (fork only).
inline void useThreadsafeDeathTestsUnlessTold() {
    if (std::getenv("GTEST_DEATH_TEST_STYLE") == nullptr) GTEST_FLAG_SET(death_test_style, "threadsafe");
}

}  // namespace velkor::test
