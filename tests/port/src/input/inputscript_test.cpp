// Input scripts on the four controllers, recording and replay of controller 0, the forced
// stick, the fake gyro and the forced two-player start. The clock and keyboard are the
// test's; the player is the stand-in record.
#include "input/inputscript.h"

#include <gtest/gtest.h>

#include <SDL2/SDL_scancode.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "core/vi.h"
#include "game/menu/frontend.h"
#include "game/player/player.h"
#include "players.h"
#include "game/player/player_input.h"
#include "cart/service_entry.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/propinteract.h"
#include "game/stage/frame_trace.h"
#include "input/aids.h"
#include "input/input.h"
#include "input/input_testhooks.h"
#include "kernel/kernel.h"
#include "kernel/kernel_testhooks.h"
#include "options/options_overlay.h"
#include "tempdir.h"

using tst::readFile;
using tst::TempDir;
using tst::writeFile;

namespace {

constexpr u16 kA = 0x8000, kB = 0x4000, kZ = 0x2000, kR = 0x0010, kL = 0x0020;
constexpr u16 kCUp = 0x0008, kCLeft = 0x0002, kDUp = 0x0800;

u64 s_now = 1000000;
u64 fakeClock() {
    return s_now;
}

const char* const kVars[] = {
    "QF_INPUTSCRIPT",    "QF_INPUTSCRIPT_P1", "QF_INPUTSCRIPT_P2",        "QF_INPUTSCRIPT_P3",
    "QF_INPUTSCRIPT_MS", "QF_INPUTRECORD",    "QF_INPUTREPLAY",           "QF_FORCESTICK",
    "QF_GYROFAKE",       "QF_FORCE2P",        "QF_INPUTSCRIPT_MOUSERATE", "QF_AIMLOG",
    "QF_D1057PROBE"};

struct Reading {
    u16 b;
    int sx, sy;
    bool operator==(const Reading&) const = default;
};

class InputScript : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kVars) {
            unsetenv(v);
        }
        inputScriptTestReset();
        inputScriptTestCaptureLog(&log);
        s_now = 1000000;
        inputTestSetClock(fakeClock);
        memset(keys, 0, sizeof keys);
        inputTestSetKeyboard(keys);
        inputTestSetMouseButtons(0);
        inputTestResetState();
        inputRebuildBinds();
        tst::usePlayers(1);
        pl = playerControl(0);
        ASSERT_NE(pl, nullptr);
        tst::clearInputFields(pl);
        pl->outside_watch_menu = 1;
        pl->crouchpos = CROUCH_STAND;
        current_menu = MENU_RUN_STAGE;
    }
    void TearDown() override {
        for (const char* v : kVars) {
            unsetenv(v);
        }
        inputScriptTestReset();
        inputScriptTestCaptureLog(nullptr);
        inputTestSetKeyboard(nullptr);
        inputTestSetClock(nullptr);
    }
    Reading poll(int c = 0) {
        s8 x = 0;
        s8 y = 0;
        const u16 b = inputComputePad(c, &x, &y);
        s_now += 16667;
        return {b, x, y};
    }
    bool logged(const std::string& line) const {
        for (const std::string& l : log) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> log;
    u8 keys[SDL_NUM_SCANCODES];
    player* pl = nullptr;
};

TEST_F(InputScript, PulseStickAndCentreOverPolls) {
    setenv("QF_INPUTSCRIPT", "30:A;90:SUP;150:SNONE", 1);
    for (int f = 0; f < 200; f++) {
        const Reading r = poll();
        const bool a = f >= 30 && f <= 35;
        EXPECT_EQ(r.b, a ? kA : 0) << "poll " << f;
        EXPECT_EQ(r.sy, f >= 90 && f < 150 ? 80 : 0) << "poll " << f;
        EXPECT_EQ(r.sx, 0);
    }
    EXPECT_TRUE(logged("QF_INPUTSCRIPT: 3 entries parsed"));
}

