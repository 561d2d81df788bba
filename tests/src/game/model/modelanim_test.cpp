// Animation playback: bit decoding and mirroring, root-motion fields, frame constraints,
// start frames, ramps and fades over ticks, loop wraps, the frame fetch and its refusals, and
// the D311, D156 and D329 lines.
#include "game/model/modelanim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/memp.h"
#include "fixtures.h"
#include "game/model/modelmgr.h"
#include "game/player/tolvhead.h"
#include "game/player/player.h"
#include "kernel/port_addr.h"
#include "model_builder.h"
#include "players.h"

using ::testing::HasSubstr;

namespace {

// Tests animation playback from the packed bits up to the root position. The first part reads
// angles and root-motion fields out of records made by tst::AnimBuilder, then checks frame limits
// and the tick on a bare Model from fresh; the second uses Walker, a model with one root node, to
// see root keys move. Data goes through place, which takes stage memory, so the fixture's SetUp
// has to run first. Messages about refused data are caught with tst::stderrOf, and since repeats
// stay silent, SetUp also resets what has been logged.
constexpr f32 kTwoPi = 6.2831855f;

// Bytes in console memory, addressed through the mirror (negative: "already in memory").
u32 place(const std::string& bytes) {
    u8* p = static_cast<u8*>(mempAllocBytesInBank(static_cast<u32>(bytes.size()) + 16, MEMPOOL_STAGE));
    memcpy(p, bytes.data(), bytes.size());
    // The low 32 bits of the host pointer move from the 0x70000000 window to 0x80000000:
    // 0x70001000 becomes 0x80001000, which is negative once cast to s32 for the record.
    return static_cast<u32>(reinterpret_cast<uintptr_t>(p)) - 0x70000000u + 0x80000000u;
}

ModelAnimation record(const tst::AnimBuilder& b, s32 address, u32 desc = 0, u32 stream = 0) {
    ModelAnimation a;
    const std::string r = b.record(address, desc, stream);
    // The builder's string has to hold at least sizeof a bytes in the struct's own layout. Tests
    // that never fetch a frame pass address 0.
    memcpy(&a, r.data(), sizeof a);
    return a;
}

class ModelAnim : public testing::Test {
  protected:
    void SetUp() override {
        tst::setUpMemoryBanks();
        modelAnimTestForgetRefusals();
    }
};

TEST_F(ModelAnim, AngleReadsSpanBytes) {
    // 10100101 00111100 11110000, read from the first bit highest and left-aligned to 16 bits.
    u8 data[] = {0xA5, 0x3C, 0xF0};
    struct Case {
        // Width 5 at offset 6 takes the last two bits of 0xA5 and the first three of 0x3C, 01 001,
        // and shifting left by 11 gives 0x4800; width 12 at 7 touches three bytes, and 3 at 21
        // ends on the last bit of the data.
        s32 width, offset;
        u16 want;
    } const cases[] = {
        {1, 0, 0x8000}, {16, 4, 0x53CF}, {5, 6, 0x4800}, {12, 7, 0x9E70}, {8, 16, 0xF000}, {3, 21, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modelAnimReadBitsAsU16Angle(data, c.width, c.offset), c.want)
            << c.width << " at " << c.offset;
    }
}

TEST_F(ModelAnim, AnglesAreLeftAlignedAndMirrored) {
    EXPECT_EQ(modelAnimReadBitsAsU16Angle(reinterpret_cast<u8*>(const_cast<char*>("\xA0")), 4, 0), 0xA000);
    // Joint 0's angles start at angle 3 (bit 12), mirrored at angle 0; 4-bit angles.
    tst::AnimBuilder b(2, 4, 24);
    b.angle(0, 0, 0x0); // slot 0: x 0
    b.angle(0, 1, 0x4); // y 0x4000
    b.angle(0, 2, 0x0); // z 0
    b.angle(0, 3, 0x2); // plain: x 0x2000, y 0x1000, z 0x8000
    b.angle(0, 4, 0x1);
    b.angle(0, 5, 0x8);
    const u32 frames = place(b.frames());
    ModelAnimation a = record(b, static_cast<s32>(frames));
    // The plain angles start at slot 3 and the mirrored ones at slot 0; the two sets differ, so a
    // read from the wrong start can't pass.
    ModelJoint joints[1] = {{2, 3, 0}};
    ModelSkeleton skel{1, joints, 1};
    u8* data = loadAnimationFrame(&a, 0);
    ASSERT_NE(data, nullptr);
    coord3d r;
    sub_GAME_7F06DEC0(0, 0, &skel, &a, data, &r);
    EXPECT_FLOAT_EQ(r.x, 0x2000 * kTwoPi / 65536);
    EXPECT_FLOAT_EQ(r.y, 0x1000 * kTwoPi / 65536);
    EXPECT_FLOAT_EQ(r.z, 0x8000 * kTwoPi / 65536);
    // Mirrored: from angle 0; y 0x4000 becomes 0xC000, a zero stays zero, x is unchanged.
    sub_GAME_7F06DEC0(0, 1, &skel, &a, data, &r);
    EXPECT_FLOAT_EQ(r.x, 0);
    // Negation modulo 0x10000: 0x10000 - 0x4000 = 0xC000. Zero has to stay 0, since 0x10000 would
    // come out as a full turn.
    EXPECT_FLOAT_EQ(r.y, 0xC000 * kTwoPi / 65536);
    EXPECT_FLOAT_EQ(r.z, 0);
    EXPECT_FLOAT_EQ(sub_GAME_7F06E540(0, 1, &skel, &a, data), 0);
}

TEST_F(ModelAnim, BadWidthsJointsAndBitsReadAsZero) {
    // A frame of 8 bits holds two 4-bit angles, one fewer than a joint's x, y and z need, so the
    // full read refuses while the single read still works.
    tst::AnimBuilder b(1, 4, 8);
    b.angle(0, 0, 0xF);
    b.angle(0, 1, 0xF);
    const u32 frames = place(b.frames());
    ModelAnimation a = record(b, static_cast<s32>(frames));
    ModelJoint joints[1] = {{2, 0, 0}};
    ModelSkeleton skel{1, joints, 1};
    u8* data = loadAnimationFrame(&a, 0);
    coord3d r;
    std::string log = tst::stderrOf([&] { sub_GAME_7F06DEC0(0, 0, &skel, &a, data, &r); });
    EXPECT_EQ(r.x, 0) << "three 4-bit angles do not fit an 8-bit frame";
    EXPECT_THAT(log, HasSubstr("joint angles past the frame's bits"));
    EXPECT_NE(sub_GAME_7F06E540(0, 0, &skel, &a, data), 0) << "one angle does";
    a.unk06 = 17;
    log = tst::stderrOf([&] { EXPECT_EQ(sub_GAME_7F06E540(0, 0, &skel, &a, data), 0); });
    EXPECT_THAT(log, HasSubstr("an angle width outside 1-16"));
    a.unk06 = 4;
    log = tst::stderrOf([&] { EXPECT_EQ(sub_GAME_7F06E540(3, 0, &skel, &a, data), 0); });
    EXPECT_THAT(log, HasSubstr("a joint outside the skeleton"));
    EXPECT_EQ(sub_GAME_7F06E540(0, 0, nullptr, &a, data), 0);
}

TEST_F(ModelAnim, RootFieldsSignExtendAndStayInTheirStream) {
    // Fields: x 5 bits at 0 (+100), y constant 7, z 16 bits at 5, turn 8 bits at 21.
    tst::AnimBuilder b(2, 4, 8);
    // x, z and turn end at bits 5, 21 and 29, inside the 32 bits a frame takes. A width of 0 reads
    // no bits and leaves the base alone, which makes y a constant.
    b.rootFrameBits(32);
    b.rootField(0, 5, 100);
    b.rootField(0, 0, 7);
    b.rootField(5, 16, 0);
    b.rootField(21, 8, 0);
    // The bits are written for frame 1 only, so the read also has to step over frame 0's 32 bits.
    b.rootBits(1, 0, 0x10, 5);    // 10000: -16
    b.rootBits(1, 5, 0xFFFE, 16); // -2
    b.rootBits(1, 21, 0x40, 8);   // 0x0040 (a positive 8-bit field)
    const u32 desc = place(b.descriptors());
    const u32 stream = place(b.stream());
    const u32 frames = place(b.frames());
    ModelAnimation a = record(b, static_cast<s32>(frames), desc, stream);
    ModelJoint joints[1] = {{0x401, 0, 0}};
    ModelSkeleton skel{1, joints, 1};
    coord16 t;
    const u16 turn = sub_GAME_7F06D2E4(0, 0, &skel, &a, 1, &t);
    EXPECT_EQ(t.x, 84);
    EXPECT_EQ(t.y, 7);
    EXPECT_EQ(t.z, -2);
    EXPECT_EQ(turn, 0x40);
    // Mirrored: x and the turn negated.
    const u16 mturn = sub_GAME_7F06D2E4(0, 1, &skel, &a, 1, &t);
    EXPECT_EQ(t.x, -84);
    EXPECT_EQ(mturn, 0x10000 - 0x40);
    // A frame outside the animation, and a field past the frame's stream bits.
    std::string log = tst::stderrOf([&] { sub_GAME_7F06D2E4(0, 0, &skel, &a, 2, &t); });
    EXPECT_THAT(log, HasSubstr("a root-motion frame outside the animation"));
    // With 20 bits per frame z, which ends at bit 21, no longer fits, though x still does.
    a.unk0C = 20;
    log = tst::stderrOf([&] { sub_GAME_7F06D2E4(0, 0, &skel, &a, 1, &t); });
    EXPECT_THAT(log, HasSubstr("root-motion bits past the frame's stream"));
}

// A record read every tick logs each of its faults once per run, each record its own.
TEST_F(ModelAnim, RefusalsAreLoggedOncePerKindAndRecord) {
    tst::AnimBuilder b(2, 4, 8);
    b.rootFrameBits(32);
    b.rootField(0, 5, 100);
    b.rootField(0, 0, 7);
    b.rootField(5, 16, 0);
    b.rootField(21, 8, 0);
    const u32 desc = place(b.descriptors());
    const u32 stream = place(b.stream());
    const u32 frames = place(b.frames());
    ModelAnimation records[2] = {record(b, static_cast<s32>(frames), desc, stream),
                                 record(b, static_cast<s32>(frames), desc, stream)};
    for (ModelAnimation& a : records) {
        a.unk0C = 20; // the fields pass the frame's stream bits
    }
    ModelJoint joints[1] = {{0x401, 0, 0}};
    ModelSkeleton skel{1, joints, 1};
    const std::string log = tst::stderrOf([&] {
        for (int tick = 0; tick < 600; tick++) {
            for (ModelAnimation& a : records) {
                coord16 t;
                sub_GAME_7F06D2E4(0, 0, &skel, &a, 2, &t); // a frame outside the animation
                sub_GAME_7F06D2E4(0, 0, &skel, &a, 1, &t); // bits past the stream
            }
        }
    });
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            n++;
        }
        return n;
    };
    // Two kinds for each of two records make 4 lines, where 600 ticks make 2400 refused reads.
    EXPECT_EQ(count("read as zero"), 4u) << log;
    EXPECT_EQ(count("a root-motion frame outside the animation"), 2u) << log;
    EXPECT_EQ(count("root-motion bits past the frame's stream"), 2u) << log;
}

