// Monitor screens: script runs frame by frame with a scripted random (pauses, glides, yields,
// restarts, chains, turns), the numbering and chain tables, the drawn screen's sub-list, the
// console screen nodes damage leaves alone, and the frame's tracers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "game/chr/chrrecord.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/beam.h"
#include "game/prop/chrprop.h"
#include "game/prop/monitor.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// ---- seams ----
namespace {
std::deque<u32> s_random; // the draws the next runs get; 0 once they are used up
// Counts every call, including those answered with 0 once the queue is dry, so a test can tell how
// many chances a script took as well as how they fell.
s32 s_draws = 0;
Vertex s_vertices[4];
bool s_vertexPoolEmpty = false;
std::vector<const BeamRecord*> s_beams;
s32 s_curPlayer = 0;
// The one prop that counts as player 1's body; any other pointer is reported as player 0. No
// fixture resets it, so the tracer test puts it back to null itself.
PropRecord* s_bodyOfPlayer1 = nullptr;
// Top byte of the marker that texSelect writes. The format is packed from bit 16, the depth mode
// from bit 8 and the last argument from bit 0, so kind 2 with mode 1 and ulst 2 gives 0xAC020102.
constexpr u64 kTexMark = 0xAC000000u;

u64 addr(const void* p) {
    return static_cast<u64>(reinterpret_cast<uintptr_t>(p));
}
} // namespace

u32 randomGetNext(void) {
    s_draws++;
    if (s_random.empty()) {
        return 0;
    }
    const u32 r = s_random.front();
    s_random.pop_front();
    return r;
}
void* dynAllocateVertices(s32 /*count*/) {
    return s_vertexPoolEmpty ? nullptr : s_vertices;
}
// One marker command in place of the texture selection: its format and depth mode, the picture.
Gfx_le* texSelect(Gfx_le** gdlptr, sImageTableEntry* image, s32 kind, s32 zbufferMode, u32 ulst) {
    // The write position moves on by exactly one command, and the caller sees it both through the
    // pointer and as the result. The draw tests count on this when they expect eight commands in
    // all.
    Gfx_le* g = *gdlptr;
    g->w0 = kTexMark | static_cast<u64>(kind) << 16 | static_cast<u64>(zbufferMode) << 8 | ulst;
    g->w1 = addr(image);
    *gdlptr = g + 1;
    return *gdlptr;
}
Gfx_le* sub_GAME_7F061E18(Gfx_le* gdl, BeamRecord* beam, s32 zbufmode) {
    EXPECT_EQ(zbufmode, 1);
    s_beams.push_back(beam);
    // Leaves the command unwritten and just moves on by one, so the distance from the start to the
    // returned pointer equals the number of tracers drawn.
    return gdl + 1;
}
s32 get_cur_playernum(void) {
    return s_curPlayer;
}
s32 getPlayerPointerIndex(PropRecord* prop) {
    return prop == s_bodyOfPlayer1 ? 1 : 0;
}

