// AI commands that make a character act: each row run by a character's list against the
// recording stand-ins of the modules it starts (courses, attacks, gives) or read back from the
// records; the TRY rows through the jump oracle (the command, a yield, a label and a yield).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "game/chr/ailist.h"
#include "game/chr/aiservices.h"
#include "game/chr/chr_tables.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chrlv_course.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/player/player.h"
#include "game/player/cheat.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/pitem_tables.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/frame_trace.h"
#include "held_fakes.h"
#include "players.h"
#include "prop_stage.h"

// The attack starters answer as this says and note their calls: the rows are tested apart
// from the attacks they start.
s32 g_AttackStandInAnswer = 0;

// Each call leaves two notes in call order, a name and a number per line: type 5 at character 8
// gives "actor_aim_at_actor 5" and "actor_aim_at_actor target 8". The tests compare these strings
// exactly, so a changed word here breaks them.
s32 actor_aim_at_actor(ChrRecord* /*chr*/, u32 attacktype, s32 targetid) {
    frameTraceNoteArg("actor_aim_at_actor", static_cast<s32>(attacktype));
    frameTraceNoteArg("actor_aim_at_actor target", targetid);
    return g_AttackStandInAnswer;
}

s32 actor_kneel_aim_at_actor(ChrRecord* /*chr*/, u32 attacktype, s32 targetid) {
    frameTraceNoteArg("actor_kneel_aim_at_actor", static_cast<s32>(attacktype));
    frameTraceNoteArg("actor_kneel_aim_at_actor target", targetid);
    return g_AttackStandInAnswer;
}

// The movement rows are about which course service a command asks for and with what: these
// recording definitions replace the library's course starters here.
bool g_CourseStandInAnswer = false;

// Notes the speed alone, so a test learns that a course was asked for and how fast (0 walk, 1 run,
// 2 sprint), not where it leads.
s32 plot_course_for_actor(ChrRecord* /*chr*/, coord3d* /*target*/, StandTile* /*stan*/, s32 speed) {
    frameTraceNoteArg("plot_course_for_actor", speed);
    return g_CourseStandInAnswer ? 1 : 0;
}

bool chrGoToPad(ChrRecord* /*chr*/, s32 padid, s32 speed) {
    frameTraceNoteArg("chrGoToPad", padid);
    frameTraceNoteArg("chrGoToPad speed", speed);
    return g_CourseStandInAnswer;
}

// A path that was not found arrives as null and is noted as -1, so the test can tell a call
// without a path from no call at all.
bool if_actor_able_set_on_path(ChrRecord* /*chr*/, PathRecord* path) {
    frameTraceNoteArg("if_actor_able_set_on_path", path != nullptr ? path->ID : -1);
    return g_CourseStandInAnswer;
}

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be32;
using Trace = std::vector<std::string>;

constexpr u8 kLabel = 7;
// Slot i gets number 7 + i in reset(), so the twelve slots carry 7 to 18 and a spawn gets 5000 or
// more. That keeps 99 free to mean nobody.
constexpr s32 kSelfNum = 7;  // slot 0
constexpr s32 kOtherNum = 8; // slot 1
constexpr s32 kBareNum = 9;  // slot 2: no prop
constexpr s32 kMissing = 99;
// Twelve is the least that serves the chase test: it needs ten watchers besides self and skips
// slot 2, which leaves slot 1 and slots 3 to 11.
constexpr s32 kSlots = 12;    // slots 3 on are free for spawns, or watchers in the chase tests
constexpr s32 kModelRows = 5; // bodies and heads 0 to 4

#if TAMRO_REGION_PAL
constexpr bool kHundredTicksAgoIsRecent = false; // the chase window is 99 ticks
#else
constexpr bool kHundredTicksAgoIsRecent = true; // 119 ticks
#endif

// What the hits by script hand to the damage rule.
struct ShotNote {
    ChrRecord* chr;
    s32 part;
    coord3d dir;
    s32 weapon;
    s32 isPlayer;
};
std::vector<ShotNote> g_shots;

// What the spawn and teleport services are asked, and how the fakes below answer.
struct SpawnNote {
    s32 body, head, where; // the pad or the character id
    AIRecord* list;
    u32 flags;
};
std::vector<SpawnNote> g_spawns;
bool g_spawnRefused = false;
struct SpotNote {
    coord3d pos;
    f32 facing;
    s32 allowOnScreen;
};
std::vector<SpotNote> g_spots;
// Free accepts the spot as given, Aside moves it 60 along x and accepts it, NoRoom refuses it;
// chrAdjustPosForSpawn below carries this out.
enum class Spot { Free, Aside, NoRoom } g_spot = Spot::Free;

