// AI commands that make a character act: each row run by a character's list against the
// recording stand-ins of the modules it starts (courses, attacks, gives) or read back from the
// records; the TRY rows through the jump oracle (the command, a yield, a label and a yield).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "game/chr/ailist.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/player/cheat.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/setup.h"
#include "game/stage/standin_trace.h"
#include "players.h"
#include "prop_stage.h"

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be32;
using Trace = std::vector<std::string>;

constexpr u8 kLabel = 7;
constexpr s32 kSelfNum = 7;  // slot 0
constexpr s32 kOtherNum = 8; // slot 1
constexpr s32 kBareNum = 9;  // slot 2: no prop
constexpr s32 kMissing = 99;

// What the hits by script hand to the damage rule.
struct ShotNote {
    ChrRecord* chr;
    s32 part;
    coord3d dir;
    s32 weapon;
    s32 isPlayer;
};
std::vector<ShotNote> g_shots;

class AiActions : public tst::PropStageTest {
  public:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        savedSlots_ = g_ChrSlots;
        savedCount_ = g_NumChrSlots;
        savedModels_ = g_PitemZCount;
        reset();
    }
    void reset() {
        tst::usePlayers(1);
        for (s32 i = 0; i < 3; i++) {
            ChrRecord& c = slots_[i];
            std::memset(static_cast<void*>(&c), 0, sizeof c);
            c.chrnum = static_cast<s16>(kSelfNum + i);
            c.aireturnlist = -1;
            c.chrseeshot = c.chrseedie = -1;
            c.actiontype = ACT_STAND;
            c.model = &models_[i];
            props_[i] = PropRecord{};
            props_[i].type = PROP_TYPE_CHR;
            props_[i].chr = &c;
            c.prop = i < 2 ? &props_[i] : nullptr;
        }
        g_ChrSlots = slots_;
        g_NumChrSlots = 3;
        g_PitemZCount = 1100;
        for (PadRecord& p : pads_) {
            p = PadRecord{};
        }
        pads_[0].plink = padName_;
        pads_[1].plink = padName_; // pad 2 ends the table
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.boundpads = nullptr;
        g_CourseStandInAnswer = false;
        g_AttackStandInAnswer = 0;
        createObjectStandInReset();
        g_CreateObjectStandInFull = false;
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 0;
        g_shots.clear();
    }
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
        g_PitemZCount = savedModels_;
        g_CurrentSetup = savedSetup_;
        g_CreateObjectStandInFull = false;
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 0;
        g_CourseStandInAnswer = false;
        g_AttackStandInAnswer = 0;
        tst::PropStageTest::TearDown();
    }
    ChrRecord* self() { return &slots_[0]; }
    ChrRecord* other() { return &slots_[1]; }

    // One run of the commands, the label a TRY names and a yield; the stand-in calls it made.
    Trace run(const std::vector<u8>& cmds) {
        std::vector<u8> list = cmds;
        for (u8 b : {u8{AI_Label}, kLabel, u8{AI_Yield}}) {
            list.push_back(b);
        }
        tables_.stage({{1030, list}});
        self()->ailist = ailistFindById(1030);
        self()->aioffset = 0;
        standinTraceOpen();
        ai(self(), PROP_TYPE_CHR);
        Trace trace = standinTraceClose();
        EXPECT_EQ(self()->aioffset, cmds.size() + 3) << "the commands are stepped over by their lengths";
        return trace;
    }
    // The command, a yield, the label and a yield: true when it jumped.
    bool jumps(const std::vector<u8>& cmd) {
        std::vector<u8> list = cmd;
        for (u8 b : {u8{AI_Yield}, u8{AI_Label}, kLabel, u8{AI_Yield}, u8{AI_EndList}}) {
            list.push_back(b);
        }
        tables_.stage({{1030, list}});
        self()->ailist = ailistFindById(1030);
        self()->aioffset = 0;
        ai(self(), PROP_TYPE_CHR);
        const s32 len = static_cast<s32>(cmd.size());
        EXPECT_TRUE(self()->aioffset == len + 1 || self()->aioffset == len + 4) << self()->aioffset;
        return self()->aioffset == len + 4;
    }

    tst::AiTables tables_;
    ChrRecord slots_[3]{};
    Model models_[3]{};
    PropRecord props_[3]{};
    PadRecord pads_[3]{};
    char padName_[5] = "tile";
    ChrRecord* savedSlots_ = nullptr;
    s32 savedCount_ = 0;
    s32 savedModels_ = 0;
    const stagesetup savedSetup_ = g_CurrentSetup;
};

} // namespace