TEST_F(ModelAnim, FramesLargerThanTheScratchAreRefused) {
    tst::AnimBuilder b(1, 16, 8 * 800);
    // The positive address means the frame would have to be copied in through the scratch, unlike
    // data from place; 800 bytes per frame don't fit the 720 there.
    ModelAnimation a = record(b, 0x10001000);
    u8* got = reinterpret_cast<u8*>(1);
    const std::string log = tst::stderrOf([&] { got = loadAnimationFrame(&a, 0); });
    EXPECT_EQ(got, nullptr);
    EXPECT_THAT(log, HasSubstr("frames larger than the 720-byte scratch"));
    EXPECT_EQ(D_80036414->start, reinterpret_cast<u8*>(static_cast<uintptr_t>(MODEL_ANIM_SCRATCH)));
}

struct ConstrainCase {
    f32 frame;
    bool looping;
    // -1 means no end frame; a fractional end is rounded up, so 12.5 lets frame 13 through and
    // holds 20 at 13.
    f32 endframe;
    f32 expected;
};

TEST_F(ModelAnim, FrameConstraints) {
    // With 30 frames the valid range is 0 to 29: looping wraps 30 to 0 and -1 to 29, otherwise the
    // same inputs are held at 29 and 0.
    const ConstrainCase cases[] = {
        {30, true, -1, 0},  {-1, true, -1, 29},     {-30, true, -1, 0},     {30, false, -1, 29},
        {-1, false, -1, 0}, {13, false, 12.5f, 13}, {20, false, 12.5f, 13}, {12, false, 12.5f, 12},
    };
    for (const ConstrainCase& c : cases) {
        tst::AnimBuilder b(30, 4, 8, c.looping);
        ModelAnimation a = record(b, 0);
        EXPECT_FLOAT_EQ(modelConstrainOrWrapAnimFrame(c.frame, &a, c.endframe), c.expected)
            << c.frame << (c.looping ? " looping" : "") << " end " << c.endframe;
    }
    tst::AnimBuilder none(0, 4, 8, true);
    ModelAnimation empty = record(none, 0);
    EXPECT_EQ(modelConstrainOrWrapAnimFrame(5, &empty, -1), 0) << "no frames: nothing to divide by";
}