// A spawned character: the first slot without a model takes it, number 5000 + its slot.
PropRecord* fakeSpawn(s32 body, s32 head, s32 where, AIRecord* list, u32 flags);

// Runs one character's command list against twelve character slots that the fixture owns. SetUp
// saves the globals, reset() points them at the fixture's records, and TearDown puts them back
// before those records go away. Slot 0 is self, slot 1 a complete second character, slot 2 one
// with a model but no prop, and the slots after it have a prop but no model, which is what
// fakeSpawn looks for.
class AiActions : public tst::PropStageTest {
  public:
    void SetUp() override {
        tst::PropStageTest::SetUp();
        // The saves must come before reset(), which overwrites these globals. The stage setup is
        // saved earlier still, by savedSetup_'s initializer when the fixture is constructed.
        savedTable_ = c_item_entries;
        savedTimer_ = g_GlobalTimer;
        savedActive_ = g_ActiveChrsCount;
        savedSlots_ = g_ChrSlots;
        savedCount_ = g_NumChrSlots;
        savedModels_ = g_PitemZCount;
        reset();
    }
    // Also called between the rows of a test, so it must undo what the row before it changed. It
    // drops extraLists_ and the pads' positions as well, so a test that needs them sets them again
    // after the call.
    void reset() {
        extraLists_.clear();
        tst::usePlayers(1);
        for (s32 i = 0; i < kSlots; i++) {
            ChrRecord& c = slots_[i];
            std::memset(static_cast<void*>(&c), 0, sizeof c);
            c.chrnum = static_cast<s16>(kSelfNum + i);
            c.aireturnlist = -1;
            c.chrseeshot = c.chrseedie = -1;
            c.actiontype = ACT_STAND;
            c.model = i < 3 ? &models_[i] : nullptr;
            props_[i] = PropRecord{};
            props_[i].rooms[0] = kPropRoomsEnd;
            props_[i].type = PROP_TYPE_CHR;
            props_[i].chr = &c;
            c.prop = i != 2 ? &props_[i] : nullptr;
        }
        g_ChrSlots = slots_;
        g_NumChrSlots = kSlots;
        for (s32 i = 0; i < kModelRows; i++) {
            modelRows_[i] = ChrModelFileRecord{&modelHeader_, nullptr, 1.0f, 1.0f, 1, 0, {0, 0}};
        }
        modelRows_[kModelRows] = ChrModelFileRecord{};
        c_item_entries = modelRows_;
        g_spawns.clear();
        g_spawnRefused = false;
        g_spots.clear();
        g_spot = Spot::Free;
        // Leaves room for sightings 50 and 100 ticks back. A slot whose zeroed lastseetarget60 is
        // left alone lies 1000 ticks back, outside the chase window in both regions.
        g_GlobalTimer = 1000;
        g_ActiveChrsCount = 0;
        g_SeenTolvRecentlyGuardCount = 0;
        playerBody_ = PropRecord{};
        playerBody_.pos = {{500.0f, 0.0f, 500.0f}};
        g_CurrentPlayer->prop = &playerBody_;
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
        tst::madeItemsReset();
        tst::g_MadeItemsFull = false;
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 0;
        g_shots.clear();
    }
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
        g_PitemZCount = savedModels_;
        g_CurrentSetup = savedSetup_;
        tst::g_MadeItemsFull = false;
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 0;
        g_CourseStandInAnswer = false;
        g_AttackStandInAnswer = 0;
        c_item_entries = savedTable_;
        g_GlobalTimer = savedTimer_;
        g_ActiveChrsCount = savedActive_;
        g_SeenTolvRecentlyGuardCount = 0;
        // playerBody_ belongs to the fixture, so the player must let go of it before the fixture
        // is destroyed.
        g_CurrentPlayer->prop = nullptr;
        tst::PropStageTest::TearDown();
    }
    ChrRecord* self() { return &slots_[0]; }
    ChrRecord* other() { return &slots_[1]; }

    // One run of the commands, the label a TRY names and a yield; the stand-in calls it made.
    Trace run(const std::vector<u8>& cmds) {
        std::vector<u8> list = cmds;
        // The label and the yield add 3 bytes. A command that jumps to the label and one that
        // falls through to it stop at the same offset, so run() shows which calls were made and
        // cannot tell whether a TRY jumped; jumps() does that.
        for (u8 b : {u8{AI_Label}, kLabel, u8{AI_Yield}}) {
            list.push_back(b);
        }
        auto lists = extraLists_;
        // Added to a copy, so extraLists_ keeps what the test put there and list 1030 does not
        // pile up from run to run.
        lists.push_back({1030, list});
        tables_.stage(lists);
        self()->ailist = ailistFindById(1030);
        self()->aioffset = 0;
        frameTraceOpen();
        ai(self(), PROP_TYPE_CHR);
        Trace trace = frameTraceClose();
        EXPECT_EQ(self()->aioffset, cmds.size() + 3) << "the commands are stepped over by their lengths";
        return trace;
    }
    // The command, a yield, the label and a yield: true when it jumped.
    bool jumps(const std::vector<u8>& cmd) {
        std::vector<u8> list = cmd;
        // The two yields give two stopping places. Falling through stops behind the first one, at
        // len + 1; jumping skips it and stops behind the second, at len + 4, as the label takes
        // two bytes. For the two-byte command {14, kLabel} these are 3 and 6. Another offset means
        // that the list was stepped through wrongly, which the check below reports.
        for (u8 b : {u8{AI_Yield}, u8{AI_Label}, kLabel, u8{AI_Yield}, u8{AI_EndList}}) {
            list.push_back(b);
        }
        auto lists = extraLists_;
        lists.push_back({1030, list});
        tables_.stage(lists);
        self()->ailist = ailistFindById(1030);
        self()->aioffset = 0;
        ai(self(), PROP_TYPE_CHR);
        const s32 len = static_cast<s32>(cmd.size());
        EXPECT_TRUE(self()->aioffset == len + 1 || self()->aioffset == len + 4) << self()->aioffset;
        return self()->aioffset == len + 4;
    }

    tst::AiTables tables_;
    std::vector<std::pair<s32, std::vector<u8>>> extraLists_; // installed beside each run's list
    ChrRecord slots_[kSlots]{};
    Model models_[kSlots]{};
    PropRecord props_[kSlots]{};
    ModelFileHeader modelHeader_{};
    ChrModelFileRecord modelRows_[kModelRows + 1]{};
    PropRecord playerBody_{};
    ChrModelFileRecord* savedTable_ = nullptr;
    s32 savedTimer_ = 0;
    s32 savedActive_ = 0;
    PadRecord pads_[3]{};
    char padName_[5] = "tile";
    ChrRecord* savedSlots_ = nullptr;
    s32 savedCount_ = 0;
    s32 savedModels_ = 0;
    const stagesetup savedSetup_ = g_CurrentSetup;
};

} // namespace