// The damage rule, recorded: the hits by script are judged by what they hand it.
s32 handles_shot_actors(ChrRecord* chr, s32 hitpart, coord3d* vector, s32 weaponid, s32 isPlayer) {
    g_shots.push_back({chr, hitpart, *vector, weaponid, isPlayer});
    return 1;
}

namespace {

TEST_F(AiActions, MovesAndAttacksFallThroughUnlessTheirActionStarts) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        u8 action;        // self's action
        s32 attackAnswer; // what the attack starters answer
        bool jump;
    };
    const std::vector<u8> aim = aiAsm({be16(ATTACKTYPE_TOLV | ATTACKTYPE_PAD), be16(kChrIdPlayer), {kLabel}});
    auto with = [&](u8 op) { return aiAsm({{op}, aim}); };
    const Row rows[] = {
        {"sidestep while dead", {14, kLabel}, ACT_DEAD, 1, false},
        {"side hop while dead", {15, kLabel}, ACT_DEAD, 1, false},
        {"side run while dying", {16, kLabel}, ACT_DIE, 1, false},
        {"firing walk while dead", {17, kLabel}, ACT_DEAD, 1, false},
        {"firing run while about to be hit", {18, kLabel}, ACT_PREARGH, 1, false},
        {"firing roll while dead", {19, kLabel}, ACT_DEAD, 1, false},
        {"attack started", with(20), ACT_STAND, 1, true},
        {"attack refused", with(20), ACT_STAND, 0, false},
        {"kneeling attack started", with(21), ACT_STAND, 1, true},
        {"kneeling attack refused", with(21), ACT_STAND, 0, false},
        {"update of no attack", with(22), ACT_STAND, 1, false},
        {"facing while standing", with(23), ACT_STAND, 0, true},
        {"facing while dead", with(23), ACT_DEAD, 1, false},
    };
    for (const Row& r : rows) {
        reset();
        self()->actiontype = r.action;
        g_AttackStandInAnswer = r.attackAnswer;
        EXPECT_EQ(jumps(r.cmd), r.jump) << r.name;
    }

    reset();
    g_AttackStandInAnswer = 1;
    EXPECT_EQ(run(aiAsm({{20}, be16(0x05), be16(kOtherNum), {kLabel}})),
              (Trace{"actor_aim_at_actor 5", "actor_aim_at_actor target 8"}));
    EXPECT_EQ(run(aiAsm({{21}, be16(0x09), be16(kChrIdPlayer), {kLabel}})),
              (Trace{"actor_kneel_aim_at_actor 9", "actor_kneel_aim_at_actor target 248"}));

    // A running aim-only attack takes the new target and jumps.
    reset();
    self()->actiontype = ACT_ATTACK;
    self()->act_attack.attacktype = ATTACKTYPE_AIMONLY | ATTACKTYPE_TOLV;
    EXPECT_TRUE(jumps(aiAsm({{22}, be16(ATTACKTYPE_AIMONLY | ATTACKTYPE_CHR), be16(kOtherNum), {kLabel}})));
    EXPECT_EQ(self()->act_attack.entityid, static_cast<u32>(kOtherNum));

    reset();
    EXPECT_TRUE(jumps(aiAsm({{23}, be16(ATTACKTYPE_CHR), be16(kOtherNum), {kLabel}})));
    EXPECT_EQ(self()->act_stand.face_entitytype, static_cast<s32>(ATTACKTYPE_CHR));
    EXPECT_EQ(self()->act_stand.face_entityid, kOtherNum);
}

TEST_F(AiActions, RowsOnSelfDoNothingInAVehiclesList) {
    g_AttackStandInAnswer = 1;
    g_CourseStandInAnswer = true;
    const std::vector<u8> cmds = aiAsm({{20},
                                        be16(1),
                                        be16(kChrIdPlayer),
                                        {kLabel},
                                        {28},
                                        be16(1),
                                        {29},
                                        {32, 1},
                                        {191},
                                        be16(5),
                                        {12},
                                        be32(0),
                                        {kLabel},
                                        {AI_Yield}});
    tables_.stage({{1030, cmds}});
    tst::AiVehicle v{};
    v.header.type = PROPDEF_VEHICHLE;
    v.ailist = ailistFindById(1030);
    standinTraceOpen();
    ai(&v, PROP_TYPE_OBJ);
    EXPECT_EQ(standinTraceClose(), Trace{});
    EXPECT_EQ(v.aioffset, cmds.size()) << "no jump";
}