Model fresh() {
    Model m{};
    // Clearing also sets defaults that aren't zero, such as the speed of 1 that the anomaly test
    // further down sees as resident.
    modelClearAnimState(&m);
    return m;
}

TEST_F(ModelAnim, StartFramesForwardAndBackward) {
    tst::AnimBuilder b(30, 4, 8);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    m.anim = &a;
    m.speed = -1;
    modelSetAnimFrame(&m, 5.3f);
    EXPECT_EQ(m.framea, 5);
    EXPECT_EQ(m.frameb, 4);
    // The position is framea + (frameb - framea) * unk2c: 5 + (4 - 5) * -0.3 = 5.3, so playing
    // backwards makes the fraction negative.
    EXPECT_NEAR(m.unk2c, -0.3f, 1e-5);
    EXPECT_NEAR(m.animframe1, 5.3f, 1e-5);
    m.speed = 1;
    modelSetAnimFrame(&m, 29.5f);
    EXPECT_EQ(m.framea, 29);
    EXPECT_EQ(m.frameb, 29) << "non-looping: the last frame holds";
    EXPECT_EQ(m.unk2c, 0);
    EXPECT_EQ(m.animframe1, 29);
}

TEST_F(ModelAnim, RampsAndFadesOverTicks) {
    tst::AnimBuilder b(100, 4, 8);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    modelSetAnimation(&m, &a, 0, 10, 1, 0);
    // From speed 1 to 2 over 4 ticks is 0.25 a tick, and each tick changes the speed before it
    // moves the frame.
    modelSetAnimSpeed(&m, 2, 4);
    modelTickAnim(&m, 2, 0);
    // Speeds 1.25 then 1.5: 10 + 1.25 + 1.5.
    EXPECT_FLOAT_EQ(m.speed, 1.5f);
    EXPECT_FLOAT_EQ(m.animframe1, 12.75f);
    modelTickAnim(&m, 2, 0);
    EXPECT_FLOAT_EQ(m.speed, 2.0f);
    EXPECT_EQ(m.timespeed, 0);

    modelSetAnimPlaySpeed(&m, 0.5f, 2);
    modelTickAnim(&m, 1, 0);
    EXPECT_FLOAT_EQ(m.playspeed, 0.75f);
    modelTickAnim(&m, 1, 0);
    EXPECT_FLOAT_EQ(m.playspeed, 0.5f);
    EXPECT_EQ(m.unkb0, 0);

    // A change with a fade of 4 ticks: the old track's weight falls 1, 3/4, ... 0, then goes.
    modelSetAnimPlaySpeed(&m, 1, 0);
    ModelAnimation next = record(b, 0);
    modelSetAnimation(&m, &next, 0, 0, 1, 4);
    EXPECT_EQ(m.anim2, &a);
    EXPECT_EQ(m.unk84, 1);
    modelTickAnim(&m, 1, 0);
    EXPECT_FLOAT_EQ(m.unk84, 0.75f);
    modelTickAnim(&m, 3, 0);
    EXPECT_EQ(m.unk84, 0);
    EXPECT_EQ(m.anim2, nullptr);
}

