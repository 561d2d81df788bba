// The stage's debug keys and the portal inspector, with the debug menu's selections, the
// controllers and the modules the keys drive replaced by this test's own.
#include "game/stage/lvdebug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/memp.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "fixtures.h"
#include "game/chr/chr_tick.h"
#include "game/stage/bg.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"

namespace {

// Runs the debug key steps against fake inputs and records what they ask of other modules. A test
// chooses a mode or flag, sets the buttons with frame(), calls a step, then compares s_calls and
// the module's globals with a table row. The replacement functions read these variables or append
// a line to s_calls, so the order of calls is checked too. Buttons and recorded calls last until
// they are overwritten, so loops clear s_calls and call frame() before a step.
s32 s_mode = 2, s_portalFlag = 0, s_detailFlag = 0;
u16 s_held[2] = {}, s_pressed[2] = {};
std::vector<std::string> s_calls;

void note(const std::string& s) {
    s_calls.push_back(s);
}

} // namespace

// The replacements stand outside the unnamed namespace because they need external linkage for the
// code under test to link to them.
s32 getDebugMode(void) {
    return s_mode;
}
s32 get_debug_portal_flag(void) {
    return s_portalFlag;
}
s32 get_debug_joy2detailedit_flag(void) {
    return s_detailFlag;
}
u16 joyGetButtons(s8 c, u16 mask) {
    // Only controllers 0 and 1 have an entry in the arrays; another index reads as no buttons
    // instead of reading outside them.
    return c >= 0 && c < 2 ? s_held[c] & mask : 0;
}
u16 joyGetButtonsPressedThisFrame(s8 c, u16 mask) {
    return c >= 0 && c < 2 ? s_pressed[c] & mask : 0;
}
ALSoundState* sndPlaySfx(ALBankAlt_s*, s16 index, ALSoundState**) {
    note("play " + std::to_string(index));
    return nullptr;
}
void sndDeactivateAllSfxByFlag_1(void) {
    note("stop sounds");
}
void lvlMusicAppendPlaySoloDeathShort(void) {
    note("next track");
}
void lvlMusicAppendPlayEndTheme(void) {
    note("previous track");
}
void musicTrack1Stop(void) {
    note("stop track");
}
void musicTrack1SaveCurrentVolumeAsTrackDefault(void) {
    note("save volume");
}
void sub_GAME_7F0AF630(s32 arg) {
    note("stan cursor " + std::to_string(arg));
}
void debugStanView(s8, s8, u16) {
    note("stan view");
}
void chrDecrementAnimationTablePointerCount(void) {
    note("anim back");
}
void chrIncrementAnimationTablePointerCount(void) {
    note("anim forward");
}
void chrToggleD_8002C90C(void) {
    note("chr display");
}
void sub_GAME_7F022EE0(s32 value) {
    note("chr value " + std::to_string(value));
}
void bgRemoved7F0B9DF4(s32 portal) {
    // The portal number is written out as passed, so -1, which the draw step sends when A is up,
    // shows as "highlight -1".
    note("highlight " + std::to_string(portal));
}

namespace {

constexpr u16 kA = 0x8000, kB = 0x4000, kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr u16 kL = 0x0020, kR = 0x0010, kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;

class LvDebug : public ::testing::Test {
  protected:
    bg_portal_data_entry portals_[4] = {};
    bg_portal_entry polygon_{};
    // Member initialisers run before SetUp, so these two hold the values from before the test's
    // own portals are put in place.
    bg_portal_data_entry* savedPortals_ = g_BgPortals;
    s32 savedCount_ = g_BgPortalCount;