TEST_F(AiActions, HitsByScriptReachTheDamageRule) {
    run({24, kOtherNum, 2, ITEM_AK47});
    ASSERT_EQ(g_shots.size(), 1u);
    EXPECT_EQ(g_shots[0].chr, other());
    EXPECT_EQ(g_shots[0].part, 2);
    EXPECT_EQ(g_shots[0].weapon, ITEM_AK47);
    EXPECT_EQ(g_shots[0].isPlayer, 0);
    EXPECT_FLOAT_EQ(g_shots[0].dir.x + g_shots[0].dir.y + g_shots[0].dir.z, 0.0f);
    g_shots.clear();
    run({24, kBareNum, 2, ITEM_AK47});
    run({24, kMissing, 2, ITEM_AK47});
    run({24, kOtherNum, 2, ITEM_IDS_MAX});
    EXPECT_TRUE(g_shots.empty()) << "no prop, nobody, an item beyond the items";

    // From self (left hand only) to the other, 3 across and 4 along: direction (0.6, 0, 0.8).
    WeaponObjRecord gun{};
    gun.weaponnum = ITEM_TT33;
    PropRecord gunProp{};
    gunProp.type = PROP_TYPE_WEAPON;
    gunProp.weapon = &gun;
    self()->weapons_held[1] = &gunProp;
    other()->prop->pos = {{3.0f, 0.0f, 4.0f}};
    run({25, kChrIdSelf, kOtherNum, 0xFF});
    ASSERT_EQ(g_shots.size(), 1u);
    EXPECT_EQ(g_shots[0].chr, other());
    EXPECT_EQ(g_shots[0].part, -1);
    EXPECT_EQ(g_shots[0].weapon, ITEM_TT33);
    EXPECT_FLOAT_EQ(g_shots[0].dir.x, 0.6f);
    EXPECT_FLOAT_EQ(g_shots[0].dir.z, 0.8f);
    g_shots.clear();
    self()->weapons_held[1] = nullptr;
    run({25, kChrIdSelf, kOtherNum, 1});
    EXPECT_TRUE(g_shots.empty()) << "an unarmed hitter";
}

// The calls of one give: the give itself and the object it makes.
Trace give(s32 model, s32 item, u32 flags) {
    return {"chrGiveWeapon " + std::to_string(model), "chrGiveWeapon item " + std::to_string(item),
            "chrGiveWeapon flags " + std::to_string(flags),
            "create_new_item_instance_of_model " + std::to_string(model),
            "create_new_item_instance_of_model item " + std::to_string(item)};
}

TEST_F(AiActions, GivingAnItemUnderTheEnemyRocketsCheat) {
    const bool rocketKnown = PROP_CHRROCKETLAUNCH >= 0 && PROP_CHRROCKETLAUNCH < g_PitemZCount;
    const u32 left = PROPFLAG_WEAPON_LEFTHANDED;
    struct Row {
        s32 item;
        bool cheat, rocketFirst;
    };
    const Row rows[] = {
        {1, true, false}, {2, true, true},  {23, true, true},  {24, true, false},  {28, true, false},
        {29, true, true}, {31, true, true}, {32, true, false}, {23, false, false}, {2, false, false},
    };
    for (const Row& r : rows) {
        reset();
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = r.cheat ? 1 : 0;
        Trace expect =
            r.rocketFirst && rocketKnown ? give(PROP_CHRROCKETLAUNCH, ITEM_ROCKETLAUNCH, left) : Trace{};
        for (const std::string& line : give(300, r.item, left)) {
            expect.push_back(line);
        }
        EXPECT_EQ(
            run(aiAsm({{191}, be16(300), {static_cast<u8>(r.item)}, be32(static_cast<s32>(left)), {kLabel}})),
            expect)
            << r.item << " cheat " << r.cheat;
        ASSERT_NE(self()->weapons_held[1], nullptr) << "the left hand";
        EXPECT_EQ(self()->weapons_held[1]->weapon->base.obj, 300) << "the requested item is given last";
    }

    // It jumps when the requested give (the second, under the cheat) hands back a prop.
    reset();
    EXPECT_TRUE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}})));
    g_CreateObjectStandInFull = true;
    EXPECT_FALSE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}}))) << "nothing made";
    g_CreateObjectStandInFull = false;
    if (rocketKnown) {
        reset();
        for (s32 i = 0; i < kTwinObjectCount - 1; i++) {
            create_new_item_instance_of_model(300, ITEM_AK47);
        }
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 1;
        EXPECT_FALSE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}})))
            << "only the rocket launcher was made";
    }
}