namespace {

constexpr f32 kTwoPi = 6.2831855f;
u32 col(u32 r, u32 g, u32 b, u32 a) {
    return r << 24 | g << 16 | b << 8 | a;
}
// The controller's picture field holds the script's picture number cast to a pointer, not an
// address, so it can be read back as a plain number.
u32 img(const MonitorRecord& m) {
    return static_cast<u32>(reinterpret_cast<uintptr_t>(m.tconfig));
}

// Base for the script tests. Each test gets a new fixture, so m starts as a copy of the initial
// controller; a test that needs a fresh one for each case has to copy it again itself. The two
// clock globals outlive the fixture, so they are saved before a test and put back after it.
class Screen : public ::testing::Test {
  protected:
    MonitorRecord m = g_InitialMonitorAnimController;
    s32 clock_ = 0;
    f32 delta_ = 0;
    void SetUp() override {
        clock_ = g_ClockTimer;
        delta_ = g_JP_GlobalTimerDelta;
        s_random.clear();
        s_draws = 0;
    }
    void TearDown() override {
        g_ClockTimer = clock_;
        g_JP_GlobalTimerDelta = delta_;
    }
    // One draw of the screen in a frame of `ticks`.
    void frame(s32 ticks) {
        g_ClockTimer = ticks;
        g_JP_GlobalTimerDelta = static_cast<f32>(ticks);
        // The script goes first, so a glide that it starts already moves in the same frame, and a
        // stop takes effect before the centres move again. With the two calls swapped the scroll
        // tests would see other positions.
        monitorRunScript(&m);
        monitorUpdateGlides(&m);
    }
    void frames(s32 n, s32 ticks) {
        for (s32 i = 0; i < n; i++) {
            frame(ticks);
        }
    }
    // Points the controller at a bare word list, which must outlive the frames that run it. Tests
    // that start a second list on the same controller need this to rewind to word 0 as well: a
    // leftover offset would land in the middle of the new list.
    void start(const u32* script) { save_ptr_monitor_ani_code_to_obj_ani_slot(&m, script); }
};

TEST(MonitorTables, TheNumberingAndTheChainTableNameTheSameScripts) {
    // Chain entry -> the script number of the same name; -1 for the radar's three subs, which
    // have no number.
    const s32 chainToNumber[kMonitorChainCount] = {3,  4,  5,  6,  7,  8,  9,  10, 17, 23, 39, 40,
                                                   41, 42, 43, 44, 45, -1, -1, -1, 38, 37, 36, 34,
                                                   35, 28, 26, 27, 31, 29, 30, 33, 24, 25, 32};
    for (s32 i = 0; i < kMonitorChainCount; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(monitorChainScript(i), nullptr);
        if (chainToNumber[i] >= 0) {
            // Compares addresses, not contents. Both tables must lead to the same array, since
            // other tests recognise the running script by comparing m.cmdlist with a table entry.
            EXPECT_EQ(monitorChainScript(i), monitorScript(chainToNumber[i]));
        }
    }
    EXPECT_EQ(monitorChainScript(35), nullptr);
    EXPECT_EQ(monitorScript(52), nullptr);
    // A few scripts word for word.
    const u32 off[] = {TVCMD_SETTEXTURE, 28, TVCMD_SETCOLOUR, col(0, 128, 0, 0), 1,
                       TVCMD_PAUSE,      5,  TVCMD_RESTART};
    const u32 black[] = {TVCMD_SETTEXTURE, 0, TVCMD_SETCOLOUR, col(0, 0, 0, 255), 0, TVCMD_YIELD};
    const u32 radar[] = {TVCMD_SETTEXTURE, 48, TVCMD_SETCOLOUR, col(10, 150, 10, 254), 1,
                         TVCMD_SETCMDLIST, 18};
    struct Case {
        s32 n;
        const u32* words;
        size_t len;
    };
    for (const Case& c : {Case{20, off, std::size(off)}, Case{51, black, std::size(black)},
                          Case{11, radar, std::size(radar)}}) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(std::vector<u32>(monitorScript(c.n), monitorScript(c.n) + c.len),
                  std::vector<u32>(c.words, c.words + c.len));
    }
}

TEST_F(Screen, SetImageByNumStartsTheScriptAndKeepsTheRest) {
    struct Case {
        s32 n, script;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {23, 23}, {51, 51}, {52, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Values that a fresh controller does not have, so the checks below can tell the field
        // that is reset (the offset) from those that are kept (picture and red).
        m.offset = 7;
        m.tconfig = reinterpret_cast<sImageTableEntry*>(uintptr_t{30});
        m.red = 12;
        testing::internal::CaptureStderr();
        monitorSetImageByNum(&m, c.n);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("is not in the table; showing script 0") != std::string::npos, c.n != c.script)
            << log;
        EXPECT_EQ(m.cmdlist, monitorScript(c.script));
        EXPECT_EQ(m.offset, 0);
        EXPECT_EQ(img(m), 30u);
        EXPECT_EQ(m.red, 12);
    }
}