TEST_F(ModelAnim, ALoopWrapContinuesPastTheRestartFrame) {
    tst::AnimBuilder b(30, 4, 8, true);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    modelSetAnimation(&m, &a, 0, 29.4f, 1, 0);
    modelSetAnimLooping(&m, 0, 0);
    // The callback runs inside the tick at the wrap and writes to g_CurrentPlayer, so a player has
    // to be in place before modelTickAnim.
    modelSetAnimFlipFunction(&m, reinterpret_cast<void*>(&bheadFlipAnimation));
    tst::usePlayers(1); // the flip toggles the current player's flag
    const s8 flag = g_CurrentPlayer->animFlipFlag;
    // 29.4 + 1 = 30.4 passes the limit 29: restart 0 + 30.4 - 29 = 1.4.
    modelTickAnim(&m, 1, 0);
    EXPECT_NEAR(m.animframe1, 1.4f, 1e-5);
    EXPECT_EQ(m.animlooping, 1);
    EXPECT_EQ(g_CurrentPlayer->animFlipFlag, flag ? 0 : 1);
}

TEST_F(ModelAnim, AnomalousSpeedsAreReportedAndUsed) {
    tst::AnimBuilder b(30, 4, 8);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    const std::string log = tst::stderrOf([&] { modelSetAnimation2(&m, &a, 0, 1, 20000, 0); });
    EXPECT_THAT(log, HasSubstr("D311: setanimation2 ANOMALY in=20000 resident=1 frame=1 model="));
    EXPECT_EQ(m.speed, 20000);
    // The new value 1 is ordinary; the 20000 already in the model triggers the report.
    const std::string log2 = tst::stderrOf([&] { modelSetAnimSpeed(&m, 1, 0); });
    EXPECT_THAT(log2, HasSubstr("D311: setanimspeed ANOMALY in=1 resident=20000"));
}

