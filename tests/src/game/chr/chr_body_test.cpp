// Character bodies and heads: the table as the game names it, the random bodies and heads, the
// big-head exclusions, and building a model with or without its head's sunglasses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/random.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/chr/chr_body.h"
#include "game/lang/language.h"
#include "game/model/model.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "model_scene.h"

namespace {

// Several tests point the module's globals at arrays that live on the test's own stack or in the
// fixture. The fixture keeps the table pointer, the three list pointers, the three stage indexes
// and the text switch before each test and puts them back after it, so the next test finds the
// built-in data and no pointer to a dead array.
class Bodies : public testing::Test {
  protected:
    void SetUp() override {
        // The values fill the struct by position, so this order must match the field order below.
        // Neighbours share a type, and a swapped pair would compile and restore the wrong global.
        saved_ = {
            c_item_entries,      list_of_bodies,           random_male_heads,          random_female_heads,
            current_random_body, current_random_male_head, current_random_female_head, j_text_trigger};
    }
    void TearDown() override {
        c_item_entries = saved_.table;
        list_of_bodies = saved_.bodies;
        random_male_heads = saved_.male;
        random_female_heads = saved_.female;
        current_random_body = saved_.body;
        current_random_male_head = saved_.maleAt;
        current_random_female_head = saved_.femaleAt;
        j_text_trigger = saved_.jp;
    }
    struct {
        ChrModelFileRecord* table;
        s32 *bodies, *male, *female;
        s32 body, maleAt, femaleAt, jp;
    } saved_{};
};

TEST_F(Bodies, TheTableNamesEightyModelsWithTheirScalesAndEnds) {
    EXPECT_EQ(chrModelRowsInUse(4096), 80);
    // The row after the last model has a null header, which marks the end of the table. The short
    // tables in later tests end the same way, with a zeroed row.
    EXPECT_EQ(c_item_entries[80].header, nullptr);
    struct Row {
        s32 num;
        const char* file;
        f32 scale, pov;
        u8 male, head;
    };
    const Row rows[] = {
        {0, "CcamguardZ", 1.0f, 1.0f, 1, 0},       {5, "CdjtolvZ", 1.0f, 1.0446f, 1, 0},
        {11, "CvaddiraZ", 1.0f, 1.0f, 0, 1},       {13, "CbrogwinZ", 1.0f, 1.199f, 1, 1},
        {15, "CtokumbaZ", 1.0f, 0.7878f, 1, 1},    {21, "CsnowguardZ", 1.0f, 1.0f, 1, 1},
        {28, "CtechwomanZ", 1.0f, 0.916f, 0, 0},   {36, "CpilotZ", 1.0f, 1.0f, 1, 1},
        {40, "CsarnfemaleZ", 1.0f, 0.8853f, 0, 0}, {41, "Csuit_lf_handZ", 0.1f, 1.0f, 1, 0},
        {42, "CheadpelnoZ", 1.0f, 1.0f, 1, 1},     {62, "CheadbruvalZ", 1.0f, 1.0f, 1, 1},
        {70, "CheadesvelleZ", 1.0f, 1.0f, 0, 1},   {78, "CheadferrishZ", 1.0f, 1.0f, 1, 1},
        {79, "CspicetolvZ", 0.95f, 0.9661f, 0, 1},
    };
    for (const Row& r : rows) {
        const ChrModelFileRecord& rec = c_item_entries[r.num];
        EXPECT_STREQ(rec.filename, r.file) << r.num;
        EXPECT_FLOAT_EQ(rec.scale, r.scale) << r.num;
        EXPECT_FLOAT_EQ(rec.pov, r.pov) << r.num;
        EXPECT_EQ(rec.isMale, r.male) << r.num;
        EXPECT_EQ(rec.hasHead, r.head) << r.num;
        EXPECT_NE(rec.header, nullptr) << r.num;
    }
    EXPECT_EQ(bodyListLength(list_of_bodies), 42);
    // The random head tests below rely on these lengths: their expected picks use r % 25 for male
    // heads and r % 4 for female ones.
    EXPECT_EQ(bodyListLength(random_male_heads), 25);
    EXPECT_EQ(bodyListLength(random_female_heads), 4);
}

TEST_F(Bodies, AGuardsHeadIsOneOfFourMaleHeadsFromTheStagesIndexOrTheStagesFemaleHead) {
    current_random_body = 34; // the list's 35th entry is body 5
    EXPECT_EQ(get_current_random_body(), 5);
    current_random_male_head = 23;
    current_random_female_head = 2;
    const s32 fromIndex[4] = {67, 68, 57, 54}; // entries 23, 24, then 0 and 1 after the wrap
    // Each call is preceded by the same seed, so the draw peeked into r is the one the function
    // makes. With r = 27, bodyChooseHead(5) takes fromIndex[3], head 54, while get_random_head(5)
    // takes maleList[2], head 55.
    for (u32 seed : {1u, 5u, 9u, 300u, 4242u, 99999u}) {
        randomSetSeed(seed);
        const u32 r = randomGetNext();
        randomSetSeed(seed);
        EXPECT_EQ(bodyChooseHead(5), fromIndex[r % 4]) << seed;
        randomSetSeed(seed);
        // Index 2 into the female heads 70 to 73 gives 72 for every seed, as no draw takes part in
        // the choice.
        EXPECT_EQ(bodyChooseHead(11), 72) << "a female body: the stage's one female head";
        randomSetSeed(seed);
        const s32 maleList[25] = {57, 54, 55, 62, 59, 56, 58, 53, 52, 51, 42, 43, 44,
                                  45, 46, 47, 48, 49, 50, 63, 64, 65, 66, 67, 68};
        EXPECT_EQ(get_random_head(5), maleList[r % 25]);
        randomSetSeed(seed);
        // Body 40 is a female row, and the four female heads are numbered in sequence from 70, so
        // the pick is 70 plus the remainder.
        EXPECT_EQ(get_random_head(40), 70 + static_cast<s32>(r % 4));
    }
}

TEST_F(Bodies, AModsShorterListsAndTableBoundTheChoices) {
    s32 male[] = {60, -1};
    s32 none[] = {-1};
    random_male_heads = male;
    random_female_heads = none;
    // Index 20 lies far past this one-entry list, so the choice has to be brought back within the
    // list's real length, whatever the draw adds.
    current_random_male_head = 20; // counted for the built-in list of 25
    for (u32 seed : {1u, 2u, 3u}) {
        randomSetSeed(seed);
        EXPECT_EQ(bodyChooseHead(5), 60);
        EXPECT_EQ(get_random_head(5), 60);
    }
    EXPECT_EQ(bodyChooseHead(11), -1) << "no female heads: none";
    EXPECT_EQ(get_random_head(11), -1);

    // Two real rows and a zeroed end row. They are copied while c_item_entries still points at the
    // built-in table.
    ChrModelFileRecord small[3] = {c_item_entries[0], c_item_entries[1], {}};
    c_item_entries = small;
    EXPECT_EQ(load_body_head_if_not_loaded(5), 0) << "past the mod table's own end";
    // The header passed in is the valid one of built-in row 5, so the null result comes from the
    // body number and not from a missing header.
    EXPECT_EQ(makeonebody(5, -1, saved_.table[5].header, nullptr, 0, nullptr), nullptr);
    // Body 2 is the end row itself, the first number out of range.
    EXPECT_EQ(retrieve_header_for_body_and_head(2, -1, 0), nullptr);
}

TEST_F(Bodies, TheBigHeadCheatSparesTheListedBodiesAndHeadsOnlyUnderJapaneseText) {
    struct Case {
        s32 body, head;
        bool spared;
    };
    // Either number can spare a pair. Head 42 is spared with body 16 but not with body 17, and
    // bodies 13 and 79 are spared with no head at all. With body 0, head 68 is scaled and head 69
    // is not.
    const Case cases[] = {{0, 42, false}, {5, 43, false}, {6, 60, true},  {16, 42, true}, {17, 42, false},
                          {79, -1, true}, {0, 69, true},  {0, 68, false}, {0, 74, true},  {1, 78, true},
                          {1, 79, false}, {13, -1, true}, {5, 73, false}, {2, 70, false}};
    for (const Case& c : cases) {
        j_text_trigger = 1;
        EXPECT_EQ(chrCanUseMoggModeScaling(c.body, c.head), c.spared ? 0 : 1) << c.body << " " << c.head;
        j_text_trigger = 0;
        EXPECT_EQ(chrCanUseMoggModeScaling(c.body, c.head), 1) << c.body << " " << c.head;
    }
}

// A body whose fifth switch is a head placeholder, and a head whose first switch is its
// sunglasses, placed in memory as the loader leaves them.
class BodyModels : public Bodies {
  protected:
    void SetUp() override {
        // The base class must save the built-in table before the last line here replaces it.
        Bodies::SetUp();
        tst::setUpMemoryBanks();
        tst::ModelFileBuilder body{5, 0};
        const int r = body.node(MODELNODE_OPCODE_HEADER, -1, body.header(0, 0, {}, 7.5f));
        const int placeholder = body.node(MODELNODE_OPCODE_HEAD, r, body.head());
        // Slot 4 is the fifth switch, the one attached() reads to find the head.
        body.setSwitch(4, body.nodeRef(placeholder));
        tst::ModelFileBuilder head{1, 0};
        const int hr = head.node(MODELNODE_OPCODE_GROUPSIMPLE, -1, head.groupSimple(0, 1, 0, 0, 2.5f));
        const int glasses = head.node(MODELNODE_OPCODE_SWITCH, hr, head.switchRec({}));
        head.setSwitch(0, head.nodeRef(glasses));
        for (ModelFileHeader* h : {&body_, &head_}) {
            *h = ModelFileHeader{};
            h->numMatrices = 1;
        }
        body_.numSwitches = 5;
        head_.numSwitches = 1;
        tst::placeModel(body.build(), &body_, arena_);
        tst::placeModel(head.build(), &head_, arena_);
        // Body 0 wears a separate head, body 1 has its own; record 2 is the head.
        table_[0] = {&body_, name_, 1.0f, 1.25f, 1, 0, {0, 0}};
        table_[1] = {&body_, name_, 0.5f, 1.0f, 1, 1, {0, 0}};
        table_[2] = {&head_, name_, 1.0f, 1.0f, 1, 1, {0, 0}};
        table_[3] = {};
        c_item_entries = table_;
    }
    // A model re-dressed in place: an instance of the body with room for the head's words.
    Model* instance() {
        // The fill is neither 0 nor 1, so a sunglasses word that nobody wrote can't pass for a
        // result. Resizing may move the buffer, so an earlier instance is dead after this call.
        words_.assign(static_cast<size_t>(body_.numRecords + head_.numRecords) + 4, 0xCDCDCDCDu);
        model_ = Model{};
        animInit(&model_, &body_, words_.data());
        // The length covers the whole buffer, including the room for the head's words that the
        // body's own count may lack.
        model_.rwdatalen = static_cast<s16>(words_.size());
        return &model_;
    }
    // The node belongs to the head, but its word lies in the body's instance, after the body's own
    // words. Read it only once the head has been attached.
    s32 sunglassesWord(Model* m) { return *static_cast<s32*>(modelGetNodeRwData(m, head_.Switches[0])); }
    ModelFileHeader* attached(Model* m) {
        auto* slot =
            static_cast<ModelRwData_HeadPlaceholderRecord*>(modelGetNodeRwData(m, body_.Switches[4]));
        return slot->ModelFileHeader;
    }