TEST_F(Screen, APauseEndsTheRunUntilMoreThanItsTicksHavePassed) {
    // Red bar graph: picture 30, colour over 1 tick, scroll 640/1024 over 1 tick, pause 10, restart.
    monitorSetImageByNum(&m, 8);
    frame(1);
    // Texture takes two words, colour three and scroll three, so the pause sits at word 8. While
    // it waits the offset stays on the pause's own opcode, not on the word after it.
    EXPECT_EQ(m.offset, 8);
    EXPECT_EQ(m.pause60, 10);
    EXPECT_EQ(img(m), 30u);
    // The centre starts at 0.5 and 640/1024 is 0.625. A one-tick scroll lands within the frame
    // that starts it, hence 1.125 at once.
    EXPECT_FLOAT_EQ(m.xmid, 1.125f);
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(64, 64, 0, 255));
    frames(10, 1); // ten ticks: not more than ten yet
    EXPECT_EQ(m.offset, 8);
    EXPECT_EQ(m.pause60, 0);
    EXPECT_FLOAT_EQ(m.xmid, 1.125f);
    frame(1); // the eleventh: past the pause, restart, scroll again, the next pause
    EXPECT_EQ(m.offset, 8);
    EXPECT_EQ(m.pause60, 10);
    EXPECT_FLOAT_EQ(m.xmid, 1.75f);
    // A long frame ends a pause at once.
    frame(11);
    // Eleven ticks exceed the ten left, so the pause ends, the script restarts and adds another
    // 0.625 (1.75 to 2.375), then stops at a full new pause. The surplus tick is not taken off the
    // new pause.
    EXPECT_EQ(m.pause60, 10);
    EXPECT_FLOAT_EQ(m.xmid, 2.375f);
}

TEST_F(Screen, PauseZeroWaitsForOneFrameWithATick) {
    const u32 script[] = {TVCMD_PAUSE, 0, TVCMD_SETTEXTURE, 5, TVCMD_YIELD};
    start(script);
    struct Step {
        s32 ticks;
        u16 offset;
        u32 image;
    };
    // Each row is one frame: its ticks, then the offset and picture after it. The first frame only
    // reaches the pause, so its tick does not count; the two frames without a tick hold it; the
    // next tick lets the run go on to the picture and stop on the yield at word 4.
    const Step steps[] = {{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 4, 5}, {3, 4, 5}};
    for (const Step& s : steps) {
        frame(s.ticks);
        EXPECT_EQ(m.offset, s.offset);
        EXPECT_EQ(img(m), s.image);
    }
}

TEST_F(Screen, AGlideOfNoTicksLandsAtTheNextUpdateEvenWithoutATick) {
    // Red brightening: picture 49, both scales to 512/1024 at once, colour to (220, 40, 40) over 60.
    monitorSetImageByNum(&m, 46);
    frame(0);
    EXPECT_EQ(m.xscale, 0.5f);
    EXPECT_EQ(m.yscale, 0.5f);
    EXPECT_EQ(m.xscaleinc, 0.0f);
    EXPECT_EQ(m.xscalefrac, 1.0f);
    // A length of 0 must not end up as a divisor: an infinity or a NaN in these two fields would
    // fail here even if the scale itself looked right.
    EXPECT_TRUE(std::isfinite(m.yscaleinc) && std::isfinite(m.yscalefrac));
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(255, 255, 255, 255)) << "no tick, no colour change";
    frame(30); // half the colour glide: each channel 255 + truncate((new - 255) / 2)
    // Red moves by (220 - 255) / 2 = -17.5, cut to -17, giving 238; green and blue by (40 - 255) /
    // 2 = -107.5, cut to -107, giving 148. Rounding down instead would give 237 and 147.
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(238, 148, 148, 255));
    frame(30);
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(220, 40, 40, 255));
    EXPECT_EQ(m.colinc, 0.0f);
    EXPECT_EQ(m.colfrac, 1.0f);
}

TEST_F(Screen, StopScrollHoldsBothCentresWhereTheyAre) {
    // Words 0 to 5 are the two scrolls, 6 and 7 the pause, 8 the stop and 9 the yield. The pause
    // of 4 is over after one more frame of 5 ticks, when the scrolls of 10 ticks are only half
    // done.
    const u32 script[] = {TVCMD_SCROLLRELX,        1024,       10,          TVCMD_SCROLLRELY,
                          static_cast<u32>(-1024), 10,         TVCMD_PAUSE, 4,
                          TVCMD_STOPSCROLL,        TVCMD_YIELD};
    start(script);
    frame(5); // half way: x 0.5 -> 1.5, y 0.5 -> -0.5
    EXPECT_FLOAT_EQ(m.xmid, 1.0f);
    EXPECT_FLOAT_EQ(m.ymid, 0.0f);
    // These ten ticks would carry the centres on to 1.5 and -0.5 if the stop did not run before
    // the glides in the first of the two frames.
    frames(2, 5);
    EXPECT_EQ(m.offset, 9);
    EXPECT_FLOAT_EQ(m.xmid, 1.0f);
    EXPECT_FLOAT_EQ(m.ymid, 0.0f);
    EXPECT_EQ(m.xmidinc, 0.0f);
    EXPECT_EQ(m.ymidinc, 0.0f);
}