    void SetUp() override {
        s_mode = 2;
        s_portalFlag = s_detailFlag = 0;
        s_calls.clear();
        // Releases the buttons of both controllers, which would otherwise stay as the previous
        // test left them.
        frame(0, 0);
        g_DebugMpGameSoundFxIndex = 0;
        g_DebugPortalIndex = 0;
        g_DebugPortalsInputBuffer = 0;
        D_800483C0 = 1;
        // Without a null pointer here, the test that expects no table while the flag is off could
        // see one from an earlier test.
        D_800483C8 = nullptr;
        // Three portals joining rooms (1, 2), (2, 3) and (3, 4), and the closing row.
        for (u8 i = 0; i < 3; i++) {
            // All three rows share one polygon; the fourth keeps the null pointer of its zeroed
            // entry and so closes the table.
            portals_[i].offset_portal = &polygon_;
            portals_[i].connectedRoom1 = static_cast<u8>(i + 1);
            portals_[i].connectedRoom2 = static_cast<u8>(i + 2);
            portals_[i].controlbytes2 = 5;
        }
        g_BgPortals = portals_;
        g_BgPortalCount = 3;
    }
    void TearDown() override {
        // portals_ dies with the fixture, so the global must not go on pointing at it.
        g_BgPortals = savedPortals_;
        g_BgPortalCount = savedCount_;
        D_800483C8 = nullptr;
    }
    // This frame's buttons on controller 1 (and 2): held, and those pressed now.
    static void frame(u16 held, u16 pressed, u16 held2 = 0, u16 pressed2 = 0) {
        // A button pressed now also counts as held: frame(kR, kDown) gives held 0x0410 and pressed
        // 0x0400.
        s_held[0] = held | pressed;
        s_pressed[0] = pressed;
        s_held[1] = held2 | pressed2;
        s_pressed[1] = pressed2;
    }
};

TEST_F(LvDebug, TheSoundTestIndexWrapsAsSixteenBits) {
    struct Case {
        const char* what;
        s16 start;
        u16 pressed;
        s16 index;
        std::vector<std::string> calls;
    };
    // Stepping back from -32768 gives -32769, whose low sixteen bits are 0x7FFF, or 32767; the
    // other end wraps the opposite way. The sound played is the index after the step.
    const Case cases[] = {
        {"D-pad left below -32768", -32768, kLeft, 32767, {"play 32767"}},
        {"C-right above 32767", 32767, kCRight, -32768, {"play -32768"}},
        {"L steps back", 10, kL, 9, {"play 9"}},
        {"D-pad down steps back", 10, kDown, 9, {"play 9"}},
        {"R steps forward", 10, kR, 11, {"play 11"}},
        {"D-pad up steps forward", 10, kUp, 11, {"play 11"}},
        {"C-up plays the index again", 10, kCUp, 10, {"play 10"}},
        {"C-down stops the sounds", 10, kCDown, 10, {"stop sounds"}},
        {"A does nothing", 10, kA, 10, {}},
    };
    s_mode = 13;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_calls.clear();
        g_DebugMpGameSoundFxIndex = c.start;
        frame(0, c.pressed);
        lvlDebugModes();
        EXPECT_EQ(g_DebugMpGameSoundFxIndex, c.index);
        EXPECT_EQ(s_calls, c.calls);
    }
    // Held without a press changes nothing.
    s_calls.clear();
    // The last row left the index at 10, so that is the value that must stand.
    frame(kLeft | kRight, 0);
    lvlDebugModes();
    EXPECT_EQ(g_DebugMpGameSoundFxIndex, 10);
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(LvDebug, TheScreenPositionMovesWhileTheCButtonsAreHeld) {
    struct Case {
        u16 held;
        s32 dh, dv;
    };
    // Opposite buttons cancel, and the two axes move independently: C-left with C-up takes (20,
    // 30) to (19, 29).
    const Case cases[] = {
        {kCRight, 1, 0}, {kCLeft, -1, 0},       {kCRight | kCLeft, 0, 0}, {kCDown, 0, 1},
        {kCUp, 0, -1},   {kCUp | kCDown, 0, 0}, {kCLeft | kCUp, -1, -1},  {kA | kRight, 0, 0},
    };
    s_mode = 56;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        // Both offsets are set again for each row, since the moves would otherwise add up.
        viSetHorizontalOffset(20);
        viSet800232A0(30);
        frame(c.held, 0);
        lvlDebugModes();
        EXPECT_EQ(viGetHorizontalOffset(), 20 + c.dh);
        EXPECT_EQ(viGet800232A0(), 30 + c.dv);
    }
}