namespace {
PropRecord* fakeSpawn(s32 body, s32 head, s32 where, AIRecord* list, u32 flags) {
    // Recorded before the outcome is decided, so a refused spawn still counts as a request.
    g_spawns.push_back({body, head, where, list, flags});
    // A slot must lack a model and have a prop, so after reset() slot 3 is the first taken and
    // slot 2 is passed over. Filling in the model marks the slot as used: the next spawn takes
    // slot 4. With g_spawnRefused set, or no slot left, the result is null.
    for (s32 i = 0; !g_spawnRefused && i < g_NumChrSlots; i++) {
        ChrRecord& c = g_ChrSlots[i];
        if (c.model == nullptr && c.prop != nullptr) {
            static Model spawned[kSlots];
            c.model = &spawned[i];
            c.chrnum = static_cast<s16>(5000 + i);
            c.bodynum = static_cast<s8>(body);
            c.ailist = list;
            return c.prop;
        }
    }
    return nullptr;
}
} // namespace

// The spawn services and the spot search, recorded.
PropRecord* chrSpawnAtPad(ChrRecord* /*self*/, s32 body, s32 head, s32 pad, AIRecord* list, u32 flags) {
    return fakeSpawn(body, head, pad, list, flags);
}
PropRecord* chrSpawnAtChr(ChrRecord* /*self*/, s32 body, s32 head, s32 id, AIRecord* list, u32 flags) {
    return fakeSpawn(body, head, id, list, flags);
}
s32 chrAdjustPosForSpawn(coord3d* pos, StandTile** /*stan*/, f32 facing, s32 allowOnScreen) {
    // The spot is noted before it is moved, so a test sees the pad's own position here (x 100) and
    // the moved one (x 160) on the character.
    g_spots.push_back({*pos, facing, allowOnScreen});
    if (g_spot == Spot::Aside) {
        pos->x += 60.0f;
    }
    return g_spot == Spot::NoRoom ? 0 : 1;
}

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
    // The arguments that commands 20 to 23 share: two bytes of attack type, two of target and the
    // label. with() puts the opcode in front, six bytes in all.
    const std::vector<u8> aim = aiAsm({be16(ATTACKTYPE_TOLV | ATTACKTYPE_PAD), be16(kChrIdPlayer), {kLabel}});
    auto with = [&](u8 op) { return aiAsm({{op}, aim}); };
    // The rows of a character that is dead, dying or about to be hit have the starters answer yes,
    // so a refusal there can't come from a starter. The row that faces while standing jumps with
    // an answer of 0, as command 23 does not depend on one.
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
    // The target goes to the starter as the id from the list: 8 for the other character, and 248
    // for the player, not turned into a character number.
    EXPECT_EQ(run(aiAsm({{20}, be16(0x05), be16(kOtherNum), {kLabel}})),
              (Trace{"actor_aim_at_actor 5", "actor_aim_at_actor target 8"}));
    EXPECT_EQ(run(aiAsm({{21}, be16(0x09), be16(kChrIdPlayer), {kLabel}})),
              (Trace{"actor_kneel_aim_at_actor 9", "actor_kneel_aim_at_actor target 248"}));

    // A running aim-only attack takes the new target and jumps.
    reset();
    self()->actiontype = ACT_ATTACK;
    // Command 22 changes the attack already running instead of starting one, so the result is read
    // from the record and not from the trace. The standing character in the table above gave it
    // nothing to change.
    self()->act_attack.attacktype = ATTACKTYPE_AIMONLY | ATTACKTYPE_TOLV;
    EXPECT_TRUE(jumps(aiAsm({{22}, be16(ATTACKTYPE_AIMONLY | ATTACKTYPE_CHR), be16(kOtherNum), {kLabel}})));
    EXPECT_EQ(self()->act_attack.entityid, static_cast<u32>(kOtherNum));

    reset();
    EXPECT_TRUE(jumps(aiAsm({{23}, be16(ATTACKTYPE_CHR), be16(kOtherNum), {kLabel}})));
    EXPECT_EQ(self()->act_stand.face_entitytype, static_cast<s32>(ATTACKTYPE_CHR));
    EXPECT_EQ(self()->act_stand.face_entityid, kOtherNum);
}

