// Keyboard and mouse bindings: parsing texts into codes (with their warnings), editing one
// slot, display texts, reset and the start-up migration. Scancode numbers are the USB HID
// usage numbers SDL uses (A 4, B 5, Q 20, W 26, comma 54, Up 82, Left Ctrl 224).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/config.h"
#include "input/input.h"
#include "tempdir.h"

namespace {

// Writes binding texts straight into g_bindStr, lets the input code turn them into the two codes
// per action in g_bind, and checks codes, rewritten texts and stderr output. The slot and reset
// tests go through the key-based calls and read the text back; the migration test starts from a
// stored version number. The binding arrays and the config registry are process-wide and the
// fixture does not restore them, so a test sets the texts it reads or, like the last one, needs a
// fresh process. The temporary directory is entered first and left again before its object is
// destroyed.
class Bindings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        mkdir("data", 0755);
    }
    void TearDown() override { (void)chdir("/"); }
    tst::TempDir dir;
};

// Changes the text alone: g_bind keeps its old codes until inputRebuildBinds parses it. snprintf
// cuts a text that is too long for the row and still terminates it.
void setText(int i, const char* text) {
    snprintf(g_bindStr[i], sizeof g_bindStr[i], "%s", text);
}

TEST_F(Bindings, TextsParseIntoTwoSlotsWithTheirWarnings) {
    struct Case {
        const char* text;
        // Code 0 is an empty slot, 1 to 511 are scancodes, and mouse buttons follow at 512 plus
        // the button, so Mouse 5 is 517.
        int slot0, slot1;
        const char* warning; // expected substring of the output, or "" for none
    };
    // Empty and unknown entries take no slot, but NONE holds one: SC:44x,Q puts Q in slot 0, while
    // NONE,Mouse 5 leaves slot 0 empty. The order of the rows matters, since A,B,Q must come
    // before ,,W to use up the one extra-keys warning.
    const Case cases[] = {
        {"W,Up", 26, 82, ""},
        {"NONE,Mouse 5", 0, 517, ""},
        {"none", 0, 0, ""},
        {"", 0, 0, ""},
        {" Left Ctrl ,\tQ ", 224, 20, ""},
        {"SC:511", 511, 0, ""},
        {"Mouse 6", 0, 0, "unknown binding 'Mouse 6'"},
        {"SC:0", 0, 0, "unknown binding 'SC:0'"},
        {"SC:512", 0, 0, "unknown binding 'SC:512'"},
        {"SC:44x,Q", 20, 0, "unknown binding 'SC:44x'"},
        {"Mouse 1x", 0, 0, "Input.Bind.Forward has no valid keys; action unbound"},
        {"A,B,Q", 4, 5, "Input.Bind.Forward has legacy extra keys (ignored; edit this action to remove)"},
        {",,W", 26, 0, ""}, // warned once per key: not again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setText(BIND_FORWARD, c.text);
        testing::internal::CaptureStderr();
        inputRebuildBinds();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_bind[BIND_FORWARD][0], c.slot0);
        EXPECT_EQ(g_bind[BIND_FORWARD][1], c.slot1);
        if (*c.warning) {
            EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        } else {
            // The rebuild covers more than this action, so the check is that no line names its
            // key, not that the output is empty.
            EXPECT_EQ(out.find("Input.Bind.Forward"), std::string::npos) << out;
        }
    }
}