TEST_F(AiActions, GivesAndHatsRefuseNumbersBeyondTheirTables) {
    g_PitemZCount = 300;
    EXPECT_EQ(run(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}})), Trace{}) << "model";
    EXPECT_EQ(run(aiAsm({{191}, be16(299), {ITEM_IDS_MAX}, be32(0), {kLabel}})), Trace{}) << "item";
    EXPECT_EQ(run(aiAsm({{192}, be16(300), be32(0), {kLabel}})), Trace{}) << "hat model";
    EXPECT_FALSE(jumps(aiAsm({{192}, be16(300), be32(0), {kLabel}})));
    EXPECT_EQ(run(aiAsm({{192}, be16(299), be32(0x40), {kLabel}})),
              (Trace{"hatCreateForChr 299", "hatCreateForChr flags 64",
                     "create_new_item_instance_of_model 299", "create_new_item_instance_of_model item 0"}));
    EXPECT_TRUE(jumps(aiAsm({{192}, be16(299), be32(0), {kLabel}})));
    self()->model = nullptr;
    EXPECT_EQ(run(aiAsm({{192}, be16(299), be32(0), {kLabel}})), Trace{}) << "self without a model";
    self()->model = &models_[0];
    self()->prop = nullptr;
    EXPECT_EQ(run(aiAsm({{191}, be16(299), {ITEM_AK47}, be32(0), {kLabel}})), Trace{})
        << "self without a prop";
}

TEST_F(AiActions, RemovingAnItemInAHandOrTheTargetItself) {
    EXPECT_EQ(run({224, kOtherNum, 1}), Trace{"chrSetWeaponFlag4 1"});
    EXPECT_EQ(run({224, kOtherNum, 2}), Trace{}) << "no third hand";
    EXPECT_EQ(run({224, kMissing, 0}), Trace{});

    run({35, kOtherNum});
    EXPECT_EQ(other()->hidden, CHRHIDDEN_REMOVE);
    run({35, kBareNum});
    EXPECT_EQ(slots_[2].hidden, 0) << "nothing to remove without a prop";
}

TEST_F(AiActions, GoingToPadsAndPatrolling) {
    self()->padpreset1 = 1;
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        Trace expect;
    };
    const Row rows[] = {
        {"run", aiAsm({{28}, be16(1)}), {"chrGoToPad 1", "chrGoToPad speed 1"}},
        {"run to the preset", {29}, {"chrGoToPad 1", "chrGoToPad speed 1"}},
        {"walk", aiAsm({{30}, be16(0)}), {"chrGoToPad 0", "chrGoToPad speed 0"}},
        {"sprint", aiAsm({{31}, be16(1)}), {"chrGoToPad 1", "chrGoToPad speed 2"}},
        {"sprint to the preset id",
         aiAsm({{31}, be16(kPadIdPreset)}),
         {"chrGoToPad 9000", "chrGoToPad speed 2"}},
        {"a pad beyond the pads", aiAsm({{28}, be16(2)}), {}},
        {"a bound pad with no bound pads", aiAsm({{30}, be16(kPadIdBoundFirst)}), {}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(run(r.cmd), r.expect) << r.name;
    }
    g_CourseStandInAnswer = true;
    EXPECT_FALSE(jumps(aiAsm({{28}, be16(1)}))) << "a go-to-pad row always continues";

    s32 way[] = {0, -1};
    PathRecord paths[2] = {{way, 4, 0, 1, 0}, {nullptr, 0, 0, 0, 0}};
    g_CurrentSetup.patrolpaths = paths;
    EXPECT_EQ(run({32, 4}), Trace{"if_actor_able_set_on_path 4"});
    EXPECT_EQ(run({32, 5}), Trace{"if_actor_able_set_on_path -1"}) << "no such path: none";
}

TEST_F(AiActions, HidingAndShowingEveryone) {
    slots_[2].model = nullptr;
    slots_[2].chrflags = 0x10;
    run({221});
    EXPECT_EQ(self()->chrflags, static_cast<u32>(CHRFLAG_HIDDEN));
    EXPECT_EQ(other()->chrflags, static_cast<u32>(CHRFLAG_HIDDEN));
    EXPECT_EQ(slots_[2].chrflags, 0x10u) << "a slot without a model";
    slots_[2].chrflags |= CHRFLAG_HIDDEN;
    run({222});
    EXPECT_EQ(self()->chrflags, 0u);
    EXPECT_EQ(other()->chrflags, 0u);
    EXPECT_EQ(slots_[2].chrflags, 0x10u);
}

} // namespace
