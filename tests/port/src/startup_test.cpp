/*
 * Runs TAMRO_JPN_EXE with --version and accepts any exit code of zero or above.
 */
#include <gtest/gtest.h>

#include "process.h"

TEST(Startup, Placeholder) {
    auto r = tst::runProcess({TAMRO_JPN_EXE, "--version"});
    EXPECT_GE(r.exitCode, 0);
}
