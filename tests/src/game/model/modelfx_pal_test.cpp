// The generated-geometry steps in the PAL program: the same refusals, without the JP program's
// debug lines.
#include "game/model/modelfx.h"

#include <gtest/gtest.h>

#include "modelfx_fixture.h"

namespace {

TEST(ModelFxPal, WithoutVerticesNothingIsDrawnAndNothingPrinted) {
    static_assert(kRegion.pal);
    EXPECT_EQ(fx::drawWithout(nullptr), "");
    EXPECT_EQ(fx::drawWithout(fx::refuse), "");
}

} // namespace
