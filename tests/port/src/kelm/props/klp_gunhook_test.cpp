// The first-person gun hook: the player's hand models bound to the held item's HD record, the
// answers per node (parts, the flash left to the game, nothing), the arm's cuff chains by its
// switches, the launcher with and without its round, and the prop hook asked when a hand holds
// nothing or HD guns are off.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "game/model/model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "gun_model.h"
#include "kelm/kelm_models.h"
#include "kelm/props/kelmprops.h"
#include "prop_kit.h"
#include "tempdir.h"

namespace {

using klct::GunModel;

// Lives at file scope because propHook is a plain function with no fixture to reach. It outlives
// each test, so SetUp zeroes it.
int s_propAsks;
// A lone end command. Tests compare its address to tell an answer that came from the prop hook
// from a gun list or null.
Gfx_le s_propAnswer{0xB8000000u, 0};

Gfx_le* propHook(const ModelFileHeader*, ModelNode*, Gfx_le*, void*) {
    s_propAsks++;
    return &s_propAnswer;
}

// Every test runs the same way: hold() puts a gun model and an item into a hand, ask() queries the
// gun hook for one node, and the answer is compared by address with the lists stored in the test
// record. The record is built on the first ask, so it must be fetched after that ask.
class KlpGunHook : public testing::Test {
  protected:
    tst::TempDir dir;
    std::unique_ptr<player> pl = std::make_unique<player>();
    player* saved = nullptr;
    // Backing store for the instance's switch words. Its 16 entries must match the rwdatalen set
    // in SetUp.
    u32 words[16] = {};
    Model inst{};
    alignas(8) u8 rocket[8] = {}; // a round in the launcher: only its address counts

