// The start-up self-tests: the pad mapping against its second formulation, and the binding
// editor probe. Both must pass on the real code, and the pad test must fail on a broken rule
// (a wide one and one that touches only the Start source's 128 cases).
#include <gtest/gtest.h>

#include <string>

#include "input/input.h"
#include "input/input_internal.h"
#include "input/inputscript.h"

namespace {

PadMapOut noSouthpaw(const PadBinds& b, const PadMapIn& in) {
    PadMapIn m = in;
    m.southpaw = false;
    return padMapPure(b, m);
}

PadMapOut startDropped(const PadBinds& b, const PadMapIn& in) {
    PadMapOut o = padMapPure(b, in);
    if (in.held == (1u << 8) && in.buttons == 0) {
        o.buttons &= static_cast<u16>(~0x1000);
    }
    return o;
}

TEST(PadMapSelfTest, PassesOnTheRealMapping) {
    padMapSelfTestSetMapper(nullptr);
    EXPECT_EQ(padMapSelfTest(), 1);
}

TEST(PadMapSelfTest, FailsWhenARuleIsBroken) {
    for (auto fn : {noSouthpaw, startDropped}) {
        padMapSelfTestSetMapper(fn);
        EXPECT_EQ(padMapSelfTest(), 0);
    }
    padMapSelfTestSetMapper(nullptr);
}

TEST(BindProbe, PassesAndRestoresTheTexts) {
    inputRebuildBinds();
    const std::string crouch = g_bindStr[BIND_CROUCH];
    const std::string fire = g_bindStr[BIND_FIRE];
    EXPECT_EQ(inputBindProbe(), 1);
    EXPECT_EQ(g_bindStr[BIND_CROUCH], crouch);
    EXPECT_EQ(g_bindStr[BIND_FIRE], fire);
}

} // namespace