TEST_F(AiActions, RowsOnSelfDoNothingInAVehiclesList) {
    // Both answers are set to yes, so that a command that acted for the vehicle would leave a note
    // or jump. The list has no label 7, and ending at its full length shows that the commands were
    // stepped over at their right sizes.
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
    frameTraceOpen();
    ai(&v, PROP_TYPE_OBJ);
    EXPECT_EQ(frameTraceClose(), Trace{});
    EXPECT_EQ(v.aioffset, cmds.size()) << "no jump";
}

TEST_F(AiActions, HitsByScriptReachTheDamageRule) {
    run({24, kOtherNum, 2, ITEM_AK47});
    ASSERT_EQ(g_shots.size(), 1u);
    EXPECT_EQ(g_shots[0].chr, other());
    EXPECT_EQ(g_shots[0].part, 2);
    EXPECT_EQ(g_shots[0].weapon, ITEM_AK47);
    EXPECT_EQ(g_shots[0].isPlayer, 0);
    // Command 24 names a target but no hitter, so there is no line to derive a direction from, and
    // the components add up to 0.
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
    // 0xFF is read as a signed byte and arrives as part -1. Self stands at the origin, so the
    // offset (3, 0, 4) has length 5 and the direction is 3 / 5 and 4 / 5. The weapon comes from
    // the left hand, as the right one is empty.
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
    // The rows sit on both sides of the edges: with the cheat on, items 2, 23, 29 and 31 are
    // preceded by a rocket launcher, while 1, 24, 28 and 32 are not. With the cheat off, 2 and 23
    // are given alone.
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
        // Both gives use the left hand, so the second one decides what is held there. Giving the
        // launcher last would leave the wrong weapon.
        EXPECT_EQ(self()->weapons_held[1]->weapon->base.obj, 300) << "the requested item is given last";
    }

    // It jumps when the requested give (the second, under the cheat) hands back a prop.
    reset();
    EXPECT_TRUE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}})));
    tst::g_MadeItemsFull = true;
    EXPECT_FALSE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}}))) << "nothing made";
    tst::g_MadeItemsFull = false;
    if (rocketKnown) {
        reset();
        // Leaves room for one more object. The launcher takes it, the requested item gets nothing,
        // and the command must not jump on the strength of the launcher.
        for (s32 i = 0; i < tst::kMadeItemCount - 1; i++) {
            create_new_item_instance_of_model(300, ITEM_AK47);
        }
        g_CheatPlayerActive[CHEAT_ENEMY_ROCKETS] = 1;
        EXPECT_FALSE(jumps(aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kLabel}})))
            << "only the rocket launcher was made";
    }
}

