// Guards spawned from setup records built byte by byte: the record's layout, what the spawn
// takes from each field, the random body and head, the flags, and the records it skips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "core/memp.h"
#include "game/chr/ailist.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_spawn.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/prop/chrprop.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "model_scene.h"
#include "prop_stage.h"
#include "region.h"
#include "stan_builder.h"

namespace {

constexpr f32 kHalfPi = 1.5707964f;

// The 32 bytes of a guard record as the setup file holds them (little-endian).
struct RecordBytes {
    u16 chrnum = 1, pad = 0, body = 0, ailist = 0, preset = 0xFFFF, chrpreset = 0xFFFF, health = 1000,
        reaction = 250, flags = 0;
    s16 head = 2;

    std::vector<u8> bytes() const {
        std::vector<u8> b(32, 0);
        b[0] = 0x00, b[1] = 0x01; // extrascale 256
        b[3] = 9;
        const u16 words[] = {chrnum,    pad,    body,     ailist, preset,
                             chrpreset, health, reaction, flags,  static_cast<u16>(head)};
        for (size_t i = 0; i < std::size(words); i++) {
            b[4 + 2 * i] = static_cast<u8>(words[i] & 0xFF);
            b[5 + 2 * i] = static_cast<u8>(words[i] >> 8);
        }
        return b;
    }
};

// A stage with one floor tile at height 10 (x and z 0..200), three pads on it and one pad
// without a tile; a body table of a body that wears a separate head (0), one with its own (1)
// and a head (2), built as the loader leaves them.
class GuardSpawn : public tst::PropStageTest {
  protected:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        saved_ = {c_item_entries,      list_of_bodies,           random_male_heads,
                  current_random_body, current_random_male_head, g_CurrentSetup};
        tst::placeBodyAndHead(arena_, &body_, &head_);
        table_[0] = {&body_, name_, 1.0f, 1.0f, 1, 0, {0, 0}};
        table_[1] = {&body_, name_, 1.0f, 1.0f, 1, 1, {0, 0}};
        table_[2] = {&head_, name_, 1.0f, 1.0f, 1, 1, {0, 0}};
        table_[3] = {};
        c_item_entries = table_;
        list_of_bodies = bodies_;
        random_male_heads = heads_;
        current_random_body = 0;
        current_random_male_head = 0;

        modelmgrResetSlotCounts();
        modelmgrSetLevelResetting(1);
        modelmgrAllocateModelSlots(0);
        modelmgrAllocateAnimModelSlots(8);
        init_guards();
        alloc_init_GUARDdata_entries(2);