    tst::GfxArena arena_{0x70800000};
    ModelFileHeader body_{}, head_{};
    ChrModelFileRecord table_[4]{};
    char name_[8] = "CtestZ";
    std::vector<u32> words_;
    Model model_{};
};

TEST_F(BodyModels, AHeadIsAttachedWithItsSunglassesOnlyWhenAsked) {
    // Taken before the first dressing, because attaching the head raises the body's count.
    const s16 records = body_.numRecords;
    // The second pass dresses a body whose count already includes the head, which is what the last
    // check needs.
    for (const s32 glasses : {1, 0}) {
        SCOPED_TRACE(glasses);
        Model* m = makeonebody(0, 2, &body_, &head_, glasses, instance());
        ASSERT_EQ(m, &model_);
        EXPECT_EQ(attached(m), &head_);
        EXPECT_EQ(sunglassesWord(m), glasses);
        // A tenth of the row's scale: 1.0 gives 0.1 here, and 0.5 gives 0.05 for body 1. The 1.25
        // below is the row's pov.
        EXPECT_FLOAT_EQ(m->scale, 0.1f);
        EXPECT_FLOAT_EQ(m->anim_translation_scale, 1.25f);
        EXPECT_EQ(body_.numRecords, records + head_.numRecords)
            << "the head's words follow the body's, counted once however often the body is dressed";
    }
}

TEST_F(BodyModels, ABodyWithItsOwnHeadGetsNoSeparateHead) {
    Model* m = makeonebody(1, 2, &body_, &head_, 0, instance());
    ASSERT_EQ(m, &model_);
    // Head 2 was passed in, yet the row's hasHead flag wins. The buffer began as 0xCDCDCDCD, so
    // the null was really written.
    EXPECT_EQ(attached(m), nullptr);
    EXPECT_FLOAT_EQ(m->scale, 0.05f);
}

TEST_F(BodyModels, SunglassesByChanceFollowTheRandomDrawsLowBit) {
    // Here the model manager supplies the instance, so its counts and the stage bank are reset
    // before the slots are allocated.
    modelmgrResetSlotCounts();
    mempResetBank(MEMPOOL_STAGE);
    modelmgrSetLevelResetting(1);
    modelmgrAllocateModelSlots(0);
    modelmgrAllocateAnimModelSlots(4);
    for (u32 seed : {1u, 2u, 3u, 4u}) {
        randomSetSeed(seed);
        // An even draw puts the sunglasses on. This expects the sunglasses draw to be the first
        // one made; an earlier draw in the called code would shift the result.
        const s32 want = (randomGetNext() & 1) == 0 ? 1 : 0;
        randomSetSeed(seed);
        Model* m = retrieve_header_for_body_and_head(0, 2, 0x2);
        ASSERT_NE(m, nullptr) << seed;
        EXPECT_EQ(sunglassesWord(m), want) << seed;
        clear_model_obj(m);
    }
    // Flag 0x1 asks for the sunglasses outright, so no seed is set.
    Model* m = retrieve_header_for_body_and_head(0, 2, 0x1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(sunglassesWord(m), 1);
    clear_model_obj(m);
}

} // namespace