TEST_F(AiActions, ARunCarriesOutAtMostSixtyFourCommandsThatMakeSomething) {
    // Each list tries its command for ever: the try's label is missing (which starts the list
    // again) and so is the jump's after it, so the run is cut at 10,000 commands.
    constexpr u8 kNowhere = 0x55;
    const auto count = [](const Trace& trace, const std::string& note) {
        return static_cast<size_t>(std::count(trace.begin(), trace.end(), note));
    };
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        std::string note; // the service call each try makes; empty: a spawn
    };
    const Row rows[] = {
        {"drop", aiAsm({{27}, be16(300), {ITEM_AK47, kNowhere}}), "create_new_item_instance_of_model 300"},
        {"give", aiAsm({{191}, be16(300), {ITEM_AK47}, be32(0), {kNowhere}}), "chrGiveWeapon 300"},
        {"hat", aiAsm({{192}, be16(299), be32(0), {kNowhere}}), "hatCreateForChr 299"},
        {"spawn at a pad", aiAsm({{189, 3, 0xFF}, be16(1), be16(1031), be32(0), {kNowhere}}), ""},
        {"spawn next to a character", aiAsm({{190, 4, 2, kOtherNum}, be16(1031), be32(0), {kNowhere}}), ""},
        {"clone", aiAsm({{193, kChrIdSelf}, be16(1031), {kNowhere}}), ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reset();
        // The clone row needs both: a body below 5, and the flag without which command 193 refuses
        // its source.
        self()->bodynum = 2;
        self()->chrflags |= CHRFLAG_CLONE;
        std::vector<u8> list = r.cmd;
        // A try that succeeds looks for its missing label and starts the list over; one that fails
        // falls through to this jump, which does the same. The list therefore keeps going when the
        // slots or objects have run out.
        for (u8 b : {u8{AI_GotoFirst}, kNowhere, u8{AI_EndList}}) {
            list.push_back(b);
        }
        tables_.stage({{1030, list}, {1031, {AI_Yield}}});
        // The second run makes 64 calls again, so the limit belongs to one run of ai() and starts
        // afresh. The trace is opened anew for each run, while g_spawns keeps growing, hence 64
        // and then 128.
        for (size_t run = 1; run <= 2; run++) {
            self()->ailist = ailistFindById(1030);
            self()->aioffset = 0;
            frameTraceOpen();
            ai(self(), PROP_TYPE_CHR);
            const Trace trace = frameTraceClose();
            if (r.note.empty()) {
                // Counts requests, not characters made: only nine slots are free, so from the
                // tenth request on fakeSpawn finds none and returns null, and those tries still
                // use up the limit.
                EXPECT_EQ(g_spawns.size(), 64 * run) << "run " << run;
            } else {
                EXPECT_EQ(count(trace, r.note), 64u) << "run " << run;
            }
        }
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
    // One thing is missing at a time: the hat is refused for the lack of a model, then the model
    // comes back so that the next refusal is down to the prop.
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
    // Command 29 resolves the preset itself and passes pad 1, whereas command 31 with the preset
    // id hands 9000 on unchanged, so chrGoToPad has to understand that id.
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
    // The second field is the id that command 32 searches for, and the entry with a null way ends
    // the table. An id that isn't there still leads to the call, with a null path.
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
    // Set by hand, because hiding skipped this slot. Showing has no such exception and clears the
    // bit here too, leaving 0x10.
    slots_[2].chrflags |= CHRFLAG_HIDDEN;
    run({222});
    EXPECT_EQ(self()->chrflags, 0u);
    EXPECT_EQ(other()->chrflags, 0u);
    EXPECT_EQ(slots_[2].chrflags, 0x10u);
}

TEST_F(AiActions, ReactionsAndRemovalLeaveACharacterThatIsNotFreeToAct) {
    struct Row {
        const char* name;
        u8 op;
        u8 action;
        u8 expect;
    };
    const Row rows[] = {
        {"stop while dying", 8, ACT_DIE, ACT_DIE},
        {"kneel while about to be hit", 9, ACT_PREARGH, ACT_PREARGH},
        {"point while dead", 12, ACT_DEAD, ACT_DEAD},
        {"look surprised while hit", 13, ACT_ARGH, ACT_ARGH},
        {"raise the arms while dying", 250, ACT_DIE, ACT_DIE},
        {"surrender while dead", 33, ACT_DEAD, ACT_DEAD},
        {"surrender again", 33, ACT_SURRENDER, ACT_SURRENDER},
        {"remove while dead", 34, ACT_DEAD, ACT_DEAD},
        {"remove while dying", 34, ACT_DIE, ACT_DEAD},
        {"remove while standing", 34, ACT_STAND, ACT_DEAD},
    };
    for (const Row& r : rows) {
        reset();
        self()->actiontype = r.action;
        // 7 and 5 are marks: a row that leaves the character alone must leave them as they are,
        // and a removal replaces them with -1 and 0.
        self()->act_dead.allowfade = 7;
        self()->sleep = 5;
        run({r.op});
        EXPECT_EQ(self()->actiontype, r.expect) << r.name;
        // Command 34 acts on a character that is dying or standing. One that is already dead is
        // left alone, so its counter stays at 7 and its sleep at 5.
        const bool removed = r.op == 34 && r.action != ACT_DEAD;
        EXPECT_EQ(self()->act_dead.allowfade, removed ? -1 : 7) << r.name << ": the fade counter";
        // The run's yield leaves sleep as the row did.
        EXPECT_EQ(self()->sleep, removed ? 0 : 5) << r.name;
    }
}

TEST_F(AiActions, TriesThatFindNothingFallThrough) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
    };
    const Row rows[] = {
        {"run from the player", {39, kLabel}},
        {"find cover", {43, kLabel}},
        {"alarm at a pad beyond the pads", aiAsm({{36}, be16(2), {kLabel}})},
        {"alarm at a preset beyond the pads", aiAsm({{36}, be16(kPadIdPreset), {kLabel}})},
        {"alarm at a pad with nothing on it", aiAsm({{36}, be16(1), {kLabel}})},
        {"a waypoint preset without waypoints", {110, 1, kLabel}},
        {"a waypoint preset around the player without waypoints", {111, 16, kLabel}},
        {"drop a model beyond the models", aiAsm({{27}, be16(1100), {ITEM_AK47}, {kLabel}})},
        {"drop an item beyond the items", aiAsm({{27}, be16(30), {ITEM_IDS_MAX}, {kLabel}})},
    };
    for (const Row& r : rows) {
        reset();
        self()->padpreset1 = 5;
        EXPECT_FALSE(jumps(r.cmd)) << r.name;
        EXPECT_EQ(tst::madeItem(0), nullptr) << r.name << ": nothing made";
    }
    reset();
    // The counterpart to the refused drops: with valid numbers the same command makes the item and
    // jumps, so the failures above come from the numbers.
    EXPECT_TRUE(jumps(aiAsm({{27}, be16(30), {ITEM_AK47}, {kLabel}}))) << "an item dropped";
    ASSERT_NE(tst::madeItem(0), nullptr);
    EXPECT_EQ(tst::madeItem(0)->base.prop->parent, self()->prop);
}