TEST_F(Bindings, SettingASlotRewritesTheText) {
    struct Case {
        const char* before;
        const char* key;
        int slot, code;
        int result;
        const char* after;
    };
    // Codes 512 and 518, slot 2 and an unknown key are refused. NONE is written for slot 0 when
    // slot 1 is still bound, or when nothing is left. The comma key must be stored as SC:54,
    // because its own name is the separator and would parse as an empty entry.
    const Case cases[] = {
        // A code the other slot holds moves.
        {"Mouse 5", "Input.Bind.Fire", 1, 517, 1, "NONE,Mouse 5"},
        {"W", "Input.Bind.Fire", 1, 54, 1, "W,SC:54"}, // SDL names it ","
        {"W", "Input.Bind.Fire", 0, 300, 1, "SC:300"}, // SDL has no name
        {"W,Up", "Input.Bind.Fire", 0, 0, 1, "NONE,Up"},
        {"W", "Input.Bind.Fire", 0, 0, 1, "NONE"},
        {"W", "Input.Bind.Fire", 1, 516, 1, "W,Mouse 4"},
        {"W", "Input.Bind.Fire", 0, 512, 0, "W"},
        {"W", "Input.Bind.Fire", 0, 518, 0, "W"},
        {"W", "Input.Bind.Fire", 2, 4, 0, "W"},
        {"W", "Input.Bind.Jump", 0, 4, 0, "W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " slot " + std::to_string(c.slot) + " code " +
                     std::to_string(c.code));
        setText(BIND_FIRE, c.before);
        inputRebuildBinds();
        EXPECT_EQ(inputBindingSetSlot(c.key, c.slot, c.code), c.result);
        EXPECT_STREQ(g_bindStr[BIND_FIRE], c.after);
    }
}

TEST_F(Bindings, ASuccessfulEditIsAppliedAndLogged) {
    setText(BIND_FIRE, "W");
    inputRebuildBinds();
    testing::internal::CaptureStderr();
    EXPECT_EQ(inputBindingSetSlot("Input.Bind.Fire", 1, 513), 1);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("input: PC bindings, crouch toggle applied"), std::string::npos) << out;
    // No rebuild is called after the edit, so the new code got here through inputBindingSetSlot
    // itself.
    EXPECT_EQ(g_bind[BIND_FIRE][1], 513);
}