    void SetUp() override {
        const std::pair<const char*, tst::PropMeshSpec> guns[] = {
            {"gun/ppk", tst::gunKitPistol()},
            {"gun/rocketlauncher", tst::gunKitLauncher()},
            {"char/suitlfhand", tst::gunKitArm()}};
        for (const auto& [source, desc] : guns) {
            std::filesystem::create_directories(dir.path() + "/new/" + source);
            std::ofstream(dir.path() + "/new/" + source + "/default.bin", std::ios::binary)
                << tst::propContainer(desc);
        }
        setenv("QF_KELMDUMP", dir.path().c_str(), 1);
        setenv("QF_KLGUNS", "1", 1);
        KelmModelsHooks hooks{};
        hooks.propsNodeGdl = propHook;
        kelmModelsSetTestHooks(&hooks);
        kelmgunTestReset();
        s_propAsks = 0;
        // The hook works on the global player, so the previous pointer is kept here and put back
        // in TearDown before the fixture frees its own player.
        saved = g_CurrentPlayer;
        g_CurrentPlayer = pl.get();
        // ITEM_FIST takes its model name from this field, so the starting value makes the fist
        // resolve to GfistZ.
        pl->cur_item_weapon_getname = ITEM_FIST;
        inst.datas = words;
        inst.rwdatalen = 16;
    }
    void TearDown() override {
        g_CurrentPlayer = saved;
        kelmModelsSetTestHooks(nullptr);
        kelmgunTestReset();
        unsetenv("QF_KELMDUMP");
        unsetenv("QF_KLGUNS");
        // One test sets this variable itself. Clearing it here keeps bind lines out of the tests
        // that follow.
        unsetenv("QF_KLGUNLOG");
    }
    // The gun model loaded into the hand's slot, holding item.
    void hold(GunModel& g, int hand, ITEM_IDS item) {
        static_assert(sizeof(ModelFileHeader) <= sizeof(PlayerModelHeaderSlot));
        // A byte copy of the header: its pointers still lead into g, so g must outlive every ask
        // made while it is held.
        std::memcpy(&pl->copy_of_body_obj_header[hand], &g.m.hdr, sizeof(ModelFileHeader));
        pl->hand_item[hand] = item;
        // The instance points at the slot and not at g's own header, because a model counts as a
        // hand's gun by being that hand's copy.
        inst.obj = reinterpret_cast<ModelFileHeader*>(&pl->copy_of_body_obj_header[hand]);
    }
    // Passes the node's primary list, or null when it has none, and appends what the hook printed
    // to log, so log gathers the output of all asks in a test.
    Gfx_le* ask(ModelNode* n) {
        testing::internal::CaptureStderr();
        Gfx_le* out = kelmgunNodeGdl(
            &inst, n,
            n->Data->DisplayList.Primary ? reinterpret_cast<void*>(n->Data->DisplayList.Primary) : nullptr,
            nullptr);
        log += testing::internal::GetCapturedStderr();
        return out;
    }
    std::string log;
};

TEST_F(KlpGunHook, ThePistolsPartsAndTheFlashLeftToTheGame) {
    klct::KitPistol g;
    hold(g, 0, ITEM_WPPK);
    Gfx_le* frame = ask(g.frameList);
    ASSERT_EQ(kelmgunTestRecords(), 1) << log;
    const KlpModel* r = kelmgunTestRecord(0);
    ASSERT_EQ(r->state, 1) << log;
    EXPECT_STREQ(r->name, "GwppkZ");
    EXPECT_EQ(frame, r->partgdl[0]);
    EXPECT_EQ(ask(g.slideList), r->partgdl[1]);
    // The flash's own list lies under switch node 1: the game's list is drawn as it switches it.
    EXPECT_EQ(ask(g.flashList), nullptr);
    EXPECT_EQ(kelmgunHasRound(&inst), 0);
    EXPECT_EQ(s_propAsks, 0);
    // The same item again: the same binding, no second record.
    EXPECT_EQ(ask(g.frameList), frame);
    EXPECT_EQ(kelmgunTestRecords(), 1);
}

TEST_F(KlpGunHook, ANodeOutsideEveryPartAnswersNothingToDraw) {
    klct::KitArm g;
    hold(g, 0, ITEM_SUIT_LF_HAND);
    ASSERT_NE(ask(g.wristList), nullptr) << log;
    const Gfx_le* other = ask(g.other);
    ASSERT_NE(other, nullptr);
    // The empty list draws nothing, while null would hand the node back to the game's own list.
    EXPECT_EQ(other, &kelmgunTestRecord(0)->empty);
    EXPECT_EQ(other->w0, 0xB8000000u);
}

TEST_F(KlpGunHook, TheArmsCuffFollowsItsSwitches) {
    klct::KitArm g;
    hold(g, 1, ITEM_SUIT_LF_HAND);
    // Pairs a switch word with the index into armvar. For example, word 6 set to 1 must give
    // armvar[2], the blue sleeve; no word set, or word 3, which is no cuff switch, gives
    // armvar[6], the bare arm.
    struct Case {
        int word; // switch word set (-1 none)
        int chain;
    } cases[] = {{-1, 6}, {6, 2}, {5, 1}, {4, 0}, {9, 5}, {3, 6}};
    for (const Case& c : cases) {
        // Clears the previous case's switch, so at most one word is set at a time.
        std::memset(words, 0, sizeof words);
        if (c.word >= 0) {
            words[c.word] = 1;
        }
        const Gfx_le* got = ask(g.wristList);
        const KlpModel* r = kelmgunTestRecord(0);
        ASSERT_NE(r, nullptr) << log;
        ASSERT_EQ(r->state, 1) << log;
        EXPECT_EQ(got, r->armvar[c.chain]) << c.word;
    }
}

TEST_F(KlpGunHook, TheLauncherWithItsRoundAndAfterFiring) {
    klct::KitLauncher g;
    hold(g, 0, ITEM_ROCKETLAUNCH);
    // A round counts as loaded while this pointer is set and firedrocket is zero, which it is in
    // the freshly zeroed player.
    pl->hands[0].rocket = reinterpret_cast<ObjectRecord*>(rocket);
    const Gfx_le* loaded = ask(g.tubeList);
    const KlpModel* r = kelmgunTestRecord(0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->state, 1) << log;
    EXPECT_EQ(loaded, r->partvar[0][0]);
    EXPECT_EQ(ask(g.roundList), r->partvar[1][0]);
    EXPECT_EQ(kelmgunHasRound(&inst), 1);
    // The pointer stays set, so the flag alone moves both nodes to their "without" lists: the tube
    // to partvar[0][1], the holder to the empty list.
    pl->hands[0].firedrocket = 1;
    EXPECT_EQ(ask(g.tubeList), r->partvar[0][1]);
    EXPECT_EQ(ask(g.roundList), &r->empty);
    // Still 1 after firing: the answer tells whether the model was built with a round, not whether
    // one is loaded now.
    EXPECT_EQ(kelmgunHasRound(&inst), 1);
}

TEST_F(KlpGunHook, AnItemWithoutAGunRowKeepsTheConsoleGunWithoutAskingTheProps) {
    klct::KitPistol g;
    hold(g, 0, ITEM_TASER);
    EXPECT_EQ(ask(g.frameList), nullptr);
    EXPECT_EQ(ask(g.flashList), nullptr);
    EXPECT_EQ(s_propAsks, 0);
    ASSERT_EQ(kelmgunTestRecords(), 1);
    // State -1 marks a record that keeps the console gun. It answers null for both nodes, and the
    // prop hook is not asked as a fallback.
    EXPECT_EQ(kelmgunTestRecord(0)->state, -1);
    EXPECT_EQ(kelmgunHasRound(&inst), 0);
}

TEST_F(KlpGunHook, AFailedBuildIsNotTriedAgain) {
    // A row of the table whose source the dump lacks.
    klct::KitPistol g;
    hold(g, 0, ITEM_KNIFE);
    EXPECT_EQ(ask(g.frameList), nullptr);
    hold(g, 0, ITEM_WPPK);
    EXPECT_NE(ask(g.frameList), nullptr);
    hold(g, 0, ITEM_KNIFE);
    EXPECT_EQ(ask(g.frameList), nullptr);
    // Three holds but two records, one for the knife and one for the pistol: going back to the
    // knife finds its failed record again.
    EXPECT_EQ(kelmgunTestRecords(), 2);
}

TEST_F(KlpGunHook, EmptyHandsOtherModelsAndGunsOffAskTheProps) {
    klct::KitPistol g;
    hold(g, 0, ITEM_UNARMED);
    EXPECT_EQ(ask(g.frameList), &s_propAnswer);
    EXPECT_EQ(s_propAsks, 1);
    EXPECT_EQ(kelmgunHasRound(&inst), 0);
    // A model that is no hand's copy.
    inst.obj = &g.m.hdr;
    EXPECT_EQ(ask(g.frameList), &s_propAnswer);
    EXPECT_EQ(s_propAsks, 2);
    // Drops the earlier state before the switch is turned off. With guns off, even a held pistol
    // goes to the prop hook and no record is made.
    kelmgunTestReset();
    setenv("QF_KLGUNS", "0", 1);
    hold(g, 0, ITEM_WPPK);
    EXPECT_EQ(ask(g.frameList), &s_propAnswer);
    EXPECT_EQ(kelmgunHasRound(&inst), 0);
    EXPECT_EQ(kelmgunTestRecords(), 0);
}

TEST_F(KlpGunHook, BindingsFollowTheHeldItemAndLogWhenAsked) {
    setenv("QF_KLGUNLOG", "1", 1);
    klct::KitPistol g;
    hold(g, 0, ITEM_WPPK);
    ask(g.frameList);
    ask(g.slideList);
    hold(g, 0, ITEM_UNARMED);
    ask(g.frameList);
    char want[96];
    // Both expected lines carry the same address, since the pistol and the empty hand use the same
    // slot.
    std::snprintf(want, sizeof want, "klgun: bind %p -> GwppkZ\n", static_cast<void*>(inst.obj));
    EXPECT_NE(log.find(want), std::string::npos) << log;
    std::snprintf(want, sizeof want, "klgun: bind %p -> (none)\n", static_cast<void*>(inst.obj));
    EXPECT_NE(log.find(want), std::string::npos) << log;
    // One bind line per change, not per node.
    size_t lines = 0;
    for (size_t at = log.find("klgun: bind"); at != std::string::npos; at = log.find("klgun: bind", at + 1)) {
        lines++;
    }
    // Three asks give two lines: the frame and slide share the pistol's binding, and the unarmed
    // ask changes it.
    EXPECT_EQ(lines, 2u);
}

} // namespace

namespace {

TEST_F(KlpGunHook, TheFistTakesTheUnarmedStrikesModel) {
    EXPECT_STREQ(get_ptr_item_text_call_line(ITEM_FIST), "GfistZ");
    pl->cur_item_weapon_getname = ITEM_SNIPERRIFLE;
    EXPECT_STREQ(get_ptr_item_text_call_line(ITEM_FIST), "GsniperrifleZ");
    EXPECT_STREQ(get_ptr_item_text_call_line(ITEM_SUIT_LF_HAND), "Csuit_lf_handZ");
    // Item numbers that have no model name must give null, including the negative one.
    for (s32 none : {-1, 0, 32, 86, 88, 89}) {
        EXPECT_EQ(get_ptr_item_text_call_line(none), nullptr) << none;
    }
    klct::KitPistol g;
    hold(g, 1, ITEM_FIST);
    ask(g.frameList);
    ASSERT_EQ(kelmgunTestRecords(), 1);
    // The name comes from the item and the current weapon, not from the loaded model, which is the
    // pistol here. The build's outcome is not checked.
    EXPECT_STREQ(kelmgunTestRecord(0)->name, "GsniperrifleZ");
}

} // namespace