TEST_F(AiActions, ChasingIsRefusedWhileTenCharactersSawThePlayerRecently) {
    struct Row {
        s32 seenFiftyAgo, seenHundredAgo;
    };
    // Chasing is allowed up to nine recent watchers. The first two rows test that edge in both
    // regions; in the last two, the watchers from 100 ticks ago tip the count to 10 where the
    // window is 119 ticks, and are ignored where it is 99, which leaves 9 and 8.
    const Row rows[] = {{9, 0}, {10, 0}, {9, 1}, {8, 2}};
    struct Chase {
        std::vector<u8> cmd;
        const char* plotted;
    };
    const Chase chases[] = {
        {{40, kLabel}, "plot_course_for_actor 1"},
        {{41, kLabel}, "plot_course_for_actor 0"},
        {{42, kLabel}, "plot_course_for_actor 2"},
        {{44, kOtherNum, kLabel}, "plot_course_for_actor 1"},
        {{45, kOtherNum, kLabel}, "plot_course_for_actor 0"},
        {{46, kOtherNum, kLabel}, "plot_course_for_actor 2"},
    };
    for (const Row& r : rows) {
        const s32 recent = r.seenFiftyAgo + (kHundredTicksAgoIsRecent ? r.seenHundredAgo : 0);
        const bool allowed = recent <= 9;
        for (const Chase& c : chases) {
            reset();
            // Slots 1 and 3 on watch the player, 50 or 100 ticks ago.
            s32 k = 0;
            for (s32 i = 1; i < kSlots && k < r.seenFiftyAgo + r.seenHundredAgo; i++) {
                if (i == 2) {
                    continue;
                }
                slots_[i].model = &models_[i];
                slots_[i].lastseetarget60 = g_GlobalTimer - (k < r.seenFiftyAgo ? 50 : 100);
                k++;
            }
            ASSERT_EQ(k, r.seenFiftyAgo + r.seenHundredAgo);
            // Recounts the watchers into g_SeenTolvRecentlyGuardCount. Without it the count would
            // still be the 0 from reset() and no chase would be refused.
            chrlvAllChrTick();
            ASSERT_EQ(g_SeenTolvRecentlyGuardCount, recent);
            // Runs with the course answer still at no, to see that the service is asked; the
            // answer is then turned to yes, since a jump needs both permission and a started
            // course.
            EXPECT_EQ(run(c.cmd), allowed ? Trace{c.plotted} : Trace{}) << recent << " " << c.plotted;
            g_CourseStandInAnswer = true;
            EXPECT_EQ(jumps(c.cmd), allowed) << recent << " " << c.plotted;
        }
    }
    reset();
    g_CourseStandInAnswer = true;
    EXPECT_FALSE(jumps({44, kBareNum, kLabel})) << "a target without a prop";
    EXPECT_FALSE(jumps({44, kMissing, kLabel}));
}