TEST_F(ModelAnim, AFrameOutOfRangeIsGuardedOnce) {
    tst::AnimBuilder b(30, 4, 8, true);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    modelSetAnimation(&m, &a, 0, 3, 1, 0);
    m.speed = 5e6f;
    const std::string log = tst::stderrOf([&] { modelTickAnim(&m, 1, 0); });
    EXPECT_THAT(log, HasSubstr("[D156] bad anim frame guarded: model="));
    EXPECT_THAT(log, HasSubstr("[D156] model="));
    EXPECT_THAT(log, HasSubstr("\n  +70: "));
    EXPECT_EQ(m.animframe1, 3) << "the frame stays where it was";
    const std::string again = tst::stderrOf([&] { modelTickAnim(&m, 1, 0); });
    EXPECT_EQ(again.find("[D156]"), std::string::npos) << "once per run";
}

TEST_F(ModelAnim, SetSubrotyAndQueries) {
    tst::AnimBuilder b(30, 4, 8);
    ModelAnimation a = record(b, 0);
    Model m = fresh();
    EXPECT_EQ(modelGetAnimEndFrame(&m), 0);
    m.anim = &a;
    EXPECT_EQ(modelGetAnimEndFrame(&m), 29);
    modelSetAnimEndFrame(&m, 40);
    // 40 lies past the last frame 29, so the end frame falls back to -1, which means none.
    EXPECT_EQ(m.endframe, -1);
    modelSetAnimEndFrame(&m, 12.5f);
    EXPECT_EQ(modelGetAnimEndFrame(&m), 12.5f);
    m.speed = -2;
    m.playspeed = 0.5f;
    EXPECT_EQ(modelGetAbsAnimSpeed(&m), 2);
    EXPECT_EQ(modelGetEffectiveAnimSpeed(&m), -1);
    // 6.0 toward 0.2 the shorter way (0.4832 across 2 pi): half of it, 6.2416, below 2 pi.
    EXPECT_NEAR(sub_GAME_7F06D0CC(6.0f, 0.2f, 0.5f), 6.2415927f, 1e-5);
    EXPECT_NEAR(sub_GAME_7F06D0CC(6.0f, 0.2f, 1.0f), 0.2f, 1e-5);
    // 0.2 moves back by 0.2416 to -0.0416, and adding 2 pi brings it into range at 6.2416.
    EXPECT_NEAR(sub_GAME_7F06D0CC(0.2f, 6.0f, 0.5f), 6.2415927f, 1e-5);
}

} // namespace

