// Gamepad layouts: source lists, the pad table and its signature, layout edits, preset
// stepping, families and help texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/config.h"
#include "input/input.h"
#include "input/input_internal.h"

namespace {

// Bit i of a mask stands for source row i, so src(13) | src(4) is 0x2000 | 0x0010 = 0x2010.
constexpr u32 src(int i) {
    return 1u << i;
}
// Source rows: a 0, b 1, x 2, y 3, leftshoulder 4, rightshoulder 5, leftstick 6, rightstick 7,
// start 8, dpup 9 .. dpright 12, lefttrigger 13, righttrigger 14.

TEST(PadLayout, SourceListsParse) {
    // `unknown` is the number of names the parser must report as not being source names.
    struct Case {
        const char* text;
        u32 mask;
        int unknown;
    };
    // Commas and blanks both separate names, and empty pieces are skipped without being counted:
    // "a,,  b" gives 0x1 | 0x2 = 0x3 and no unknowns. "none" adds no bit, is not counted as
    // unknown and does not cancel a name after it. Unknown names do not spoil the list:
    // "turbo,a,menu" still yields a and counts two.
    const Case cases[] = {
        {"a", src(0), 0},
        {"lefttrigger,leftshoulder", src(13) | src(4), 0},
        {"x y", src(2) | src(3), 0},
        {"none", 0, 0},
        {"none,start", src(8), 0},
        {"a,,  b", src(0) | src(1), 0},
        {"turbo,a,menu", src(0), 2},
        {"", 0, 0},
    };
    for (const Case& c : cases) {
        int unknown = 0;
        EXPECT_EQ(padParseSources(c.text, &unknown), c.mask) << c.text;
        EXPECT_EQ(unknown, c.unknown) << c.text;
    }
}

TEST(PadLayout, PresetStepsInDisplayOrder) {
    struct Case {
        int cur, dir, next;
    };
    // Stepping forward runs 0, 1, 2, 4, 3 and wraps to 0, so the custom preset 3 comes last
    // although its number is not the highest. Stepping back runs the same ring the other way. A
    // value outside 0 to 4 lands on 0 in either direction.
    const Case cases[] = {{0, 1, 1},  {1, 1, 2},  {2, 1, 4},  {4, 1, 3}, {3, 1, 0},  {0, -1, 3},
                          {3, -1, 4}, {4, -1, 2}, {1, -1, 0}, {5, 1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(inputPadPresetStep(c.cur, c.dir), c.next) << c.cur << " " << c.dir;
    }
}

TEST(PadLayout, SignatureFollowsOnlyTheInputsInUse) {
    // Scheme 0 and four presets 0: FNV-1a over 20 zero bytes (worked out with Python).
    EXPECT_EQ(padTabSignature(), 0xB9FEE455u);
    const u32 base = padTabSignature();
    // A seat's custom text is not read while no seat uses preset 3, nor a console text
    // while scheme 0 is on.
    snprintf(inputPadText(1, ACT_FIRE), 32, "%s", "a");
    snprintf(inputConText(0, 0), 32, "%s", "b");
    // Both texts were changed just above, so an equal signature proves that neither was hashed.
    EXPECT_EQ(padTabSignature(), base);
    *inputPadPresetPtr(2) = 3;
    const u32 custom = padTabSignature();
    EXPECT_NE(custom, base);
    snprintf(inputPadText(1, ACT_FIRE), 32, "%s", "b");
    EXPECT_NE(padTabSignature(), custom);
    ASSERT_EQ(configSetValue("Input.ControlScheme", 1), 1);
    // Taken after the switch to scheme 1, so that the next comparison sees nothing but the console
    // text going from "b" to "y".
    const u32 scheme1 = padTabSignature();
    snprintf(inputConText(0, 0), 32, "%s", "y");
    EXPECT_NE(padTabSignature(), scheme1);
}

TEST(PadLayout, TableIsRebuiltOnlyWhenItsInputsChange) {
    // The capture has to start before the first call, because the rebuild reports itself on
    // stderr.
    testing::internal::CaptureStderr();
    const PadTable* t1 = padTabGet();
    const PadTable* t2 = padTabGet();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(t1, t2);
    EXPECT_NE(out.find("input: pad table rebuilt (presets 0/0/0/0, 0 unknown name(s))"), std::string::npos)
        << out;
    // Looks for a second "rebuilt" after the first. If there were no first, npos + 1 would wrap to
    // 0 and this check would pass, so it relies on the check above it.
    EXPECT_EQ(out.find("rebuilt", out.find("rebuilt") + 1), std::string::npos) << "built once";
    EXPECT_EQ(t1->seat[0].mask[ACT_AIM], src(13) | src(4));
    // This action has no source by default, and an empty mask is a valid entry.
    EXPECT_EQ(t1->seat[3].mask[ACT_PREVWEAPON], 0u);

    // Seat 1 custom: Start bound to "none" still gets start; an unknown name is counted.
    *inputPadPresetPtr(1) = 3;
    snprintf(inputPadText(1, ACT_START), 32, "%s", "none");
    snprintf(inputPadText(1, ACT_FIRE), 32, "%s", "turbo,b");
    testing::internal::CaptureStderr();
    const PadTable* t3 = padTabGet();
    out = testing::internal::GetCapturedStderr();
    EXPECT_NE(t3, t1) << "the spare table is published";
    EXPECT_NE(out.find("input: pad table rebuilt (presets 0/3/0/0 custom, 1 unknown name(s))"),
              std::string::npos)
        << out;
    EXPECT_EQ(t3->seat[1].mask[ACT_START], src(8));
    // The unknown "turbo" is dropped and b alone remains, mask 0x2.
    EXPECT_EQ(t3->seat[1].mask[ACT_FIRE], src(1));
    EXPECT_EQ(t3->seat[0].mask[ACT_FIRE], src(14)) << "other seats keep the defaults";
}

TEST(PadLayout, ConsoleButtonLayoutsOfSchemeOne) {
    ASSERT_EQ(configSetValue("Input.ControlScheme", 1), 1);
    snprintf(inputConText(2, 0), 32, "%s", "none"); // A
    snprintf(inputConText(2, 1), 32, "%s", "none"); // B
    snprintf(inputConText(2, 9), 32, "%s", "");     // Start
    snprintf(inputConText(0, 5), 32, "%s", "y");    // CUp
    const PadTable* t = padTabGet();
    // A, B and Start come out with a source even though their texts name none: a (0x1), x (0x4)
    // and start (0x100).
    EXPECT_EQ(t->seat[2].con[0], src(0));
    EXPECT_EQ(t->seat[2].con[1], src(2));
    EXPECT_EQ(t->seat[2].con[9], src(8));
    EXPECT_EQ(t->seat[0].con[5], src(3));
    // Entry 3 was not edited, so it shows the default pair, 0x2000 | 0x0020 = 0x2020.
    EXPECT_EQ(t->seat[0].con[3], src(13) | src(5));
    for (u32 m : t->seat[0].mask) {
        EXPECT_EQ(m, 0u) << "actions are cleared with scheme 1";
    }
}

TEST(PadLayout, EditsConflictsAndReset) {
    char out[32];
    // The arguments are seat, action, slot and source row. Writing row 5 into slot 1 replaces the
    // second name and leaves the first alone.
    EXPECT_EQ(inputPadBindingSet(0, ACT_AIM, 1, 5), 1);
    EXPECT_STREQ(inputPadText(0, ACT_AIM), "lefttrigger,rightshoulder");
    inputPadBindingText(0, ACT_AIM, 1, out, sizeof out);
    EXPECT_STREQ(out, "rightshoulder");
    // Source -1 empties a slot. The word "none" holds the place, so rightshoulder stays in slot 1
    // instead of moving to slot 0.
    EXPECT_EQ(inputPadBindingSet(0, ACT_AIM, 0, -1), 1);
    EXPECT_STREQ(inputPadText(0, ACT_AIM), "none,rightshoulder");
    inputPadBindingText(0, ACT_AIM, 0, out, sizeof out);
    EXPECT_STREQ(out, "none");
    // Each of these four calls has one argument just past its range: source 15 (last 14), seat 4
    // (last 3), action 9 (last 8) and slot 2 (last 1). Each is refused with 0.
    EXPECT_EQ(inputPadBindingSet(0, ACT_FIRE, 0, 15), 0);
    EXPECT_EQ(inputPadBindingSet(4, ACT_FIRE, 0, 1), 0);
    EXPECT_EQ(inputPadBindingSet(0, 9, 0, 1), 0);
    EXPECT_EQ(inputPadBindingSet(0, ACT_FIRE, 2, 1), 0);

    // Conflicts only on a custom seat.
    EXPECT_EQ(inputPadBindingSet(0, ACT_GADGET, 0, 5), 1);
    EXPECT_EQ(inputPadBindingConflict(0, ACT_GADGET, 0), -1) << "preset 0";
    *inputPadPresetPtr(0) = 3;
    // Slot 1 of ACT_AIM still holds rightshoulder from the edits above, so the same source on
    // ACT_GADGET clashes. The result is the index of the other action, or -1 for no clash.
    EXPECT_EQ(inputPadBindingConflict(0, ACT_GADGET, 0), ACT_AIM);
    EXPECT_EQ(inputPadBindingConflict(0, ACT_FIRE, 0), -1);

    // Reset writes the default into every seat that differs.
    EXPECT_EQ(inputPadBindingReset(ACT_AIM), 1);
    EXPECT_STREQ(inputPadText(0, ACT_AIM), "lefttrigger,leftshoulder");
    // The return value tells whether a text changed, so a second reset gives 0.
    EXPECT_EQ(inputPadBindingReset(ACT_AIM), 0);
}

TEST(PadLayout, LabelsAndNames) {
    EXPECT_STREQ(inputPadActionLabel(ACT_USE), "Use / action");
    EXPECT_EQ(inputPadActionForKey("PrevWeapon"), ACT_PREVWEAPON);
    // A key that matches no action gives -1, which must not be used as an index.
    EXPECT_EQ(inputPadActionForKey("Jump"), -1);
    EXPECT_EQ(inputPadSourceCount(), 15);
    EXPECT_EQ(inputPadActionCount(), 9);
    EXPECT_STREQ(inputPadSourceName(14), "righttrigger");
    // Rows outside 0 to 14 read as "none" at both ends, matching the -1 that empties a slot.
    EXPECT_STREQ(inputPadSourceName(15), "none");
    EXPECT_STREQ(inputPadSourceName(-1), "none");
}

TEST(PadLayout, HelpTextsPerFamily) {
    struct Case {
        int family;
        int n;
        const char* want;
    };
    const char* tmpl = "{A} ok {B} back {X}{Y} {BACK}/{START}";
    // `n` is the buffer size including the terminator: with 8, seven characters of "CROSS ok" fit,
    // giving "CROSS o", and with 1 there is room for the terminator alone.
    const Case cases[] = {
        {0, 64, "A ok B back XY BACK/START"},
        {1, 64, "CROSS ok CIRCLE back SQUARETRIANGLE SHARE/OPTIONS"},
        {2, 64, "A ok B back XY MINUS/PLUS"},
        {1, 8, "CROSS o"}, // cut to fit
        {1, 1, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        // Passes c.n, not sizeof out, so the short cases really are cut.
        inputPadHelpFmtFam(out, c.n, tmpl, c.family);
        EXPECT_STREQ(out, c.want) << c.family << " " << c.n;
    }
}

TEST(PadLayout, FamilyOfEachControllerType) {
    // The index is the controller type: 3, 4 and 7 belong to family 1, 5 and 11 to 13 to family 2,
    // and the rest to family 0.
    const int want[14] = {0, 0, 0, 1, 1, 2, 0, 1, 0, 0, 0, 2, 2, 2}; // types 0-13
    for (int type = 0; type < 14; type++) {
        EXPECT_EQ(inputPadFamilyOfType(type), want[type]) << type;
    }
    // A type beyond the table falls back to family 0.
    EXPECT_EQ(inputPadFamilyOfType(99), 0);
}

TEST(PadLayout, ForcedFamilyNamesSources) {
    setenv("QF_PADFAMILY", "palvaron", 1);
    EXPECT_EQ(inputPadFamily(2), 2);
    struct Case {
        const char* source;
        const char* label;
    };
    // A null label means the family has no name of its own for that source.
    const Case cases[] = {{"start", "Plus"}, {"lefttrigger", "ZL"},  {"rightshoulder", "R"},
                          {"a", nullptr},    {"leftstick", nullptr}, {"dpup", nullptr}};
    for (const Case& c : cases) {
        const char* got = inputPadSourceFamilyName(0, c.source);
        if (c.label) {
            EXPECT_STREQ(got, c.label) << c.source;
        } else {
            EXPECT_EQ(got, nullptr) << c.source;
        }
    }
    char out[32];
    // This variant takes no family argument, so the forced family decides the word. Help texts use
    // capitals, "PLUS", where the source label is "Plus".
    inputPadHelpFmt(out, sizeof out, "{START}");
    EXPECT_STREQ(out, "PLUS");
}

TEST(PadLayout, ForcedFamilyOneNamesFaceButtons) {
    setenv("QF_PADFAMILY", "ps", 1);
    EXPECT_STREQ(inputPadSourceFamilyName(3, "y"), "Triangle");
    // Family 1 does name the stick button, for which family 2 returned null above.
    EXPECT_STREQ(inputPadSourceFamilyName(3, "leftstick"), "L3");
    EXPECT_STREQ(inputPadSourceFamilyName(3, "righttrigger"), "R2");
}

TEST(PadLayout, DefaultFamilyHasNoLabels) {
    // The environment belongs to the whole process, so a family forced by an earlier test would
    // otherwise still apply here.
    unsetenv("QF_PADFAMILY");
    EXPECT_EQ(inputPadFamily(0), 0) << "empty seat";
    EXPECT_EQ(inputPadSourceFamilyName(0, "a"), nullptr);
}

} // namespace