TEST_F(LvDebug, TheMusicTestAndTheGameStageModesCallTheirSteps) {
    struct Case {
        s32 mode;
        bool gameStage; // the game stage's steps, else the every-stage ones
        u16 held, pressed;
        std::vector<std::string> calls;
    };
    // Modes 4 and 8 act only through the game stage's steps and mode 12 only through
    // lvlDebugModes; the last rows swap the entry point and expect silence. Mode 8 sends its chr
    // value on every call, 1 while R is held and 0 otherwise, after the call made for a press.
    const Case cases[] = {
        {12, false, 0, kLeft, {"previous track"}},
        {12, false, 0, kCLeft, {"previous track"}},
        {12, false, 0, kRight, {"next track"}},
        {12, false, 0, kCRight, {"next track"}},
        {12, false, 0, kDown, {"stop track"}},
        {12, false, 0, kB, {"save volume"}},
        {12, false, kLeft, 0, {}},
        {4, true, 0, kCLeft, {"stan cursor -1", "stan view"}},
        {4, true, 0, kCRight, {"stan cursor 1", "stan view"}},
        {4, true, kCRight, 0, {}},
        {8, true, 0, kCLeft, {"anim back", "chr value 0"}},
        {8, true, 0, kCRight, {"anim forward", "chr value 0"}},
        {8, true, 0, kL, {"chr display", "chr value 0"}},
        {8, true, kR, 0, {"chr value 1"}},
        {2, true, 0, kCLeft | kCRight | kL, {}},
        {2, false, 0, kCLeft | kLeft | kB, {}},
        {4, false, 0, kCLeft, {}},
        {12, true, 0, kLeft, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.gameStage ? " game stage" : " every stage"));
        s_mode = c.mode;
        s_calls.clear();
        frame(c.held, c.pressed);
        if (c.gameStage) {
            lvlDebugGameStageSteps();
        } else {
            lvlDebugModes();
        }
        EXPECT_EQ(s_calls, c.calls);
    }
}

TEST_F(LvDebug, TheDetailEditTableIsMadeOnceWithNoOverrides) {
    // The table is taken from the stage bank, so the banks must exist before the flag is turned
    // on.
    tst::setUpMemoryBanks();
    lvlDebugGameStageSteps();
    EXPECT_EQ(D_800483C8, nullptr) << "the flag is off";
    s_detailFlag = 1;
    lvlDebugGameStageSteps();
    ASSERT_NE(D_800483C8, nullptr);
    const LvlMpUnknown* table = D_800483C8;
    for (s32 i = 0; i < 3000; i++) {
        ASSERT_EQ(table[i].override, 0xFF) << i;
        ASSERT_EQ(table[i].bits & 0xFC, 0x24) << i; // 001 001 xx
    }
    // With the flag still on, a second call must keep the same pointer; a new table would lose any
    // overrides already edited in.
    lvlDebugGameStageSteps();
    EXPECT_EQ(D_800483C8, table) << "made again";
}

TEST_F(LvDebug, TheDetailEditTableStaysNullWhenTheStageBankIsShort) {
    tst::setUpMemoryBanks();
    const u32 left = mempGetBankSizeLeft(MEMPOOL_STAGE);
    // Also keeps the unsigned subtraction below from wrapping: with at least 12289 bytes left, the
    // request is at least 2.
    ASSERT_GT(left, 12288u);
    mempAllocBytesInBank(left - 12287, MEMPOOL_STAGE); // one byte short of the table
    s_detailFlag = 1;
    lvlDebugGameStageSteps();
    EXPECT_EQ(D_800483C8, nullptr);
}

TEST_F(LvDebug, ThePortalIndexStaysWithinTheStagesPortals) {
    s_portalFlag = 1;
    struct Step {
        u16 pressed, pressed2;
        s32 index;
    };
    // The steps build on one another from index 0, giving 0, 1, 2, 2, 2, 1, 0, 0: either
    // controller moves the index, and it stops at both ends instead of wrapping.
    const Step steps[] = {
        {kLeft, 0, 0},       {kRight, 0, 1}, {0, kRight, 2},    {kRight, 0, 2},
        {kRight, kRight, 2}, {kLeft, 0, 1},  {kLeft, kLeft, 0}, {kLeft, 0, 0},
    };
    for (const Step& s : steps) {
        frame(0, s.pressed, 0, s.pressed2);
        lvlDebugGameStageSteps();
        EXPECT_EQ(g_DebugPortalIndex, s.index);
    }
    // A stage with fewer portals than the index.
    g_DebugPortalIndex = 7;
    // No button is down, so the drop from 7 to 2, the last of three portals, comes from the range
    // check alone.
    frame(0, 0);
    lvlDebugGameStageSteps();
    EXPECT_EQ(g_DebugPortalIndex, 2);
}

TEST_F(LvDebug, WithNoPortalsTheInspectorKeepsIndexZeroAndTouchesNothing) {
    // With a null table, reading even one portal would crash, so getting through all twelve button
    // combinations is itself part of the check.
    g_BgPortals = nullptr;
    g_BgPortalCount = 0;
    for (u16 held : {u16(0), kR, kL, u16(kR | kL)}) {
        for (u16 pressed : {kRight, kDown, kUp}) {
            frame(held, pressed);
            // Called directly, so the portal flag, still 0 here, plays no part.
            EXPECT_EQ(lvlPortalDebug7F0BDF10(nullptr), nullptr);
            EXPECT_EQ(g_DebugPortalIndex, 0);
        }
    }
    EXPECT_EQ(portals_[0].controlbytes1, 0);
    EXPECT_EQ(portals_[0].controlbytes2, 5);
}