namespace {

// A header-rooted model whose animation walks 10 units along X each frame, without turning.
struct Walker {
    // The members point at one another (root at rec, skel at joints, file at root and skel), so a
    // copied Walker would still refer to the original.
    ModelNode root{};
    ModelRoData rec{};
    ModelJoint joints[1] = {{0x401, 0, 0}};
    ModelSkeleton skel{1, joints, 1};
    ModelFileHeader file{};
    u32 words[24] = {};
    Model m{};
    tst::AnimBuilder b{30, 4, 8, true};
    ModelAnimation a{};
    ModelRwData_HeaderRecord* rw = nullptr;

    explicit Walker(f32 heading = 0) {
        root.Opcode = MODELNODE_OPCODE_HEADER;
        root.Data = &rec;
        file.RootNode = &root;
        file.Skeleton = &skel;
        file.numRecords = 24;
        file.numMatrices = 1;
        animInit(&m, &file, words);
        // The node's runtime data is looked up only after animInit has tied m to file and words.
        rw = static_cast<ModelRwData_HeaderRecord*>(modelGetNodeRwData(&m, &root));
        // Has to be set before a test calls modelSetAnimation, which already turns the next root
        // key by this heading.
        rw->unk14 = heading;
        b.rootFrameBits(8);
        // The four fields in order are x, y, z and turn; all have width 0, so each frame gives
        // just the bases.
        b.rootField(0, 0, 10); // x: the constant 10
        b.rootField(0, 0, 0);
        b.rootField(0, 0, 0);
        b.rootField(0, 0, 0); // no turn
        a = record(b, static_cast<s32>(place(b.frames())), place(b.descriptors()), place(b.stream()));
    }
};

TEST_F(ModelAnim, RootMotionMovesTheRootFrameByFrame) {
    Walker w;
    modelSetAnimation(&w.m, &w.a, 0, 0, 1, 0);
    // unk34 holds the root position at framea and unk24 the one at frameb, one step of 10 ahead.
    EXPECT_EQ(w.rw->unk34.x, 0);
    EXPECT_EQ(w.rw->unk24.x, 10);
    EXPECT_EQ(w.rw->unk01, 1);
    modelTickAnim(&w.m, 1, 1);
    EXPECT_EQ(w.m.animframe1, 1);
    EXPECT_EQ(w.rw->unk34.x, 10);
    EXPECT_EQ(w.rw->unk24.x, 20);
    subcalcpos(&w.m);
    EXPECT_EQ(w.rw->pos.x, 10);
    // Half a frame more: half way between the keys.
    modelSetAnimSpeed(&w.m, 0.5f, 0);
    modelTickAnim(&w.m, 1, 1);
    EXPECT_FLOAT_EQ(w.m.animframe1, 1.5f);
    subcalcpos(&w.m);
    EXPECT_FLOAT_EQ(w.rw->pos.x, 15);
}

TEST_F(ModelAnim, RootMotionFollowsTheHeading) {
    Walker w(1.5707964f); // a quarter turn: the walk's X goes to -Z
    modelSetAnimation(&w.m, &w.a, 0, 0, 1, 0);
    EXPECT_NEAR(w.rw->unk24.x, 0, 1e-4);
    EXPECT_NEAR(w.rw->unk24.z, -10, 1e-4);
}

TEST_F(ModelAnim, FrozenRootMotionOnlySetsFrames) {
    Walker w;
    modelSetAnimation(&w.m, &w.a, 0, 0, 1, 0);
    w.rw->unk00 = 1;
    modelTickAnim(&w.m, 3, 1);
    EXPECT_EQ(w.m.animframe1, 3);
    // With unk00 at 0, three steps of 10 would have brought this key to 40.
    EXPECT_EQ(w.rw->unk24.x, 10) << "keys untouched";
}

TEST_F(ModelAnim, D329GuardMovesTheNextFrameOn) {
    // Clears a value inherited from the environment, as the guard is on unless this variable turns
    // it off.
    unsetenv("QF_D329");
    Walker w;
    modelSetAnimation(&w.m, &w.a, 0, 1, 1, 0);
    w.m.framea = w.m.frameb = 1;
    // Both positions lie in frame 1, so without the guard framea and frameb stay equal at 1; with
    // it frameb goes to 2 and 1 + (2 - 1) * 0.7 gives 1.7.
    modelSetAnimFrame2WithChrStuff(&w.m, 1.2f, 1.7f, 0, 0);
    EXPECT_EQ(w.m.frameb, 2);
    EXPECT_NEAR(w.m.animframe1, 1.7f, 1e-5);
}

TEST_F(ModelAnim, D329SetToZeroKeepsEqualFrames) {
    setenv("QF_D329", "0", 1);
    Walker w;
    modelSetAnimation(&w.m, &w.a, 0, 1, 1, 0);
    w.m.framea = w.m.frameb = 1;
    modelSetAnimFrame2WithChrStuff(&w.m, 1.2f, 1.7f, 0, 0);
    EXPECT_EQ(w.m.frameb, 1);
    EXPECT_EQ(w.m.animframe1, 1);
    // The environment outlives the test; EXPECT failures don't leave the body, so this line is
    // still reached.
    unsetenv("QF_D329");
}

TEST_F(ModelAnim, FramesAreFetchedForTheMatrixPass) {
    Walker w;
    modelSetAnimation(&w.m, &w.a, 0, 2.5f, 1, 0);
    modelFetchFramesForDraw(&w.m);
    // Start frame 2.5 gives frames 2 and 3, and at 8 bits a frame their data lies 2 and 3 bytes
    // in. Being in memory already, they're pointed at directly and not copied to the scratch.
    EXPECT_EQ(w.m.unk34, static_cast<u8*>(portConToHost(static_cast<u32>(w.a.address) + 2)));
    EXPECT_EQ(w.m.unk38, static_cast<u8*>(portConToHost(static_cast<u32>(w.a.address) + 3)));
}

} // namespace
