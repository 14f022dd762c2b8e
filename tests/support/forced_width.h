// A test environment that runs every test of its program on the kernels of
// one width, which the machine's best width would otherwise hide, and puts
// the best width back at the end.  Linked into second (and third) builds of
// a subsystem's tests, one width per program.
#pragma once

#include <gtest/gtest.h>

#include "core/dispatch.h"

namespace velkor::test {

class ForcedWidth : public ::testing::Environment {
  public:
    // required: the target must exist on every machine (sse2); else a
    // machine without it runs the program on its best width instead.
    ForcedWidth(KernelWidth w, bool required) : width_(w), required_(required) {}
    void SetUp() override {
        const bool forced = forceKernelWidth(width_);
        if (required_) {
            ASSERT_TRUE(forced);
        }
    }
    void TearDown() override { forceKernelWidth(bestKernelWidth()); }

  private:
    KernelWidth width_;
    bool required_;
};

}  // namespace velkor::test