TEST_F(AiActions, TeleportingOntoAFreeAndAnOccupiedPad) {
    const auto padOne = [this] {
        pads_[1].pos = {{100.0f, 20.0f, -50.0f}};
        pads_[1].look = {{1.0f, 0.0f, 0.0f}};
    };
    struct Row {
        const char* name;
        Spot spot;
        u16 pad;
        bool placed;
        f32 x;
    };
    const Row rows[] = {
        {"a free pad", Spot::Free, 1, true, 100.0f},
        {"an occupied pad: the spot beside it", Spot::Aside, 1, true, 160.0f},
        {"no room on or around it", Spot::NoRoom, 1, false, 3.0f},
        {"self's preset pad", Spot::Free, kPadIdPreset, true, 100.0f},
        {"a pad beyond the pads", Spot::Free, 2, false, 3.0f},
    };
    for (const Row& r : rows) {
        reset();
        padOne();
        g_spot = r.spot;
        self()->padpreset1 = 1;
        // A starting place away from the pad: x stays 3 where the teleport is refused.
        other()->prop->pos = {{3.0f, 0.0f, 4.0f}};
        EXPECT_EQ(jumps(aiAsm({{217, kOtherNum}, be16(r.pad), {kLabel}})), r.placed) << r.name;
        EXPECT_FLOAT_EQ(other()->prop->pos.x, r.x) << r.name;
        EXPECT_EQ((other()->chrflags & CHRFLAG_INIT) != 0, r.placed) << r.name;
        // Pad 2 ends the table and is refused before a spot is searched for. In the other rows the
        // search starts from the pad itself, also when the character ends up 60 beside it.
        if (r.pad != 2) {
            ASSERT_EQ(g_spots.size(), 1u) << r.name;
            EXPECT_FLOAT_EQ(g_spots[0].pos.x, 100.0f);
            EXPECT_FLOAT_EQ(g_spots[0].pos.z, -50.0f);
            EXPECT_FLOAT_EQ(g_spots[0].facing, 1.5707964f) << "looking along +x";
            EXPECT_EQ(g_spots[0].allowOnScreen, 1);
        }
        if (r.placed) {
            EXPECT_FLOAT_EQ(other()->prop->pos.y, 20.0f);
            EXPECT_FLOAT_EQ(other()->prop->pos.z, -50.0f);
        }
    }
    reset();
    EXPECT_FALSE(jumps(aiAsm({{217, kMissing}, be16(1), {kLabel}})));
    EXPECT_TRUE(g_spots.empty());

    // The player's own body takes its collision record along.
    reset();
    padOne();
    g_spot = Spot::Aside;
    // Makes the moved character the player's own body, so the teleport has to update two records;
    // the collision position follows the moved spot, 100 + 60 = 160, not the pad.
    g_CurrentPlayer->prop = other()->prop;
    EXPECT_TRUE(jumps(aiAsm({{217, kOtherNum}, be16(1), {kLabel}})));
    EXPECT_FLOAT_EQ(g_CurrentPlayer->field_488.collision_position.x, 160.0f);
    EXPECT_FLOAT_EQ(g_CurrentPlayer->field_488.collision_position.z, -50.0f);
}

TEST_F(AiActions, SpawnsAtAPadAndNextToACharacter) {
    extraLists_ = {{1031, {AI_Yield}}};
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        bool called;
        s32 body, head, where;
        u32 flags;
    };
    // A head byte of 0xFF arrives as -1. The where field is the pad number for command 189 and the
    // character number for 190. The last two rows use 5, the first number past the table, and
    // expect no request at all.
    const Row rows[] = {
        {"at pad 1", aiAsm({{189, 3, 0xFF}, be16(1), be16(1031), be32(0x10), {kLabel}}), true, 3, -1, 1,
         0x10},
        {"next to the other", aiAsm({{190, 4, 2, kOtherNum}, be16(1031), be32(0x3), {kLabel}}), true, 4, 2,
         kOtherNum, 3},
        {"a body beyond the table", aiAsm({{189, kModelRows, 0}, be16(1), be16(1031), be32(0), {kLabel}}),
         false, 0, 0, 0, 0},
        {"a head beyond the table", aiAsm({{190, 0, kModelRows, kOtherNum}, be16(1031), be32(0), {kLabel}}),
         false, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        reset();
        // reset() has just emptied this, and list 1031 must be installed for the spawned character
        // to be given it.
        extraLists_ = {{1031, {AI_Yield}}};
        const bool jumped = jumps(r.cmd);
        AIRecord* list = ailistFindById(1031);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(jumped, r.called) << r.name;
        ASSERT_EQ(g_spawns.size(), r.called ? 1u : 0u) << r.name;
        if (r.called) {
            EXPECT_EQ(g_spawns[0].body, r.body) << r.name;
            EXPECT_EQ(g_spawns[0].head, r.head) << r.name;
            EXPECT_EQ(g_spawns[0].where, r.where) << r.name;
            EXPECT_EQ(g_spawns[0].flags, r.flags) << r.name;
            EXPECT_EQ(g_spawns[0].list, list) << r.name;
            EXPECT_EQ(slots_[3].ailist, list) << r.name << ": runs the list";
        }
    }
    reset();
    g_spawnRefused = true;
    EXPECT_FALSE(jumps(aiAsm({{189, 3, 0xFF}, be16(1), be16(1031), be32(0x10), {kLabel}}))) << "no spawn";
}