// In the fixed-tick mode the clock is the game's frame count, but the polls come from the
// scheduler's own thread, which a loaded machine can keep asleep through several frames. Each
// case polls on the frames listed (a gap: no poll on those frames) and reads what each poll
// gives; every press and every release between two presses must reach some poll, in order.
TEST_F(InputScript, FixedTickPressesAndReleasesSurviveFramesWithoutPolls) {
    kernelTestSetDeterm(true);
    struct Case {
        const char* name;
        std::vector<int> pollFrames;
        std::vector<u16> changes; // the readings, each run of equal ones counted once
        int bAt;                  // the first frame whose poll shows B
    };
    std::vector<int> every, asleep, fifth;
    for (int f = 0; f < 80; f++) {
        every.push_back(f);
        if (f < 9 || f > 40) {
            asleep.push_back(f); // nothing from frame 9 to 40: both presses fall in the gap
        }
        if (f % 5 == 0) {
            fifth.push_back(f); // a poll every fifth frame: longer than the release between the As
        }
    }
    const Case cases[] = {
        {"a poll every frame", every, {0, kA, 0, kA, 0, kB, 0}, 60},
        {"asleep through both presses", asleep, {0, kA, 0, kA, 0, kB, 0}, 60},
        {"a poll every fifth frame", fifth, {0, kA, 0, kA, 0, kB, 0}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Presses of A at 10 and 20 (each down for 6 frames) and of B at 60, from this case's
        // first frame.
        const u32 start = portDetermFrameCount();
        const auto at = [&](int f) { return std::to_string(start + static_cast<u32>(f)); };
        inputScriptTestReset();
        setenv("QF_INPUTSCRIPT", (at(10) + ":A;" + at(20) + ":A;" + at(60) + ":B").c_str(), 1);
        std::vector<u16> changes;
        int bAt = -1;
        for (int f : c.pollFrames) {
            while (portDetermFrameCount() < start + static_cast<u32>(f)) {
                portDetermFrameAdvance(1);
            }
            const u16 b = poll().b;
            if (changes.empty() || changes.back() != b) {
                changes.push_back(b);
            }
            if (b == kB && bAt < 0) {
                bAt = f;
            }
        }
        EXPECT_EQ(changes, c.changes);
        // The clock has caught up with the frames by the time of the quiet stretch before B.
        EXPECT_EQ(bAt, c.bAt);
    }
    kernelTestSetDeterm(false);
}

// The game thread's own read of a frame under fixed ticks: the script's pad for the frame count
// itself, in place of the polled one that comes in (B, stick centred), or nothing where the poll
// would not give the script either.
TEST_F(InputScript, FixedTickFramePadsAreTheScriptsOwnOnThatFrame) {
    struct Case {
        const char* name;
        int frame; // the press is at 5, the stick goes up at 7
        bool determ, ms, replay, overlay;
        u8 errnum;
        u32 mask;
        u16 b;
        s8 sy;
    };
    const Case cases[] = {
        {"the frame before the press", 4, true, false, false, false, 0, 1, 0, 0},
        {"the press's own frame", 5, true, false, false, false, 0, 1, kA, 0},
        {"the stick's frame", 7, true, false, false, false, 0, 1, kA, 80},
        {"the pulse's last frame", 10, true, false, false, false, 0, 1, kA, 80},
        {"released after six frames", 11, true, false, false, false, 0, 1, 0, 80},
        {"outside fixed ticks the poll decides", 5, false, false, false, false, 0, 0, kB, 0},
        {"a script in milliseconds follows the poll", 5, true, true, false, false, 0, 0, kB, 0},
        {"a replay decides controller 0", 5, true, false, true, false, 0, 0, kB, 0},
        {"the open overlay gives nothing", 5, true, false, false, true, 0, 1, 0, 0},
        {"an absent controller stays absent", 5, true, false, false, false, CONT_NO_RESPONSE_ERROR, 0, kB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inputScriptTestReset();
        kernelTestSetDeterm(true);
        const u32 start = portDetermFrameCount();
        setenv("QF_INPUTSCRIPT",
               (std::to_string(start + 5) + ":A;" + std::to_string(start + 7) + ":SUP").c_str(), 1);
        if (c.ms) {
            setenv("QF_INPUTSCRIPT_MS", "1", 1);
        }
        if (c.replay) {
            setenv("QF_INPUTREPLAY", "/nonexistent/replay.txt", 1);
        }
        while (portDetermFrameCount() < start + static_cast<u32>(c.frame)) {
            portDetermFrameAdvance(1);
        }
        kernelTestSetDeterm(c.determ);
        if (c.overlay) {
            optionsOverlayToggle();
        }
        OSContPad pads[4] = {{kB, 0, 0, c.errnum}, {}, {}, {}};
        EXPECT_EQ(inputScriptFramePads(pads), c.mask);
        EXPECT_EQ(pads[0].button, c.b);
        EXPECT_EQ(pads[0].stick_x, 0);
        EXPECT_EQ(pads[0].stick_y, c.sy);
        EXPECT_EQ(pads[0].errnum, c.errnum);
        if (c.overlay) {
            optionsOverlayToggle();
        }
        unsetenv("QF_INPUTSCRIPT_MS");
        unsetenv("QF_INPUTREPLAY");
    }
    kernelTestSetDeterm(false);
}

TEST_F(InputScript, AimHoldZHoldAndCHolds) {
    setenv("QF_INPUTSCRIPT", "10:RHOLD;40:RREL;50:LHOLD,ZHOLD;60:ZREL,RREL;70:CUPHOLD;75:cLeftHold;80:CNONE",
           1);
    for (int f = 0; f < 90; f++) {
        u16 want = 0;
        want |= f >= 10 && f < 40 ? kR : 0;
        want |= f >= 50 && f < 60 ? kL | kZ : 0;
        want |= f >= 70 && f < 80 ? kCUp : 0;
        want |= f >= 75 && f < 80 ? kCLeft : 0;
        EXPECT_EQ(poll().b, want) << "poll " << f;
    }
}

TEST_F(InputScript, FourControllersFollowTheirOwnScripts) {
    setenv("QF_INPUTSCRIPT", "0:A", 1);
    setenv("QF_INPUTSCRIPT_P1", "2:B;4:SLEFT", 1);
    setenv("QF_INPUTSCRIPT_P2", "3:Z,UP", 1);
    setenv("QF_INPUTSCRIPT_P3", "1:SRIGHT;5:SDOWN", 1);
    struct Want {
        int f, c;
        Reading r;
    };
    const Want wants[] = {
        {0, 0, {kA, 0, 0}},  {0, 1, {0, 0, 0}},    {0, 2, {0, 0, 0}},         {0, 3, {0, 0, 0}},
        {1, 3, {0, 80, 0}},  {2, 1, {kB, 0, 0}},   {3, 2, {kZ | kDUp, 0, 0}}, {4, 1, {kB, -80, 0}},
        {5, 3, {0, 0, -80}}, {6, 0, {0, 0, 0}},    {8, 1, {0, -80, 0}},       {9, 2, {0, 0, 0}},
        {9, 3, {0, 0, -80}}, {7, 1, {kB, -80, 0}},
    };
    std::vector<std::vector<Reading>> got(10, std::vector<Reading>(4));
    for (int f = 0; f < 10; f++) {
        for (int c = 0; c < 4; c++) {
            got[f][c] = poll(c);
        }
    }
    for (const Want& w : wants) {
        EXPECT_EQ(got[w.f][w.c], w.r) << "poll " << w.f << " controller " << w.c;
    }
    EXPECT_TRUE(logged("QF_INPUTSCRIPT_P3: 2 entries parsed"));
}

TEST_F(InputScript, SeventyEntriesKeepTheFirstSixtyFour) {
    std::string s;
    for (int i = 0; i < 70; i++) {
        s += std::to_string(i * 10) + ":A;";
    }
    setenv("QF_INPUTSCRIPT", s.c_str(), 1);
    poll();
    EXPECT_EQ(scriptSlots[0].count, 64);
    EXPECT_TRUE(logged("QF_INPUTSCRIPT: 64 entries parsed"));
    EXPECT_EQ(scriptParseText(1, "X", "5:A"), 1);
    EXPECT_TRUE(logged("X: 1 entry parsed"));
}

TEST_F(InputScript, MalformedPiecesWarnAndKeepWhatCameBefore) {
    struct Case {
        const char* text;
        int count;
        const char* warning;
    };
    const Case cases[] = {
        {"10:A;xx:B;20:Z", 1, "S: bad entry near 'xx:B'"},
        {"10:A;20B", 1, "S: bad entry near '20B'"},
        {"-5:A", 0, "S: bad entry near '-5:A'"},
        {"99999999999:A", 0, "S: bad entry near '99999999999:A'"},
        {"10:A,FOO,  b ;", 1, "S: unknown token 'FOO'"},
        {"10:MDXabc", 1, "S: unknown token 'MDXabc'"},
        {"", 0, "S: 0 entries parsed"},
        {";;", 0, "S: 0 entries parsed"},
    };
    for (const Case& c : cases) {
        log.clear();
        EXPECT_EQ(scriptParseText(0, "S", c.text), c.count) << c.text;
        EXPECT_TRUE(logged(c.warning)) << c.text;
    }
    // The known tokens of a piece with an unknown one still count.
    scriptParseText(0, "S", "0:A,FOO,b");
    EXPECT_EQ(scriptSlots[0].entries[0].mask, kA | kB);
}

TEST_F(InputScript, MouseAndCrouchTokensOnOtherControllersWarnOnce) {
    setenv("QF_INPUTSCRIPT_P1", "0:MDX5,MLB1,CHOLD;5:MDY3,CREL,A", 1);
    for (int f = 0; f < 8; f++) {
        poll(1);
    }
    int mouse = 0;
    int crouch = 0;
    for (const std::string& l : log) {
        mouse += l == "QF_INPUTSCRIPT_P1: mouse tokens are ignored for slots 1-3 ('MDX5')";
        crouch += l == "QF_INPUTSCRIPT_P1: CHOLD/CREL are ignored for slots 1-3 ('CHOLD')";
    }
    EXPECT_EQ(mouse, 1);
    EXPECT_EQ(crouch, 1);
    EXPECT_EQ(scriptSlots[1].count, 2);
}

TEST_F(InputScript, CrouchHoldFeedsTheLatch) {
    ASSERT_EQ(configSetValue("Input.CrouchMode", 0), 1);
    setenv("QF_INPUTSCRIPT", "3:CHOLD;6:CREL", 1);
    for (int f = 0; f < 3; f++) {
        poll();
        EXPECT_EQ(pl->crouchpos, CROUCH_STAND) << f;
    }
    poll();
    EXPECT_EQ(pl->crouchpos, CROUCH_SQUAT);
    ASSERT_EQ(configSetValue("Input.CrouchMode", 1), 1);
}

TEST_F(InputScript, UseHoldReachesTheDedicatedUse) {
    setenv("QF_INPUTSCRIPT", "2:UHOLD;4:UREL;6:UHOLD", 1);
    static int uses = 0;
    uses = 0;
    g_InteractObserver = [](PropRecord*) { uses++; };
    for (int f = 0; f < 8; f++) {
        poll();
        EXPECT_EQ(uses, f >= 6 ? 2 : f >= 2 ? 1 : 0) << "poll " << f; // rising edges only
    }
    g_InteractObserver = nullptr;
}

TEST_F(InputScript, MillisecondClockAndPulseWidth) {
    setenv("QF_INPUTSCRIPT_MS", "1", 1);
    setenv("QF_INPUTSCRIPT", "1100:A;1200:SDOWN", 1);
    // Clock starts at 1000 ms and moves 16.667 ms a poll: A at 1100..1149 ms.
    for (int f = 0; f < 20; f++) {
        const u32 ms = static_cast<u32>(s_now / 1000);
        const Reading r = poll();
        EXPECT_EQ(r.b, ms >= 1100 && ms < 1150 ? kA : 0) << ms;
        EXPECT_EQ(r.sy, ms >= 1200 ? -80 : 0) << ms;
    }
}

TEST_F(InputScript, RecordThenReplayGivesTheSameReadings) {
    TempDir dir;
    const std::string rec = dir.file("rec.txt");
    setenv("QF_INPUTSCRIPT", "2:A;5:SUP;9:RHOLD,UHOLD;14:SLEFT,RREL;20:Z;24:SNONE,UREL", 1);
    setenv("QF_INPUTRECORD", rec.c_str(), 1);
    std::vector<Reading> original;
    for (int f = 0; f < 30; f++) {
        original.push_back(poll());
    }
    EXPECT_TRUE(logged("QF_INPUTRECORD " + rec + ": recording"));
    inputScriptTestReset();
    inputTestResetState();
    unsetenv("QF_INPUTSCRIPT");
    unsetenv("QF_INPUTRECORD");
    setenv("QF_INPUTREPLAY", rec.c_str(), 1);
    std::vector<Reading> replayed;
    for (int f = 0; f < 30; f++) {
        replayed.push_back(poll());
    }
    EXPECT_EQ(replayed, original);
    EXPECT_TRUE(logged("QF_INPUTREPLAY " + rec + ": playing"));
    EXPECT_FALSE(logged("QF_INPUTREPLAY: end of stream"));
    EXPECT_EQ(poll().b, 0); // past the end: live input again
    EXPECT_TRUE(logged("QF_INPUTREPLAY: end of stream"));
    // Poll 9: R held, stick up since poll 5, Use held.
    const std::string text = readFile(rec);
    EXPECT_NE(text.find("10 0 80 0 0 0 1 0 0.00000 0.00000 0.0000 0.0000 0 0 1.000000\n"), std::string::npos);
}

TEST_F(InputScript, RecordLineFormatRoundTrip) {
    inputRecordLine l{0xA010, -80, 80, 12, -7, 1, 1, 0, 0.125, -2.5, 3.25, -0.5, 5, 6, 1.5, 15};
    char buf[320];
    inputRecordFormat(l, buf, sizeof buf);
    EXPECT_STREQ(buf, "a010 -80 80 12 -7 1 1 0 0.12500 -2.50000 3.2500 -0.5000 5 6 1.500000\n");
    const inputRecordLine back = inputRecordParse(buf);
    EXPECT_EQ(back.fields, 15);
    EXPECT_EQ(back.buttons, 0xA010u);
    EXPECT_EQ(back.lookY, -7);
    EXPECT_EQ(back.mouseFlags, 6u);
    EXPECT_DOUBLE_EQ(back.lookScale, 1.5);
    EXPECT_EQ(inputRecordParse("8000 1").fields, 2);
    EXPECT_EQ(inputRecordParse("").fields, 0);
    EXPECT_EQ(inputRecordParse("zz 1 2").fields, 0);
}

TEST_F(InputScript, ReplaySkipsBadLinesAndEndsAtABlankOne) {
    TempDir dir;
    const std::string path = dir.file("play.txt");
    const std::string longLine(300, '7');
    writeFile(path, "8000 0 0\n"
                    "10000 0 0\n" // buttons beyond 16 bits
                    "4000 0 81\n" // stick out of range
                    "4000 0 0 0 0 0 0 0 nan\n" +
                        longLine + "\n" +
                        "2000 5 -5\n"
                        "\n"
                        "1000 0 0\n");
    setenv("QF_INPUTREPLAY", path.c_str(), 1);
    EXPECT_EQ(poll(), (Reading{kA, 0, 0}));
    EXPECT_EQ(poll(), (Reading{kZ, 5, -5}));
    EXPECT_TRUE(logged("QF_INPUTREPLAY: line 2 out of range, skipped"));
    EXPECT_TRUE(logged("QF_INPUTREPLAY: line 3 out of range, skipped"));
    EXPECT_TRUE(logged("QF_INPUTREPLAY: line 4 out of range, skipped"));
    EXPECT_TRUE(logged("QF_INPUTREPLAY: line 5 longer than 255 characters, skipped"));
    EXPECT_EQ(poll(), (Reading{0, 0, 0}));
    EXPECT_TRUE(logged("QF_INPUTREPLAY: end of stream"));
    EXPECT_EQ(poll(), (Reading{0, 0, 0})); // the line after the blank one is never played
}

TEST_F(InputScript, FilesThatCannotOpenLeaveTheFeatureOff) {
    setenv("QF_INPUTREPLAY", "/nonexistent-dir/replay.txt", 1);
    setenv("QF_INPUTRECORD", "/nonexistent-dir/rec.txt", 1);
    keys[SDL_SCANCODE_SPACE] = 1;
    poll();
    EXPECT_TRUE(logged("QF_INPUTREPLAY /nonexistent-dir/replay.txt: cannot open"));
    EXPECT_TRUE(logged("QF_INPUTRECORD /nonexistent-dir/rec.txt: cannot open"));
}

TEST_F(InputScript, ForcedStick) {
    PropRecord prop{};
    struct Case {
        const char* value;
        bool placed;
        s32 style;
        u16 inB;
        s8 inY;
        u16 wantB;
        s8 wantY;
    };
    const Case cases[] = {
        {"s", true, 1, kCUp | kA, 0, kA, 80}, {"stick", true, 0, 0, -10, 0, 80},
        {"1", true, 1, kA, 40, kA | kCUp, 0}, {"1", true, 3, 0, 0, kCUp, 0},
        {"1", true, 0, kCUp, 0, 0, 80},       {"1", true, 2, kCUp | kB, 5, kB, 80},
        {"1", true, 5, kCUp, 7, kCUp, 7},     {"s", false, 0, kCUp, 3, kCUp, 3},
    };
    for (const Case& c : cases) {
        inputScriptTestReset();
        setenv("QF_FORCESTICK", c.value, 1);
        g_playerPointers[0]->prop = c.placed ? &prop : nullptr;
        pl->cur_player_control_type_0 = c.style;
        u16 b = c.inB;
        s8 x = 9;
        s8 y = c.inY;
        inputAidsForceStick(&b, &x, &y);
        EXPECT_EQ(b, c.wantB) << c.value << " style " << c.style;
        EXPECT_EQ(y, c.wantY) << c.value << " style " << c.style;
        EXPECT_EQ(x, 9);
    }
    g_playerPointers[0]->prop = nullptr;
    unsetenv("QF_FORCESTICK");
    inputScriptTestReset();
    u16 b = kCUp;
    s8 x = 0;
    s8 y = 0;
    g_playerPointers[0]->prop = &prop;
    inputAidsForceStick(&b, &x, &y); // unset: nothing
    EXPECT_EQ(b, kCUp);
    g_playerPointers[0]->prop = nullptr;
}

// The movement probe: the 1st, 31st and 61st snapshot with the first player placed, each
// with the snapshot, the controller layer's reading (nothing read yet: 0) and the player.
TEST_F(InputScript, MovementProbeEveryThirtiethPlacedSnapshot) {
    setenv("QF_D1057PROBE", "1", 1);
    PropRecord prop{};
    prop.pos = {{1.5f, -2.25f, 300.0f}};
    ::player* p = g_playerPointers[0];
    p->field_488.collision_position = {{4.0f, 5.0f, 6.0f}};
    p->field_488.theta_transform = {{0.5f, 0.25f, -1.0f}};
    p->previous_collision_info.collision_position = {{9.0f, 9.0f, 9.0f}}; // not the one printed
    p->headpos = {{0.125f, -0.5f, 2.0f}};
    p->headanim = 3;
    p->standheight = 42.5f;
    p->speedforwards = 0.75f;
    pl->cur_player_control_type_0 = 2;
    mission_timer = 120;
    is_timer_active = 1;
    g_CameraMode = 4;
    g_contPad[0] = {kA, -12, 34, 0};
    p->prop = nullptr;
    inputAidsMovementProbe(); // not placed: not counted
    p->prop = &prop;
    for (int i = 0; i < 61; i++) {
        inputAidsMovementProbe();
    }
    p->prop = nullptr;
    std::vector<std::string> lines;
    for (const std::string& l : log) {
        if (l.rfind("D1057: ", 0) == 0) {
            lines.push_back(l);
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0],
              "D1057: f=1 ct=2 btn=0x8000 stick=(-12,34) ring=(0x0000,0) cam=4 timerAct=1 sf=0.75 mt=120 "
              "pos=(1.5,-2.2,300.0) col=(4.0,5.0,6.0) hp=(0.12,-0.50,2.00) th=(0.50,0.25,-1.00) "
              "hanim=3 sth=42.5");
    EXPECT_EQ(lines[1].rfind("D1057: f=31 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("D1057: f=61 ", 0), 0u);
    g_CameraMode = 0;
    mission_timer = is_timer_active = 0;
}

TEST_F(InputScript, FakeGyroTurnsWithinItsWindow) {
    ASSERT_EQ(configSetValue("Input.GyroMode", 1), 1);
    setenv("QF_GYROFAKE", "30,0@3-6", 1);
    std::vector<float> theta;
    for (int f = 0; f < 10; f++) {
        poll();
        theta.push_back(pl->vv_theta);
    }
    EXPECT_TRUE(logged("QF_GYROFAKE yaw=30.00 pitch=0.00 dps window=3-6"));
    EXPECT_EQ(inputGyroAvailable(), 1);
    // Polls 3-6 turn by the same step, the others not at all.
    const float step = theta[3] - theta[2];
    EXPECT_GT(step, 0.0f);
    for (int f = 1; f < 10; f++) {
        const float d = theta[f] - theta[f - 1];
        if (f >= 3 && f <= 6) {
            EXPECT_FLOAT_EQ(d, step) << f;
        } else {
            EXPECT_EQ(d, 0.0f) << f;
        }
    }
    EXPECT_EQ(pl->vv_verta, 0.0f);

    // Twice the rate, open window, pitch only: pitch moves, yaw stays.
    inputScriptTestReset();
    inputTestResetState();
    tst::clearInputFields(pl);
    pl->outside_watch_menu = 1;
    setenv("QF_GYROFAKE", "0,-10", 1);
    poll();
    poll();
    poll();
    EXPECT_EQ(pl->vv_theta, 0.0f);
    EXPECT_LT(pl->vv_verta, 0.0f);
    EXPECT_TRUE(logged("QF_GYROFAKE yaw=0.00 pitch=-10.00 dps window=0--1"));
    ASSERT_EQ(configSetValue("Input.GyroMode", 0), 1);
}

TEST_F(InputScript, FakeGyroBadValueStaysOff) {
    for (const char* v : {"abc", "5", "nan,1", "1,inf"}) {
        inputScriptTestReset();
        log.clear();
        setenv("QF_GYROFAKE", v, 1);
        EXPECT_EQ(gyroFakeInit(), 0) << v;
        EXPECT_EQ(inputGyroAvailable(), 0) << v;
        EXPECT_FALSE(log.empty()) << v;
    }
}

TEST_F(InputScript, ForcedTwoPlayers) {
    struct Case {
        const char* value;
        s32 stage;
        bool forced;
    };
    const Case cases[] = {
        {"33", 33, true}, {"33", 20, false}, {"1", 20, true},   {"1", 90, true},
        {"0", 33, false}, {"", 33, false},   {"x3", 33, false}, {nullptr, 33, false},
    };
    for (const Case& c : cases) {
        inputScriptTestReset();
        log.clear();
        if (c.value) {
            setenv("QF_FORCE2P", c.value, 1);
        } else {
            unsetenv("QF_FORCE2P");
        }
        selected_num_players = 1;
        gamemode = GAMEMODE_SOLO;
        inputForceNumPlayers(c.stage);
        EXPECT_EQ(selected_num_players, c.forced ? 2 : 1) << (c.value ? c.value : "unset") << " " << c.stage;
        EXPECT_EQ(gamemode, c.forced ? GAMEMODE_MULTI : GAMEMODE_SOLO);
        EXPECT_EQ(logged("QF_FORCE2P: 2 players forced (stage " + std::to_string(c.stage) + ")"), c.forced);
    }
    // Logged once, however many stages it forces.
    inputScriptTestReset();
    log.clear();
    setenv("QF_FORCE2P", "1", 1);
    for (int s = 0; s < 3; s++) {
        selected_num_players = 1;
        inputForceNumPlayers(s);
    }
    EXPECT_EQ(log.size(), 1u);
    selected_num_players = 1;
    gamemode = GAMEMODE_SOLO;
}

// The text's script examples, checked at the polls around each change.
TEST_F(InputScript, ScriptExamplesAsATable) {
    struct Check {
        int poll;
        u16 buttons;
        int sy;
    };
    struct Case {
        const char* script;
        std::vector<Check> checks;
    };
    const Case cases[] = {
        {"30:A;90:SUP;150:SNONE",
         {{29, 0, 0},
          {30, kA, 0},
          {35, kA, 0},
          {36, 0, 0},
          {89, 0, 0},
          {90, 0, 80},
          {149, 0, 80},
          {150, 0, 0}}},
        {"10:RHOLD;40:RREL", {{9, 0, 0}, {10, kR, 0}, {39, kR, 0}, {40, 0, 0}, {60, 0, 0}}},
    };
    for (const Case& c : cases) {
        inputScriptTestReset();
        inputTestResetState();
        setenv("QF_INPUTSCRIPT", c.script, 1);
        int f = 0;
        for (const Check& k : c.checks) {
            Reading r{};
            while (f <= k.poll) {
                r = poll();
                f++;
            }
            EXPECT_EQ(r.b, k.buttons) << c.script << " poll " << k.poll;
            EXPECT_EQ(r.sy, k.sy) << c.script << " poll " << k.poll;
        }
    }
}

// Script mouse motion goes through the real look step: with direct look, gain 1 and a
// 90-degree view, 10 counts turn the heading by 1 degree; the mouse counts as captured.
TEST_F(InputScript, ScriptMouseMotionTurnsThroughTheLookStep) {
    viSetFovY(90.0f);
    ASSERT_EQ(configSetValue("Input.MouseTurnSpeed", 100), 1);
    ASSERT_EQ(configSetValue("Input.MouseDtDecouple", 0), 1);
    inputTestSetCaptured(0);
    setenv("QF_INPUTSCRIPT", "2:MDX10;5:MDX-20;7:MDX0", 1);
    std::vector<float> theta;
    for (int f = 0; f < 9; f++) {
        poll();
        theta.push_back(pl->vv_theta);
    }
    const float want[9] = {0, 0, 1, 2, 3, 1, -1, -1, -1};
    for (int f = 0; f < 9; f++) {
        EXPECT_NEAR(theta[f], want[f], 1e-4) << "poll " << f;
    }
    ASSERT_EQ(configSetValue("Input.MouseTurnSpeed", 50), 1);
    ASSERT_EQ(configSetValue("Input.MouseDtDecouple", 1), 1);
}

// With QF_INPUTSCRIPT_MOUSERATE the motion is per 1/60 s: polls 1/120 s apart turn half as
// far (the first poll has no interval and takes the motion as it is).
TEST_F(InputScript, MouseRateScalesByThePollInterval) {
    viSetFovY(90.0f);
    ASSERT_EQ(configSetValue("Input.MouseTurnSpeed", 100), 1);
    ASSERT_EQ(configSetValue("Input.MouseDtDecouple", 0), 1);
    setenv("QF_INPUTSCRIPT", "0:MDX10", 1);
    setenv("QF_INPUTSCRIPT_MOUSERATE", "1", 1);
    inputComputePad(0, nullptr, nullptr);
    EXPECT_NEAR(pl->vv_theta, 1.0, 1e-4);
    for (int i = 0; i < 4; i++) {
        s_now += 8000; // 0.48 of 1/60 s
        inputComputePad(0, nullptr, nullptr);
    }
    EXPECT_NEAR(pl->vv_theta, 1.0 + 4 * 0.48, 1e-4);
    ASSERT_EQ(configSetValue("Input.MouseTurnSpeed", 50), 1);
    ASSERT_EQ(configSetValue("Input.MouseDtDecouple", 1), 1);
}

// MLB and MRB are mouse buttons 1 and 2: with Aim bound to mouse button 2 the script aims,
// and the recording shows the buttons, the aim flag and the capture flag. The look scale of
// a poll 16,667 us after the previous one is 1/(60 x 0.016667) = 0.999980.
TEST_F(InputScript, ScriptMouseButtonsActAsMouseOneAndTwo) {
    TempDir dir;
    const std::string rec = dir.file("rec.txt");
    ASSERT_EQ(inputBindingSetSlot("Input.Bind.Aim", 0, 512 + 2), 1);
    inputRebuildBinds();
    setenv("QF_INPUTSCRIPT", "1:MLB1;2:MRB1;3:MLB0", 1);
    setenv("QF_INPUTRECORD", rec.c_str(), 1);
    for (int f = 0; f < 4; f++) {
        poll();
    }
    EXPECT_EQ(readFile(rec), "0 0 0 0 0 0 0 0 0.00000 0.00000 0.0000 0.0000 0 0 1.000000\n"
                             "0 0 0 0 0 0 0 0 0.00000 0.00000 0.0000 0.0000 1 4 1.000000\n"
                             "0 0 0 0 0 0 0 0 0.00000 0.00000 0.0000 0.0000 2 5 0.999980\n"
                             "0 0 0 0 0 0 0 0 0.00000 0.00000 0.0000 0.0000 0 4 0.999980\n");
    ASSERT_EQ(inputBindingResetKey("Input.Bind.Aim"), 1);
    inputRebuildBinds();
}

// A recording with mouse, aim and gyro, replayed, turns the player the same way and writes
// the same lines again.
TEST_F(InputScript, ReplayReproducesMouseAimAndGyroFields) {
    TempDir dir;
    const std::string rec1 = dir.file("rec1.txt");
    const std::string rec2 = dir.file("rec2.txt");
    viSetFovY(60.0f);
    ASSERT_EQ(configSetValue("Input.GyroMode", 1), 1);
    ASSERT_EQ(inputBindingSetSlot("Input.Bind.Aim", 0, 512 + 2), 1);
    inputRebuildBinds();
    setenv("QF_INPUTSCRIPT", "1:MDX7,MDY-3;4:MDX5,MRB1;8:MDX-4;11:MDX0;13:A", 1);
    setenv("QF_INPUTSCRIPT_MOUSERATE", "1", 1);
    setenv("QF_GYROFAKE", "20,5@6-9", 1);
    setenv("QF_INPUTRECORD", rec1.c_str(), 1);
    const u64 gaps[] = {16667, 9000, 21000, 16000, 30000, 12000, 16667, 5000};
    std::vector<Reading> original;
    for (int f = 0; f < 16; f++) {
        original.push_back(poll());
        s_now += gaps[f % 8] - 16667;
    }
    const float theta = pl->vv_theta;
    const float verta = pl->vv_verta;
    const float cx = pl->crosshair_x_pos;
    EXPECT_NE(theta, 0.0f);
    EXPECT_NE(verta, 0.0f);
    const std::string text1 = readFile(rec1);

    inputScriptTestReset();
    inputTestResetState();
    tst::clearInputFields(pl);
    pl->outside_watch_menu = 1;
    pl->crouchpos = CROUCH_STAND;
    for (const char* v : kVars) {
        unsetenv(v);
    }
    setenv("QF_INPUTREPLAY", rec1.c_str(), 1);
    setenv("QF_INPUTRECORD", rec2.c_str(), 1);
    std::vector<Reading> replayed;
    for (int f = 0; f < 16; f++) {
        replayed.push_back(poll()); // even spacing: the lines carry the scale and motion
    }
    EXPECT_EQ(replayed, original);
    EXPECT_EQ(readFile(rec2), text1);
    // The lines carry rounded values: the turns agree to far below a hundredth of a degree.
    EXPECT_NEAR(pl->vv_theta, theta, 1e-3);
    EXPECT_NEAR(pl->vv_verta, verta, 1e-3);
    EXPECT_NEAR(pl->crosshair_x_pos, cx, 1e-3);
    ASSERT_EQ(configSetValue("Input.GyroMode", 0), 1);
    ASSERT_EQ(inputBindingResetKey("Input.Bind.Aim"), 1);
    inputRebuildBinds();
}

// A replayed pad look with field 6 set turns the camera directly: 70 with a 90-degree view is
// 3.5 x 90/60 = 5.25 degrees of heading; with field 6 clear nothing turns.
TEST_F(InputScript, ReplayedPadLookTurnsDirectly) {
    TempDir dir;
    const std::string path = dir.file("play.txt");
    const std::string rec = dir.file("rec.txt");
    viSetFovY(90.0f);
    const std::string lines = "0 0 0 70 0 1 0 0 0.00000 0.00000 0.0000 0.0000 0 0 1.000000\n"
                              "0 0 0 -35 35 0 0 0 0.00000 0.00000 0.0000 0.0000 0 0 1.000000\n"
                              "0 0 0 0 -35 1 0 0 0.00000 0.00000 0.0000 0.0000 0 0 1.000000\n";
    writeFile(path, lines);
    setenv("QF_INPUTREPLAY", path.c_str(), 1);
    setenv("QF_INPUTRECORD", rec.c_str(), 1);
    poll();
    EXPECT_FLOAT_EQ(pl->vv_theta, 5.25f);
    poll();
    EXPECT_FLOAT_EQ(pl->vv_theta, 5.25f);
    EXPECT_EQ(pl->vv_verta, 0.0f);
    poll(); // pitch -= 5.25 x -(35/70)^2 = +1.3125 degrees
    EXPECT_FLOAT_EQ(pl->vv_verta, 1.3125f);
    EXPECT_EQ(readFile(rec), lines);
}

// Replay lines whose look scale lies outside what the look step measures are skipped.
TEST_F(InputScript, ReplayRejectsAnImpossibleLookScale) {
    TempDir dir;
    const std::string path = dir.file("play.txt");
    writeFile(path, "8000 0 0 0 0 0 0 0 0 0 0 0 0 0 9.5\n"
                    "4000 0 0 0 0 0 0 0 0 0 0 0 0 0 0.25\n");
    setenv("QF_INPUTREPLAY", path.c_str(), 1);
    EXPECT_EQ(poll().b, kB);
    EXPECT_TRUE(logged("QF_INPUTREPLAY: line 1 out of range, skipped"));
}

// The aim line: one per poll of controller 0 in play with a player, with the script clock.
TEST_F(InputScript, AimLogLine) {
    setenv("QF_AIMLOG", "1", 1);
    setenv("QF_INPUTSCRIPT", "5:A", 1);
    pl->vv_theta = 12.5f;
    pl->vv_verta = -3.25f;
    pl->crosshair_x_pos = 0.25f;
    pl->crosshair_y_pos = -0.5f;
    pl->insightaimmode = 1;
    poll();
    poll();
    EXPECT_TRUE(
        logged("AIMLOG f=0 aim=1 dev=0 drawx=0.250 cx=0.25000 cy=-0.50000 theta=12.5000 verta=-3.2500 "
               "acc=0.0000"));
    EXPECT_TRUE(
        logged("AIMLOG f=1 aim=1 dev=0 drawx=0.250 cx=0.25000 cy=-0.50000 theta=12.5000 verta=-3.2500 "
               "acc=0.0000"));
    log.clear();
    current_menu = 3; // a menu: no line
    poll();
    current_menu = MENU_RUN_STAGE;
    tst::usePlayers(0); // no player: no line
    poll();
    tst::usePlayers(1);
    EXPECT_TRUE(log.empty());
}

// A script that aims with the mouse moves the free crosshair, and the gun code's crosshair
// query answers for it although no real mouse is captured: 3 polls of 5 counts with gain
// 38/2920 put the crosshair at 15 x 0.0130137 = 0.195205 units, 0.0378348 of R.
TEST_F(InputScript, ScriptedAimMovesTheFreeCrosshair) {
    ASSERT_EQ(inputBindingSetSlot("Input.Bind.Aim", 0, 512 + 2), 1);
    inputRebuildBinds();
    inputTestSetCaptured(0);
    setenv("QF_INPUTSCRIPT", "0:MRB1,MDX5;3:MRB1", 1);
    for (int f = 0; f < 5; f++) {
        poll();
    }
    f32 tx = 0.0f;
    f32 ty = 1.0f;
    EXPECT_EQ(portMouseAimOrvGetTurn(&tx, &ty), 1);
    EXPECT_NEAR(tx, 0.0378348, 1e-6);
    EXPECT_EQ(ty, 0.0f);
    ASSERT_EQ(inputBindingResetKey("Input.Bind.Aim"), 1);
    inputRebuildBinds();
}

} // namespace