        tst::StanFileBuilder b;
        b.rect("p1a", 1, 0, 0, 200, 200, 10);
        stan_ = std::make_unique<tst::StanFile>(b);
        // Pad 0 looks along +x, pad 1 along +z, pad 2 stands 5 from the tile's edge.
        pads_[0] = {{{100, 10, 100}}, {{0, 1, 0}}, {{1, 0, 0}}, 0, name_, stan_->tile(0)};
        pads_[1] = {{{60, 10, 140}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, stan_->tile(0)};
        pads_[2] = {{{5, 10, 100}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, stan_->tile(0)};
        pads_[3] = {{{100, 10, 100}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name_, nullptr};
        pads_[4] = {};
        g_CurrentSetup.pads = pads_;
    }
    void TearDown() override {
        g_ChrSlots = nullptr;
        g_NumChrSlots = 0;
        c_item_entries = saved_.table;
        list_of_bodies = saved_.bodies;
        random_male_heads = saved_.male;
        current_random_body = saved_.body;
        current_random_male_head = saved_.maleAt;
        g_CurrentSetup = saved_.setup;
        tst::PropStageTest::TearDown();
    }
    // Spawns from the record's bytes; the record as the spawn left it.
    GuardRecord spawn(const RecordBytes& r, std::string* log = nullptr) {
        const std::vector<u8> b = r.bytes();
        GuardRecord g;
        std::memcpy(&g, b.data(), sizeof g);
        const std::string out = tst::stderrOf([&] { expand_09_characters(9, &g, 5); });
        if (log) {
            *log = out;
        }
        return g;
    }

    struct {
        ChrModelFileRecord* table;
        s32 *bodies, *male;
        s32 body, maleAt;
        stagesetup setup;
    } saved_{};
    tst::GfxArena arena_{0x70800000};
    ModelFileHeader body_{}, head_{};
    ChrModelFileRecord table_[4]{};
    char name_[8] = "CtestZ";
    s32 bodies_[3] = {1, 0, -1};
    s32 heads_[2] = {2, -1};
    std::unique_ptr<tst::StanFile> stan_;
    PadRecord pads_[5]{};
};

TEST_F(GuardSpawn, TheRecordsFieldsBecomeTheCharactersAndTheSlotsNumberStillAdvances) {
    RecordBytes r;
    r.chrnum = 1;
    r.preset = 7;
    r.chrpreset = 3;
    r.health = 1500;
    r.reaction = 300;
    const GuardRecord g = spawn(r);
    ChrRecord* chr = g.Data;
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(chr, &g_ChrSlots[0]);
    EXPECT_EQ(chr->chrnum, 1);
    EXPECT_EQ(player1_guardID, kChrFirstNumber + 1) << "the slot's own number was handed out";
    EXPECT_FLOAT_EQ(chr->hearingscale, 1.5f);
    EXPECT_FLOAT_EQ(chr->visionrange, 300.0f);
    EXPECT_EQ(chr->padpreset1, 7);
    EXPECT_EQ(chr->chrpreset1, 3);
    EXPECT_EQ(chr->bodynum, 0);
    EXPECT_EQ(chr->headnum, 2);
    EXPECT_FLOAT_EQ(chr->maxdamage, 4.0f) << "whatever the hearing field says";
    EXPECT_EQ(chr->actiontype, ACT_INIT);
    EXPECT_EQ(chr->aireturnlist, -1);
    EXPECT_EQ(chr->ailist, ailistFindById(0));
    EXPECT_EQ(chr->chrflags, 0u) << "the floor settle has used up the first-tick flag";
    EXPECT_FLOAT_EQ(chr->ground, 10.0f);
    EXPECT_FLOAT_EQ(chr->manground, 10.0f);
    EXPECT_FLOAT_EQ(chr->sumground, 100.0f);
    PropRecord* prop = chr->prop;
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->type, PROP_TYPE_CHR);
    EXPECT_EQ(prop->stan, stan_->tile(0));
    EXPECT_FLOAT_EQ(prop->pos.x, 100.0f);
    EXPECT_FLOAT_EQ(prop->pos.z, 100.0f);
    EXPECT_NEAR(getsubroty(chr->model), kHalfPi, 1e-5f) << "pad 0 looks along +x";
    EXPECT_EQ(chr->model->chr, chr);
    EXPECT_EQ(chr->model->unk00, 10);
    EXPECT_FLOAT_EQ(chr->model->playspeed, g_region.pal ? 1.2f : 1.0f) << "the region's rate at once";
    EXPECT_NE(prop->flags & PROPFLAG_ENABLED, 0);
}

TEST_F(GuardSpawn, HearingVisionFlagsAndTheRandomBodyAndHeadAsTheRecordAsks) {
    struct Case {
        u16 body;
        s16 head;
        u16 health, reaction, flags;
        s32 wantBody, wantHead;
        f32 hearing, vision;
        u32 wantFlags;
    };
    const Case cases[] = {
        {0, 2, 1000, 250, 0, 0, 2, 1.0f, 250.0f, 0},
        {0, 2, 0, 0, 0, 0, 2, 0.0f, 0.0f, 0},
        {0, 2, 500, 1200, 0x4, 0, 2, 0.5f, 1200.0f, CHRFLAG_CLONE},
        {0, 2, 1000, 250, 0x8, 0, 2, 1.0f, 250.0f, CHRFLAG_INVINCIBLE},
        {0, 2, 1000, 250, 0xFFF0, 0, 2, 1.0f, 250.0f, 0},  // other bits do nothing here
        {0, -1, 1000, 250, 0, 0, 2, 1.0f, 250.0f, 0},      // a head chosen for the body
        {1, 2, 1000, 250, 0, 1, -1, 1.0f, 250.0f, 0},      // a body with its own head wears none
        {0xFFFF, 2, 1000, 250, 0, 1, -1, 1.0f, 250.0f, 0}, // the stage's random body: list entry 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.body << " " << c.head << " " << c.flags);
        g_ChrSlots[0].model = nullptr;
        RecordBytes r;
        r.body = c.body;
        r.head = c.head;
        r.health = c.health;
        r.reaction = c.reaction;
        r.flags = c.flags;
        const GuardRecord g = spawn(r);
        ASSERT_NE(g.Data, nullptr);
        EXPECT_EQ(g.Data->bodynum, c.wantBody);
        EXPECT_EQ(g.Data->headnum, c.wantHead);
        EXPECT_FLOAT_EQ(g.Data->hearingscale, c.hearing);
        EXPECT_FLOAT_EQ(g.Data->visionrange, c.vision);
        EXPECT_EQ(g.Data->chrflags, c.wantFlags);
        // Each case spawns on pad 0: a character standing there would block the next spawn,
        // so this one is hidden (it offers no outline).
        g.Data->chrflags |= CHRFLAG_HIDDEN;
    }
}

// A guard standing on the pad offers his outline to the spawn's volume test: a second record
// on the same pad is not spawned until he is gone from the tests (hidden).
TEST_F(GuardSpawn, AGuardStandingOnThePadBlocksASecondSpawnThere) {
    RecordBytes r;
    const GuardRecord first = spawn(r);
    ASSERT_NE(first.Data, nullptr);
    EXPECT_EQ(spawn(r).Data, nullptr) << "the spot is taken";
    first.Data->chrflags |= CHRFLAG_HIDDEN;
    EXPECT_NE(spawn(r).Data, nullptr) << "free again";
}

TEST_F(GuardSpawn, ARecordNamingWhatIsNotThereIsSkippedWithOneLine) {
    struct Case {
        u16 pad, body;
        s16 head;
        const char* line; // null: skipped without a word
    };
    const Case cases[] = {
        {4, 0, 2, "chr: guard 1 (record 5): pad 4 is not in the pad table; not spawned\n"},
        {10000, 0, 2, "chr: guard 1 (record 5): pad 10000 is not in the pad table; not spawned\n"},
        {0, 3, 2, "chr: guard 1 (record 5): body 3 is not in the body table; not spawned\n"},
        {0, 0, 3, "chr: guard 1 (record 5): head 3 is not in the body table; not spawned\n"},
        {2, 0, 2, nullptr}, // 5 from a wall: no room for the guard
        {3, 0, 2, nullptr}, // a pad without a floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pad << " " << c.body << " " << c.head);
        RecordBytes r;
        r.pad = c.pad;
        r.body = c.body;
        r.head = c.head;
        std::string log;
        const GuardRecord g = spawn(r, &log);
        EXPECT_EQ(g.Data, nullptr);
        EXPECT_EQ(chrGetNumFree(), 12);
        EXPECT_EQ(player1_guardID, kChrFirstNumber);
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
            EXPECT_EQ(log.find("chr: "), log.rfind("chr: ")) << log;
        } else {
            EXPECT_EQ(log.find("chr: "), std::string::npos) << log;
        }
    }
}

TEST_F(GuardSpawn, AListThatIsNotThereGivesAGuardWithoutAScript) {
    RecordBytes r;
    r.ailist = 3000;
    const GuardRecord g = spawn(r);
    ASSERT_NE(g.Data, nullptr);
    EXPECT_EQ(g.Data->ailist, nullptr);
    EXPECT_EQ(g.Data->aioffset, 0);
}

} // namespace