TEST_F(Bindings, SlotDisplayTexts) {
    setText(BIND_AIM, "Mouse 3,SC:54");
    setText(BIND_ACTION, "SC:300,Left Ctrl");
    inputRebuildBinds();
    struct Case {
        const char* key;
        int slot;
        const char* text;
    };
    const Case cases[] = {
        {"Input.Bind.Aim", 0, "Mouse 3"},   {"Input.Bind.Aim", 1, "SC:54"},
        {"Input.Bind.Action", 0, "SC:300"}, {"Input.Bind.Action", 1, "Left Ctrl"},
        {"Input.Bind.Jump", 0, "NONE"},     {"Input.Bind.Aim", 2, "NONE"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(inputBindingSlot(c.key, c.slot), c.text) << c.key << " " << c.slot;
    }
    setText(BIND_START, "NONE");
    inputRebuildBinds();
    EXPECT_STREQ(inputBindingSlot("Input.Bind.Start", 0), "NONE");
}

TEST_F(Bindings, ResetWritesThePresetValueFirst) {
    setText(BIND_ACTION, "W");
    setText(BIND_START, "W");
    EXPECT_EQ(inputBindingResetKey("Input.Bind.Action"), 1);
    EXPECT_EQ(inputBindingResetKey("Input.Bind.Start"), 1);
    EXPECT_EQ(inputBindingResetKey("Input.Bind.Nothing"), 0);
    EXPECT_STREQ(g_bindStr[BIND_ACTION], "Q");         // preset
    EXPECT_STREQ(g_bindStr[BIND_START], "Return,Tab"); // no preset: base
}

TEST_F(Bindings, MigrationByVersion) {
    struct Case {
        int version;
        const char* fire;
        const char* aim;
        const char* action;
        const char* wantFire;
        const char* wantAim;
        const char* wantAction;
        const char* warning;
    };
    // The 60 characters fit a binding text, but not with the 8 of "Mouse 1," in front. The string
    // must outlive the table, which keeps its c_str pointer.
    const std::string longKey(60, 'x');
    // Each version enters at its own step: 0 swaps whole texts equal to a base default, then goes
    // on like 1, which puts Mouse 1 and Mouse 3 in front if a slot is free; 2 just turns Mouse
    // 2,Left Shift into Mouse 3,Left Shift. So Space,Z,E becomes Q from version 0, but Space alone
    // stays.
    const Case cases[] = {
        // Version 0: base defaults take the preset values, then the mouse buttons.
        {0, "Left Ctrl", "Left Shift", "Space,Z,E", "Mouse 1", "Mouse 3,Left Shift", "Q", ""},
        {0, "W", "Left Shift", "Space", "Mouse 1,W", "Mouse 3,Left Shift", "Space", ""},
        {1, "Left Ctrl", "Left Shift", "Space,Z,E", "Mouse 1,Left Ctrl", "Mouse 3,Left Shift", "Space,Z,E",
         ""},
        {1, "NONE", "", "Q", "Mouse 1", "Mouse 3", "Q", ""},
        {1, "Left Ctrl,Q", "Mouse 3", "Q", "Left Ctrl,Q", "Mouse 3", "Q",
         "input: Input.Bind.Fire already has two keys; rebind a slot to restore Mouse 1"},
        {1, "A,B,Q", "Mouse 3", "Q", "A,B,Q", "Mouse 3", "Q",
         "input: Input.Bind.Fire has extra legacy keys; cannot add Mouse 1 in two slots"},
        {1, longKey.c_str(), "Mouse 3", "Q", longKey.c_str(), "Mouse 3", "Q",
         "input: Input.Bind.Fire too long to add Mouse 1; unchanged"},
        {2, "W", "Mouse 2,Left Shift", "Q", "W", "Mouse 3,Left Shift", "Q", ""},
        {2, "W", "Mouse 2", "Q", "W", "Mouse 2", "Q", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + c.fire + " / " + c.aim);
        ASSERT_EQ(configSetValue("Input.BindingsVersion", c.version), 1);
        setText(BIND_FIRE, c.fire);
        setText(BIND_AIM, c.aim);
        setText(BIND_ACTION, c.action);
        testing::internal::CaptureStderr();
        inputMigrateBindings();
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(g_bindStr[BIND_FIRE], c.wantFire);
        EXPECT_STREQ(g_bindStr[BIND_AIM], c.wantAim);
        EXPECT_STREQ(g_bindStr[BIND_ACTION], c.wantAction);
        if (*c.warning) {
            EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        }
        EXPECT_NE(out.find("input: migrated binds to visible PC keyboard/mouse slots"), std::string::npos)
            << out;
        // The stored version ends at 3 each time, so each row has to set its own again before it
        // migrates.
        double v = 0;
        ASSERT_EQ(configGetValue("Input.BindingsVersion", &v), 1);
        EXPECT_EQ(v, 3);
    }
    // Version 3 changes nothing.
    setText(BIND_FIRE, "Left Ctrl");
    // The version is still 3 from the last row; at version 1 this text would have gained Mouse 1.
    testing::internal::CaptureStderr();
    inputMigrateBindings();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("migrated"), std::string::npos);
    EXPECT_STREQ(g_bindStr[BIND_FIRE], "Left Ctrl");
}

TEST_F(Bindings, RegisteredDefaultsAreThePresetValues) {
    // A fresh process: the registry holds the defaults.
    struct Case {
        const char* key;
        int slot;
        const char* text;
    };
    inputRebuildBinds();
    // Fire and Aim match what the migration makes of the version 0 base defaults, so a new and a
    // migrated setup agree.
    const Case cases[] = {{"Input.Bind.Forward", 0, "W"},      {"Input.Bind.Forward", 1, "Up"},
                          {"Input.Bind.Fire", 0, "Mouse 1"},   {"Input.Bind.Aim", 0, "Mouse 3"},
                          {"Input.Bind.Aim", 1, "Left Shift"}, {"Input.Bind.Cancel", 0, "E"},
                          {"Input.Bind.LeanLeft", 0, "NONE"},  {"Input.Bind.Crouch", 0, "Left Ctrl"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(inputBindingSlot(c.key, c.slot), c.text) << c.key;
    }
}

} // namespace