TEST_F(Screen, BlackSolidStaysOnItsYieldUntilAnotherScriptIsChosen) {
    m.red = m.green = m.blue = 90;
    monitorSetImageByNum(&m, 51);
    frame(0);
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(0, 0, 0, 255));
    frames(200, 3);
    EXPECT_EQ(m.cmdlist, monitorScript(51));
    // Word 5 is the yield. The run comes back to it each frame, so the offset stays put however
    // many ticks pass.
    EXPECT_EQ(m.offset, 5);
    EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(0, 0, 0, 255));
    EXPECT_EQ(img(m), 0u);
    monitorSetImageByNum(&m, 20);
    frame(1);
    EXPECT_EQ(img(m), 28u);
    EXPECT_EQ(m.alpha, 0);
}

TEST_F(Screen, AnOpcodeOutsideTheLanguageEndsEveryRunOnIt) {
    // The bare 16 at word 2 is no opcode. Had the runner stepped over it, the picture would become
    // 4; instead the offset stays at 2 and the next frames meet the same word again.
    const u32 script[] = {TVCMD_SETTEXTURE, 3, 16, TVCMD_SETTEXTURE, 4, TVCMD_YIELD};
    start(script);
    frames(3, 1);
    EXPECT_EQ(m.offset, 2);
    EXPECT_EQ(img(m), 3u);
}