TEST_F(LvDebug, TheInspectorsKeysChangeTheSelectedPortal) {
    struct Case {
        const char* what;
        u16 held, pressed, held2, pressed2;
        u8 room1, room2, control1, control2; // portal 1 afterwards
        u8 startControl1 = 0;
    };
    // In controlbytes1 the R rows change bit 0 and the L rows bit 1: R with up takes 3 to 2, L
    // with up takes 1 to 3, L with down takes 3 to 1. R and L held together swap the rooms instead
    // and leave the byte alone; they may be split between controllers, but down must come from
    // controller 1.
    const Case cases[] = {
        {"R and L with down on controller 1 swap its rooms", kR | kL, kDown, 0, 0, 3, 2, 0, 5},
        {"R and L with down on controller 2 only do nothing", kR | kL, 0, 0, kDown, 2, 3, 0, 5},
        {"R on controller 2 and L on 1 with down swap", kL, kDown, kR, 0, 3, 2, 0, 5},
        {"R with down blocks it", kR, kDown, 0, 0, 2, 3, 1, 5},
        {"R with down leaves a blocked one blocked", kR, kDown, 0, 0, 2, 3, 1, 5, 1},
        {"R with up unblocks it", kR, kUp, 0, 0, 2, 3, 2, 5, 3},
        {"R with up leaves an open one open", kR, kUp, 0, 0, 2, 3, 0, 5},
        {"L with up makes it special", kL, kUp, 0, 0, 2, 3, 3, 5, 1},
        {"L with down makes a special one plain", kL, 0, 0, kDown, 2, 3, 1, 5, 3},
        {"down lowers the tolerance byte", 0, kDown, 0, 0, 2, 3, 0, 4},
        {"up on controller 2 raises it", 0, 0, 0, kUp, 2, 3, 0, 6},
    };
    s_portalFlag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the last row's room swap and tolerance change. It also clears the portal flag,
        // hence the line after it, and leaves controlbytes1 alone, so the row writes that itself.
        SetUp();
        s_portalFlag = 1;
        // The middle portal is selected so that a change landing on the neighbour at either side
        // would show.
        g_DebugPortalIndex = 1;
        portals_[1].controlbytes1 = c.startControl1;
        frame(c.held, c.pressed, c.held2, c.pressed2);
        lvlDebugGameStageSteps();
        EXPECT_EQ(g_DebugPortalIndex, 1);
        EXPECT_EQ(portals_[1].connectedRoom1, c.room1);
        EXPECT_EQ(portals_[1].connectedRoom2, c.room2);
        EXPECT_EQ(portals_[1].controlbytes1, c.control1);
        EXPECT_EQ(portals_[1].controlbytes2, c.control2);
        EXPECT_EQ(portals_[0].connectedRoom1, 1) << "another portal changed";
        EXPECT_EQ(portals_[0].controlbytes1 | (portals_[2].controlbytes1), 0) << "another portal changed";
    }
}

TEST_F(LvDebug, TheDrawStepHighlightsWhileAIsHeldAndFlipsTheRoomsOncePerPress) {
    std::vector<Gfx_le> list(4);
    g_DebugPortalIndex = 2;
    struct Frame {
        u16 held, held2;
        const char* highlight;
        s32 drawn;
    };
    // The room flag starts at 1 and flips only when A goes from up on both controllers to down on
    // one. Passing A from controller 1 to 2 without a gap keeps it at 0; release and a new press
    // bring it back to 1. B has no effect.
    const Frame frames[] = {
        {0, 0, "highlight -1", 1},  {kA, 0, "highlight 2", 0}, {kA, 0, "highlight 2", 0},
        {0, kA, "highlight 2", 0},  {0, 0, "highlight -1", 0}, {0, kA, "highlight 2", 1},
        {kB, 0, "highlight -1", 1},
    };
    for (const Frame& f : frames) {
        s_calls.clear();
        // Only held buttons are given, so the step has to find the new press itself by remembering
        // the previous call.
        frame(f.held, 0, f.held2, 0);
        // Getting the same pointer back means no drawing commands were added to the list.
        EXPECT_EQ(lvlPortalDebug7F0BDF10(list.data()), list.data());
        EXPECT_EQ(s_calls, std::vector<std::string>{f.highlight});
        EXPECT_EQ(D_800483C0, f.drawn);
    }
}

} // namespace