TEST_F(AiActions, ClonesTakeTheSourcesNumberPlusTenThousandOnce) {
    WeaponObjRecord guns[2]{};
    PropRecord gunProps[2]{};
    for (s32 h = 0; h < 2; h++) {
        guns[h].base.obj = static_cast<s16>(300 + h);
        guns[h].weaponnum = ITEM_TT33;
        gunProps[h].type = PROP_TYPE_WEAPON;
        gunProps[h].weapon = &guns[h];
    }
    // The pair is linked both ways. Only then is the clone's pair linked as well: further down,
    // cutting one of the two links is enough to leave that step out.
    guns[0].dualweapon = &guns[1];
    guns[1].dualweapon = &guns[0];
    ObjectRecord hat{};
    hat.obj = 77;
    PropRecord hatProp{};
    hatProp.type = PROP_TYPE_OBJ;
    hatProp.obj = &hat;
    const u32 left = PROPFLAG_WEAPON_LEFTHANDED;

    self()->bodynum = 2;
    const std::vector<u8> clone = aiAsm({{193, kChrIdSelf}, be16(1031), {kLabel}});
    // Tried before the flag is set: a character not marked as a source yields neither a jump nor a
    // request.
    EXPECT_FALSE(jumps(clone)) << "not a clone source";
    EXPECT_TRUE(g_spawns.empty());

    self()->chrflags |= CHRFLAG_CLONE;
    self()->weapons_held[0] = &gunProps[0];
    self()->weapons_held[1] = &gunProps[1];
    self()->handle_positiondata_hat = &hatProp;
    extraLists_ = {{1031, {AI_Yield}}};
    // The order is part of the check: right hand, left hand, linking the pair, then the hat.
    // Models and items are read from the source's own objects, 300 and 301 for the weapons and 77
    // for the hat.
    Trace expect = give(300, ITEM_TT33, 0);
    for (const Trace& part :
         {give(301, ITEM_TT33, left), Trace{"propweaponSetDual -1", "propweaponSetDual -1"},
          Trace{"hatCreateForChr 77", "hatCreateForChr flags 0", "create_new_item_instance_of_model 77",
                "create_new_item_instance_of_model item 0"}}) {
        expect.insert(expect.end(), part.begin(), part.end());
    }
    EXPECT_EQ(run(clone), expect);
    ASSERT_EQ(g_spawns.size(), 1u);
    EXPECT_EQ(g_spawns[0].body, 2);
    EXPECT_EQ(g_spawns[0].head, -1) << "a head chosen for the body";
    EXPECT_EQ(g_spawns[0].where, kSelfNum);
    EXPECT_EQ(g_spawns[0].flags, 0u);
    EXPECT_EQ(g_spawns[0].list, ailistFindById(1031));
    // fakeSpawn numbered it 5003; the command then replaced that with 7 + 10000 = 10007.
    EXPECT_EQ(slots_[3].chrnum, kSelfNum + 10000) << "the first clone";
    EXPECT_EQ(chrFindById(self(), kChrIdFirstClone), &slots_[3]) << "id 249 finds it";

    tst::madeItemsReset();
    guns[1].dualweapon = nullptr;
    self()->handle_positiondata_hat = nullptr;
    expect = give(300, ITEM_TT33, 0);
    const Trace second = give(301, ITEM_TT33, left);
    expect.insert(expect.end(), second.begin(), second.end());
    EXPECT_EQ(run(clone), expect) << "no dual pair, no hat";
    // 10007 is already taken by the first clone, so this one stays at 5000 + its slot.
    EXPECT_EQ(slots_[4].chrnum, 5004) << "the second keeps its own number";
    EXPECT_EQ(slots_[3].chrnum, kSelfNum + 10000);

    g_spawnRefused = true;
    EXPECT_FALSE(jumps(clone)) << "no clone made";
}

} // namespace