TEST_F(Screen, TheRadarChainsThroughItsPartsByTheRandomDraws) {
    // Radar: picture 48, green, then radar sub 2 (a colour) and sub 3: turn 182, pause 1, then sub 1
    // at 1310 in 65,536, sub 2 at 5242, else the turn again.
    const f32 turn = 182 * kTwoPi / 65536;
    struct Case {
        const char* what;
        std::vector<u32> draws;
        s32 drawsUsed;
        u8 greenTarget;
    };
    // A chance looks at the upper 16 bits of a draw: 1309 with a lower half full of ones is still
    // below 1310, while 1310 with an empty lower half is not. The same goes for 5241 and 5242 in
    // the second chance, which draws only after the first has failed.
    const Case cases[] = {
        {"sub 1 just taken", {1309u << 16 | 0xFFFF}, 1, 255},
        {"sub 1 just missed, sub 2", {1310u << 16, 5241u << 16}, 2, 100},
        {"neither: restart", {0xFFFFFFFFu, 5242u << 16}, 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = g_InitialMonitorAnimController;
        monitorSetImageByNum(&m, 11);
        frame(1);
        EXPECT_EQ(m.cmdlist, monitorChainScript(19));
        EXPECT_EQ(m.offset, 2);
        EXPECT_EQ(img(m), 48u);
        EXPECT_NEAR(m.rot, turn, 1e-6);
        // The first colour was replaced before any update: from white toward (10, 100, 10, 254).
        EXPECT_EQ(col(m.red, m.green, m.blue, m.alpha), col(243, 248, 243, 255));
        // A pause of 1 ends only when more than one tick has passed, so this frame runs it down to
        // 0 and the next one goes on to the chances.
        frame(1);
        EXPECT_EQ(m.pause60, 0);
        s_random.assign(c.draws.begin(), c.draws.end());
        s_draws = 0;
        frame(1);
        EXPECT_EQ(s_draws, c.drawsUsed);
        // All three routes end on the pause of sub 3 after one more turn; the draws used and the
        // colour target show whether sub 1 was taken.
        EXPECT_EQ(m.cmdlist, monitorChainScript(19));
        EXPECT_EQ(m.offset, 2);
        EXPECT_EQ(m.pause60, 1);
        EXPECT_EQ(m.greennew, c.greenTarget);
        EXPECT_NEAR(m.rot, 2 * turn, 1e-6);
    }
}

TEST_F(Screen, AnImageScriptGoesOnToTheTintWhetherOrNotItsJumpIsTaken) {
    // Shuttle 1: picture 17 for 20 ticks, then chain entry 23 (the tint) at 65,535 in 65,536.
    struct Case {
        const char* what;
        std::vector<u32> draws;
        u8 redTarget;
    };
    const Case cases[] = {
        // The jump is taken, then the tint's first (red) chance.
        {"taken, red", {0, 0}, 200},
        // Not taken (the one draw in 65,536): the tint all the same, which misses its three
        // colours and goes grey.
        {"not taken, grey", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = g_InitialMonitorAnimController;
        monitorSetImageByNum(&m, 24);
        frame(1);
        EXPECT_EQ(img(m), 17u);
        EXPECT_EQ(m.pause60, 20);
        s_random.assign(c.draws.begin(), c.draws.end());
        // Twenty-one ticks exceed the pause of 20. Within this one frame the script rolls its
        // jump, the tint rolls its colours, and the run stops on the pause at the start of chain
        // entry 20.
        frame(21);
        EXPECT_EQ(m.cmdlist, monitorChainScript(20)) << "scroll or zoom, waiting 50 ticks";
        EXPECT_EQ(m.offset, 0);
        EXPECT_EQ(m.pause60, 50);
        EXPECT_EQ(m.redold, 255);
        EXPECT_EQ(m.rednew, c.redTarget);
        // Both tints aim at red 200, so green is what tells them apart: 50 for the red tint, 200
        // for the grey one.
        EXPECT_EQ(m.greennew, c.draws[0] == 0 ? 50 : 200);
    }
}

TEST_F(Screen, TurnsWrapIntoOneRevolutionAndScaleWithTheTicks) {
    struct Case {
        s32 angle, ticks;
        f32 rot;
    };
    // 16384 is a quarter of 65,536. The angle counts once for each tick and the result is wrapped,
    // so five quarters come out as one quarter, and a quarter backwards from 0 becomes three
    // quarters instead of a negative angle.
    const Case cases[] = {
        {16384, 1, kTwoPi / 4},
        {16384, 3, 3 * kTwoPi / 4},
        {16384, 5, kTwoPi / 4},      // 1.25 turns
        {-16384, 1, 3 * kTwoPi / 4}, // backwards from 0
        {8192, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle * 10 + c.ticks);
        m = g_InitialMonitorAnimController;
        const u32 script[] = {TVCMD_ROTATEREL, static_cast<u32>(c.angle), TVCMD_YIELD};
        start(script);
        frame(c.ticks);
        EXPECT_NEAR(m.rot, c.rot, 1e-5);
        EXPECT_GE(m.rot, 0.0f);
        EXPECT_LT(m.rot, kTwoPi);
    }
    // An absolute angle is not scaled by the ticks: 49152 / 65536 is three quarters of a turn, and
    // it is set even in a frame without a tick.
    const u32 abs[] = {TVCMD_ROTATEABS, 49152, TVCMD_YIELD};
    start(abs);
    frame(0);
    EXPECT_NEAR(m.rot, 3 * kTwoPi / 4, 1e-5);
}

// ---- drawing ----
class DrawnScreen : public Screen {
  protected:
    ModelRoData data{};
    ModelNode node{};
    ModelFileHeader file{};
    Model model{};
    // The model's read-write words, the first of them seen as the screen's collision record.
    union {
        // The node's RwDataIndex is 0, so its record begins at the first word: what the drawing
        // code writes through the model's data pointer can be read back through rec.
        u32 words[8];
        ModelRwData_DisplayList_CollisionRecord rec;
    } rwdata{};
    RenderPosView matrices[1]{};
    Vertex quad[4]{};
    sImageTableEntry pictures[kMonitorImageCount]{};
    sImageTableEntry* savedImages = nullptr;
    std::vector<Gfx_le> buf = std::vector<Gfx_le>(64);

    void SetUp() override {
        Screen::SetUp();
        savedImages = monitorimages;
        for (s32 i = 0; i < 4; i++) {
            quad[i].coord = {{static_cast<s16>(i * 10), static_cast<s16>(i * 20), static_cast<s16>(-i)}};
        }
        data.DisplayListCollision.Vertices = quad;
        data.DisplayListCollision.numVertices = 4;
        data.DisplayListCollision.RwDataIndex = 0;
        node.Opcode = MODELNODE_OPCODE_DLCOLLISION;
        node.Data = &data;
        model.obj = &file;
        model.datas = rwdata.words;
        model.rwdatalen = 8;
        model.render_pos = matrices;
        pictures[3].index = 1234;
        pictures[3].width = 64;
        pictures[3].height = 32;
        pictures[4] = pictures[3];
        // Picture 4 keeps its size but has index 0, which makes it the empty row.
        pictures[4].index = 0;
        monitorimages = pictures;
        s_vertexPoolEmpty = false;
        std::fill(std::begin(s_vertices), std::end(s_vertices), Vertex{});
    }
    void TearDown() override {
        monitorimages = savedImages;
        Screen::TearDown();
    }
    Gfx_le* draw(s32 depthMode = 1, s32 opaqueFormat = 1) {
        g_ClockTimer = 1;
        g_JP_GlobalTimerDelta = 1;
        return process_monitor_animation_microcode(&model, &node, &m, buf.data(), depthMode, opaqueFormat);
    }
    ModelRwData_DisplayList_CollisionRecord& rw() { return rwdata.rec; }
};

TEST_F(DrawnScreen, TheScreenIsASubListBranchedOver) {
    struct Case {
        const char* what;
        u32 alpha;
        s32 depthMode, opaqueFormat, format;
    };
    // Full alpha takes the format that the caller passes for opaque screens; 254 already counts as
    // translucent and gets format 2 although the caller passed 1.
    const Case cases[] = {
        {"opaque", 255, 8, 1, 1},
        {"opaque, another format", 255, 0, 3, 3},
        {"translucent", 254, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = g_InitialMonitorAnimController;
        const u32 s[] = {TVCMD_SETTEXTURE, 3, TVCMD_SETCOLOUR, col(10, 20, 30, c.alpha), 0, TVCMD_YIELD};
        start(s);
        Gfx_le* end = draw(c.depthMode, c.opaqueFormat);
        ASSERT_EQ(end, buf.data() + 8);
        // Command 0 leads straight to the place after the eight commands, so the main list passes
        // over the sub-list in 1 to 7. The record's gdl points at command 1, the start of that
        // sub-list.
        const u64 expected[8][2] = {
            {0x06010000u, addr(buf.data() + 8)},
            {0xB7000000u, 0x00002000u},
            {kTexMark | static_cast<u64>(c.format) << 16 | static_cast<u64>(c.depthMode) << 8 | 2,
             addr(&pictures[3])},
            {0x01020040u, addr(matrices)},
            {0xBC001006u, addr(s_vertices)},
            {0x04300040u, 0x04000000u},
            {0xB1000032u, 0x00002010u},
            {0xB8000000u, 0},
        };
        for (s32 i = 0; i < 8; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(buf[i].w0, expected[i][0]);
            EXPECT_EQ(buf[i].w1, expected[i][1]);
        }
        EXPECT_EQ(rw().Vertices, s_vertices);
        EXPECT_EQ(rw().gdl, addr(buf.data() + 1));
        for (s32 k = 0; k < 4; k++) {
            EXPECT_EQ(s_vertices[k].coord.x, quad[k].coord.x);
            EXPECT_EQ(s_vertices[k].coord.y, quad[k].coord.y);
            EXPECT_EQ(s_vertices[k].coord.z, quad[k].coord.z);
            EXPECT_EQ(col(s_vertices[k].r, s_vertices[k].g, s_vertices[k].b, s_vertices[k].a),
                      col(10, 20, 30, c.alpha));
        }
    }
}

TEST_F(DrawnScreen, TheOffScreenDrawsTranslucent) {
    monitorSetImageByNum(&m, 20);
    draw(1, 1);
    EXPECT_EQ(m.alpha, 0);
    EXPECT_EQ(buf[2].w0 >> 16 & 0xFF, 2u);
}

TEST_F(DrawnScreen, TheWindowsCornersAtFortyFiveDegreeStepsAndTheFirstTurnMovesThem) {
    // Picture 3 is 64 x 32 texels: 2048 x 1024 in texture units for a whole picture.
    struct Case {
        const char* what;
        s32 angle;
        s16 s[4], t[4];
    };
    // Picture units for the least turn: the centre is (1024, 512), and the corners lie 1024 x
    // 1.4142 = 1448 across or 512 x 1.4142 = 724 up and down from it. That gives 1024 + 1448 =
    // 2472 and 512 + 724 = 1236.
    const Case cases[] = {
        // rot 0: the window's corners.
        {"no turn", 0, {2048, 0, 0, 2048}, {1024, 1024, 0, 0}},
        // 1/65536 of a turn: corner 0 jumps to the right, 1.4142 half-widths out.
        {"the least turn", 1, {2472, 1023, -424, 1024}, {512, 1236, 511, -212}},
        // An eighth of a turn: the corners come back to (nearly) the window's.
        {"an eighth", 8192, {2047, 0, 0, 2047}, {1023, 1023, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m = g_InitialMonitorAnimController;
        const u32 s[] = {TVCMD_SETTEXTURE, 3, TVCMD_ROTATEREL, static_cast<u32>(c.angle), TVCMD_YIELD};
        start(s);
        draw();
        for (s32 k = 0; k < 4; k++) {
            SCOPED_TRACE(k);
            EXPECT_EQ(s_vertices[k].s, c.s[k]);
            EXPECT_EQ(s_vertices[k].t, c.t[k]);
        }
    }
}

TEST_F(DrawnScreen, AWindowMovedAndScaledMapsOntoThePicture) {
    // Centre (0.25, 0.75), size (0.5, 0.25): corners at U 0.5 / 0 and V 0.875 / 0.625.
    const u32 s[] = {TVCMD_SETTEXTURE,
                     3,
                     TVCMD_SCROLLABSX,
                     256,
                     0,
                     TVCMD_SCROLLABSY,
                     768,
                     0,
                     TVCMD_SCALEABSX,
                     512,
                     0,
                     TVCMD_SCALEABSY,
                     256,
                     0,
                     TVCMD_YIELD};
    start(s);
    draw();
    // In texture units: 0.5 x 2048 = 1024 across, and 0.875 x 1024 = 896 and 0.625 x 1024 = 640
    // down.
    const s16 es[4] = {1024, 0, 0, 1024}, et[4] = {896, 896, 640, 640};
    for (s32 k = 0; k < 4; k++) {
        EXPECT_EQ(s_vertices[k].s, es[k]);
        EXPECT_EQ(s_vertices[k].t, et[k]);
    }
}

TEST_F(DrawnScreen, WithoutThePictureTableTheScreenDrawsUntextured) {
    monitorimages = nullptr;
    const u32 s[] = {TVCMD_SETTEXTURE, 3, TVCMD_YIELD};
    start(s);
    // The list keeps its eight commands without a picture; the image pointer is null and the
    // texture coordinates are 0.
    ASSERT_EQ(draw(), buf.data() + 8);
    EXPECT_EQ(buf[2].w1, 0u);
    for (const Vertex& v : s_vertices) {
        EXPECT_EQ(v.s, 0);
        EXPECT_EQ(v.t, 0);
    }
    // A number past the table's fifty pictures, or an empty row: untextured too.
    monitorimages = pictures;
    for (u32 n : {60u, 4u}) {
        SCOPED_TRACE(n);
        const u32 other[] = {TVCMD_SETTEXTURE, n, TVCMD_YIELD};
        start(other);
        draw();
        EXPECT_EQ(buf[2].w1, 0u);
        EXPECT_EQ(s_vertices[0].s, 0);
    }
}

TEST_F(DrawnScreen, NothingRunsOrDrawsOnAnotherNodeAndNothingDrawsWithoutVertices) {
    monitorSetImageByNum(&m, 8);
    // The node is checked before the script runs, the vertices after it: the first draw leaves the
    // offset at 0, the second brings it to the pause at word 8. Both return the buffer pointer
    // unmoved.
    node.Opcode = MODELNODE_OPCODE_DL;
    EXPECT_EQ(draw(), buf.data());
    EXPECT_EQ(m.offset, 0) << "a screen advances only when drawn";
    node.Opcode = MODELNODE_OPCODE_DLCOLLISION;
    s_vertexPoolEmpty = true;
    EXPECT_EQ(draw(), buf.data());
    EXPECT_EQ(m.offset, 8) << "the script ran";
    EXPECT_EQ(rw().gdl, 0u);
}

TEST(MonitorNodes, TheConsolesScreenNodesAreLeftUndeformed) {
    ModelNode nodes[5]{};
    ModelNode* switches[5] = {&nodes[0], &nodes[1], &nodes[2], &nodes[3], &nodes[4]};
    ModelSkeleton other{};
    struct Case {
        ModelSkeleton* skeleton;
        s32 expected[5];
    };
    // A 0 marks a screen node, which damage must not deform. The one-screen console has its screen
    // at switch 0, the four-screen one at switches 0 to 3; a model with another skeleton has none.
    const Case cases[] = {
        {&skeleton_console_one_screen, {0, 1, 1, 1, 1}},
        {&skeleton_console_four_screen, {0, 0, 0, 0, 1}},
        {&other, {1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        ModelFileHeader file{};
        file.Skeleton = c.skeleton;
        file.Switches = switches;
        file.numSwitches = 5;
        for (s32 i = 0; i < 5; i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(sub_GAME_7F04B590(&file, &nodes[i]), c.expected[i]);
        }
    }
    ModelFileHeader two{};
    two.Skeleton = &skeleton_console_four_screen;
    two.Switches = switches;
    // The array still lists five nodes, so only the count can keep switch 2 from being taken for a
    // screen.
    two.numSwitches = 2;
    EXPECT_EQ(sub_GAME_7F04B590(&two, &nodes[2]), 1) << "only switches the file has";
}

TEST(MonitorTracers, EveryTracerFromTheTailButTheViewersOwnBody) {
    PropRecord* savedTail = g_ActivePropsTail;
    auto guard = std::make_unique<ChrRecord>();
    auto body0 = std::make_unique<ChrRecord>();
    auto body1 = std::make_unique<ChrRecord>();
    AutogunRecord gun{}, bare{};
    ObjectRecord crate{};
    alignas(8) u8 gunBeam[48] = {};
    gun.base.header.type = PROPDEF_AUTOGUN;
    gun.beam = gunBeam;
    bare.base.header.type = PROPDEF_AUTOGUN; // no tracer allocated
    crate.header.type = PROPDEF_AMMO;
    PropRecord props[6]{};
    props[0].type = PROP_TYPE_CHR, props[0].chr = guard.get();
    props[1].type = PROP_TYPE_OBJ, props[1].obj = &gun.base;
    props[2].type = PROP_TYPE_VIEWER, props[2].chr = body0.get();
    props[3].type = PROP_TYPE_OBJ, props[3].obj = &crate;
    props[4].type = PROP_TYPE_VIEWER, props[4].chr = body1.get();
    props[5].type = PROP_TYPE_OBJ, props[5].obj = &bare.base;
    // Linked backwards, so a walk from the tail meets props 5 down to 0.
    for (s32 i = 1; i < 6; i++) {
        props[i].prev = &props[i - 1];
    }
    g_ActivePropsTail = &props[5];
    s_bodyOfPlayer1 = &props[4];
    struct Case {
        s32 player;
        std::vector<const BeamRecord*> beams;
    };
    const auto* gb = reinterpret_cast<const BeamRecord*>(gunBeam);
    // The gun without a beam and the crate add nothing. For player 0 the body at prop 2 is left
    // out, for player 1 the one at prop 4. Either way two characters give two beams each and the
    // gun one, five in all.
    const Case cases[] = {
        {0, {&body1->beams[0], &body1->beams[1], gb, &guard->beams[0], &guard->beams[1]}},
        {1, {&body0->beams[0], &body0->beams[1], gb, &guard->beams[0], &guard->beams[1]}},
    };
    Gfx_le gdl[16];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player);
        s_curPlayer = c.player;
        s_beams.clear();
        EXPECT_EQ(weaponRenderTracers(gdl), gdl + c.beams.size());
        EXPECT_EQ(s_beams, c.beams);
    }
    // The props are local to this test, so the global list must not keep pointing at them.
    g_ActivePropsTail = savedTail;
    s_bodyOfPlayer1 = nullptr;
    s_curPlayer = 0;
}

} // namespace
