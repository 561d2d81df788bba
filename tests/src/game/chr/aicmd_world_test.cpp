// AI commands that drive the world: doors and objects by tag, the alarm, the gas and the HUD
// countdown, HUD texts, the scripted camera and fades, the player's controls and fate and the
// end of the stage, each as a row run by a character's list and read back from the records,
// the globals or the stand-in trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "audio/mission.h"
#include "game/chr/ailist.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/main/boss.h"
#include "game/model/model.h"
#include "game/player/hudmsg.h"
#include "hudmsg_reader.h"
#include "game/player/player.h"
#include "game/player/tolv.h"
#include "game/player/tolvcammode.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/monitor.h"
#include "game/prop/obj_damage.h"
#include "game/prop/objects.h"
#include "game/prop/projectile.h"
#include "game/prop/prop_standins.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "game/stage/frame_trace.h"
#include "players.h"
#include "alarm_fakes.h"

// The drop as a note, so these tests see the drop type each call asks for; the projectile it
// would take is the projectile module's concern.
void propobjSetDropped(PropRecord* /*prop*/, s32 droptype) {
    // The trace entry is the name, a space and the argument, so a drop of type 2 reads back as
    // "propobjSetDropped 2". The expected strings in the tests follow that form exactly.
    frameTraceNoteArg("propobjSetDropped", droptype);
}

// Recording fakes of the object services the commands hand on to.
namespace {
// What the fake chrEquipWeapon answers. The fixture's reset() does not touch it, so a test that
// sets it to true has to put it back to false itself.
bool s_equipAnswer = false;
} // namespace
// Of the five arguments only the weapon number goes into the trace; the damage, position and
// player are dropped, and an expectation built on this note speaks for the weapon alone.
void objApplyDamage(ObjectRecord* /*obj*/, f32 /*damage*/, coord3d* /*pos*/, s32 weapon, s32 /*player*/) {
    frameTraceNoteArg("objApplyDamage", weapon);
}
// Reads the weapon number through the record, so the caller must pass a real weapon record. The
// answer decides what the command does next: true leaves the object equipped, false makes the
// command fall back to carrying it.
bool chrEquipWeapon(WeaponObjRecord* wep, ChrRecord* /*chr*/) {
    frameTraceNoteArg("chrEquipWeapon", wep->weaponnum);
    return s_equipAnswer;
}

// Spy: a pickup is noted with its message argument and takes nothing.
s32 propPickupByPlayer(PropRecord* /*prop*/, s32 showstring) {
    frameTraceNoteArg("propPickupByPlayer", showstring);
    return TICKOP_NONE;
}

namespace {

using tst::aiAsm;
using tst::be16;
using Trace = std::vector<std::string>;

constexpr u8 kLabel = 7;
constexpr u8 kTag = 5;     // an object
constexpr u8 kDoorTag = 6; // a door
// No tag in the fixture's list carries this id after reset(), which makes it the way to ask for a
// tag that cannot be found.
constexpr u8 kMissingTag = 9;
constexpr s32 kTitle = 90; // the title stage's number

// Holds one character, one object, one door, their props and tags and a short pad table, and
// points the game's globals at them. The members are public because the row lambdas take an
// AiWorld&, and a test class derived from the fixture could not reach protected members through a
// base reference.
class AiWorld : public testing::Test {
  public:
    // The globals are saved before reset() redirects them to the fixture's records; saved
    // afterwards, they would hold pointers into the fixture and TearDown would restore those.
    void SetUp() override {
        tst::usePlayers(1);
        savedSlots_ = g_ChrSlots;
        savedCount_ = g_NumChrSlots;
        savedTags_ = ptr_last_tag_entry_type16;
        savedTimer_ = g_GlobalTimer;
        reset();
    }
    // Brings the records and globals back to one known state. It saves nothing, so table tests can
    // call it before each row, and a row must write its own starting values after the call, not
    // before.
    void reset() {
        tst::usePlayers(1);
        std::memset(static_cast<void*>(&self_), 0, sizeof self_);
        self_.chrnum = 7;
        self_.aireturnlist = -1;
        self_.chrseeshot = self_.chrseedie = -1;
        g_ChrSlots = &self_;
        g_NumChrSlots = 1;
        // A value other than zero, so a time stamped from the timer, such as a door's openedTime,
        // can be told from a field nobody wrote.
        g_GlobalTimer = 4321;
        obj_ = ObjectRecord{};
        objProp_ = PropRecord{};
        objProp_.type = PROP_TYPE_OBJ;
        obj_.prop = &objProp_;
        obj_.runtime_bitflags = 0x10; // tagged, as placement leaves it
        tag_ = TagObjectRecord{};
        tag_.ID = kTag;
        tag_.TaggedObject = &obj_;
        door_ = DoorRecord{};
        door_.base.header.type = PROPDEF_DOOR;
        door_.base.prop = &doorProp_;
        door_.base.runtime_bitflags = 0x10;
        // Both numbers differ from what an instant open leaves behind: an untouched door shows
        // position 0 and speed 0.5, an opened one position 0.75 and speed 0.
        door_.maxFrac = 0.75f;
        door_.speed = 0.5f;
        doorProp_ = PropRecord{};
        doorProp_.type = PROP_TYPE_DOOR;
        doorProp_.door = &door_;
        doorTag_ = TagObjectRecord{};
        doorTag_.ID = kDoorTag;
        doorTag_.TaggedObject = &door_.base;
        // The list starts at the object's tag and goes on to the door's, whose own NextTag is
        // null. Finding the door therefore takes a step along the chain, and a missing id runs off
        // its end.
        tag_.NextTag = &doorTag_;
        ptr_last_tag_entry_type16 = &tag_;
        for (PadRecord& p : pads_) {
            p = PadRecord{};
        }
        pads_[0].plink = padName_;
        pads_[1].plink = padName_; // pad 2 ends the table
        // Just these two pointers of the setup are replaced here. Tests that also change its
        // patrol paths or prop definitions rely on TearDown copying the whole structure back.
        g_CurrentSetup.pads = pads_;
        g_CurrentSetup.boundpads = nullptr;
        g_CameraLookAtTolvPad = nullptr;
        gTolvViewCutscene = nullptr;
        g_CameraMode = 0;
        stop_time_flag = 0;
        cameraBufferToggle = 0;
        cameraFrameCounter2 = 0;
        // Stands for "no stage asked for"; the tests of the stage's end compare against it to see
        // that nothing was requested.
        g_MainStageNum = -1;
        g_isTolvKIA = 0;
        g_PlayerInvincible = 0;
        credits_state = 0;
        is_timer_active = 1;
        countdownTimerSetValue(0.0f);
        countdownTimerSetRunning(false);
        tst::resetHudMessages();
    }
    // The fixture is destroyed after each test, so globals that point at its characters, tags or
    // pads have to be turned away from them here.
    void TearDown() override {
        g_ChrSlots = savedSlots_;
        g_NumChrSlots = savedCount_;
        ptr_last_tag_entry_type16 = savedTags_;
        g_GlobalTimer = savedTimer_;
        // Restores the complete setup, which also drops pointers to path tables and prop
        // definitions that were local to a test.
        g_CurrentSetup = savedSetup_;
        g_CameraMode = savedCameraMode_;
        g_CameraLookAtTolvPad = nullptr;
        gTolvViewCutscene = nullptr;
        stop_time_flag = cameraBufferToggle = cameraFrameCounter2 = 0;
        g_MainStageNum = -1;
        g_isTolvKIA = g_PlayerInvincible = credits_state = 0;
        countdownTimerSetRunning(false);
        // reset() leaves this offset alone, so it is cleared here to keep a forced move from
        // reaching the next test.
        g_ForceTolvMoveOffset = coord3d{{0, 0, 0}};
    }

    // One run of the commands and a yield; the stand-in calls it made.
    Trace run(const std::vector<u8>& cmds) {
        // The closing yield hands control back from ai() once the commands have run; without it
        // the interpreter would read on past the bytes under test.
        std::vector<u8> list = cmds;
        list.push_back(AI_Yield);
        // Each run stages its bytes afresh under the id 1030, so a list pointer fetched before
        // this call must be looked up again afterwards.
        tables_.stage({{1030, list}});
        self_.ailist = ailistFindById(1030);
        self_.aioffset = 0;
        // Opened after the staging and after whatever reset() called, so the trace holds just the
        // calls made while ai() ran.
        frameTraceOpen();
        ai(&self_, PROP_TYPE_CHR);
        Trace trace = frameTraceClose();
        // Checks the command lengths as a side effect of each run: {106, 6, 5} is three bytes, and
        // with the yield the offset must end at 4. A command that reads too few or too many bytes
        // fails here even where it has no visible effect.
        EXPECT_EQ(self_.aioffset, cmds.size() + 1) << "the commands are stepped over by their lengths";
        return trace;
    }
    // The command, a yield, the label and a yield: true when it jumped.
    bool jumps(const std::vector<u8>& cmd) {
        // Lays out the command, a yield, the label with its number, a second yield and the end of
        // the list. Where the character stops tells the path taken: for the two-byte {186, 7},
        // falling through stops at the first yield with offset 3, and jumping passes the label and
        // stops at the second with offset 6.
        std::vector<u8> list = cmd;
        for (u8 b : {u8{AI_Yield}, u8{AI_Label}, kLabel, u8{AI_Yield}, u8{AI_EndList}}) {
            list.push_back(b);
        }
        tables_.stage({{1030, list}});
        self_.ailist = ailistFindById(1030);
        self_.aioffset = 0;
        ai(&self_, PROP_TYPE_CHR);
        const s32 len = static_cast<s32>(cmd.size());
        // Another offset than these two means the command's length or the label search went
        // astray, so it is reported here rather than being taken for "did not jump".
        EXPECT_TRUE(self_.aioffset == len + 1 || self_.aioffset == len + 4) << self_.aioffset;
        return self_.aioffset == len + 4;
    }

    tst::AiTables tables_;
    ChrRecord self_{};
    ObjectRecord obj_{};
    PropRecord objProp_{};
    TagObjectRecord tag_{};
    DoorRecord door_{};
    PropRecord doorProp_{};
    TagObjectRecord doorTag_{};
    PadRecord pads_[3]{};
    // Room for the four letters and the terminating zero. The first two pads share this name; the
    // third keeps a null plink.
    char padName_[5] = "tile";
    ChrRecord* savedSlots_ = nullptr;
    s32 savedCount_ = 0;
    TagObjectRecord* savedTags_ = nullptr;
    s32 savedTimer_ = 0;
    // Initialised while the fixture is constructed, which is before SetUp runs, so this copy and
    // the camera mode below are taken before reset() changes the globals.
    const stagesetup savedSetup_ = g_CurrentSetup;
    const s32 savedCameraMode_ = g_CameraMode;
};

// Each row prepares the door, runs one command and checks the door afterwards. Rows that expect no
// effect compare with the values reset() gave, so changing those defaults changes what these rows
// prove.
TEST_F(AiWorld, DoorRowsActOnlyOnADoorFoundByTag) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        std::function<void(AiWorld&)> before;
        std::function<bool(AiWorld&)> check;
    };
    auto none = [](AiWorld&) {};
    // Locking adds bits and unlocking removes them, leaving the others as they were: 0x10 with
    // 0x05 gives 0x15, and 0x17 without 0x05 gives 0x12. Plain opening goes by the type of the
    // prop, while the instant open goes by the type in the record's header, so it still acts on a
    // door record whose prop says object.
    const Row rows[] = {
        {"lock 0x05 joins 0x10",
         {106, kDoorTag, 0x05},
         [](AiWorld& t) { t.door_.keyflags = 0x10; },
         [](AiWorld& t) { return t.door_.keyflags == 0x15u; }},
        {"unlock 0x05 of 0x17",
         {107, kDoorTag, 0x05},
         [](AiWorld& t) { t.door_.keyflags = 0x17; },
         [](AiWorld& t) { return t.door_.keyflags == 0x12u; }},
        {"lock on a missing tag",
         {106, kMissingTag, 0x05},
         none,
         [](AiWorld& t) { return t.door_.keyflags == 0u; }},
        {"lock on an object that is no door",
         {106, kTag, 0x05},
         [](AiWorld& t) {
             t.doorProp_.type = PROP_TYPE_OBJ;
             t.doorTag_.ID = kMissingTag;
         },
         [](AiWorld& t) { return t.door_.keyflags == 0u; }},
        {"lock on a door without a prop",
         {106, kDoorTag, 0x05},
         [](AiWorld& t) { t.door_.base.prop = nullptr; },
         [](AiWorld& t) { return t.door_.keyflags == 0u; }},
        {"open starts opening",
         {102, kDoorTag},
         none,
         [](AiWorld& t) { return t.door_.openstate == DOORSTATE_OPENING; }},
        {"close starts closing",
         {103, kDoorTag},
         [](AiWorld& t) { t.door_.openPosition = t.door_.maxFrac; },
         [](AiWorld& t) { return t.door_.openstate == DOORSTATE_CLOSING; }},
        {"activate a shut door opens it",
         {94, kDoorTag},
         none,
         [](AiWorld& t) { return t.door_.openstate == DOORSTATE_OPENING; }},
        {"open a door whose prop is no door",
         {102, kDoorTag},
         [](AiWorld& t) { t.doorProp_.type = PROP_TYPE_OBJ; },
         [](AiWorld& t) { return t.door_.openstate == DOORSTATE_STATIONARY; }},
        {"instant open",
         {223, kDoorTag},
         [](AiWorld& t) { t.door_.openstate = DOORSTATE_CLOSING; },
         [](AiWorld& t) {
             // The door starts shut and marked as closing, so all four fields must be written: the
             // position jumps to maxFrac, the motion stops, the state becomes stationary and the
             // opening time is taken from g_GlobalTimer.
             return t.door_.openPosition == 0.75f && t.door_.speed == 0.0f &&
                    t.door_.openstate == DOORSTATE_STATIONARY && t.door_.openedTime == 4321u;
         }},
        {"instant open of a door record whose prop is no door",
         {223, kDoorTag},
         [](AiWorld& t) { t.doorProp_.type = PROP_TYPE_OBJ; },
         [](AiWorld& t) { return t.door_.openPosition == 0.75f && t.door_.speed == 0.0f; }},
        {"instant open of a record that is no door",
         {223, kDoorTag},
         [](AiWorld& t) { t.door_.base.header.type = PROPDEF_PROP; },
         [](AiWorld& t) { return t.door_.openPosition == 0.0f && t.door_.speed == 0.5f; }},
        {"instant open of a missing tag",
         {223, kMissingTag},
         none,
         [](AiWorld& t) { return t.door_.openPosition == 0.0f && t.door_.speed == 0.5f; }},
    };
    for (const Row& r : rows) {
        reset();
        r.before(*this);
        run(r.cmd);
        EXPECT_TRUE(r.check(*this)) << r.name;
    }
}

TEST_F(AiWorld, DestroyingAnObjectDealsItsRemainingStrengthAsARemoteMine) {
    obj_.damage = 1000.0f;   // strength
    obj_.maxdamage = 249.0f; // taken
    EXPECT_EQ(run({95, kTag}), Trace{"objApplyDamage 29"});
    // The record now counts as destroyed while its tag still finds it, so the empty trace comes
    // from the state bit and not from a failed lookup.
    obj_.header.state |= PROPSTATE_DESTROYED;
    EXPECT_EQ(run({95, kTag}), Trace{}) << "already destroyed";
    EXPECT_EQ(run({95, kMissingTag}), Trace{});
}

TEST_F(AiWorld, DropsLeaveTheCarriersHiddenDropBit) {
    static Model model{};
    ChrRecord carrier{};
    carrier.chrnum = 8;
    carrier.model = &model;
    PropRecord body{};
    body.type = PROP_TYPE_CHR;
    body.chr = &carrier;
    carrier.prop = &body;
    // The array holds copies, so the commands change slots[1] and not the local carrier. The
    // character that runs the list is still self_, whose number 7 is also in slots[0].
    ChrRecord slots[2] = {self_, carrier};
    g_ChrSlots = slots;
    g_NumChrSlots = 2;

    EXPECT_EQ(run({96, kTag}), Trace{}) << "a free-standing object";
    EXPECT_EQ(slots[1].hidden, 0);
    // Being carried is expressed by the parent link alone. The prop must then lead to the copy in
    // the slot array, since the hidden bit is read back from there.
    objProp_.parent = &body;
    body.chr = &slots[1];
    EXPECT_EQ(run({96, kTag}), Trace{"propobjSetDropped 2"}) << "surrendered";
    EXPECT_EQ(slots[1].hidden, CHRHIDDEN_DROP_HELD_ITEMS);

    PropRecord right{}, left{};
    slots[1].hidden = 0;
    slots[1].weapons_held[0] = &right;
    slots[1].weapons_held[1] = &left;
    slots[1].prop = &body;
    // Command 98 names a character by number, and both hands are full, so two drops of type 1 are
    // noted. Command 96 above named an object by tag and dropped it with type 2.
    EXPECT_EQ(run({98, 8}), (Trace{"propobjSetDropped 1", "propobjSetDropped 1"}));
    EXPECT_EQ(slots[1].hidden, CHRHIDDEN_DROP_HELD_ITEMS);
    slots[1].hidden = 0;
    // The hands still hold their weapons, yet without a prop of its own the character drops
    // nothing and its hidden bit stays clear.
    slots[1].prop = nullptr;
    EXPECT_EQ(run({98, 8}), Trace{}) << "a target without a prop";
    EXPECT_EQ(slots[1].hidden, 0);
    EXPECT_EQ(run({98, 99}), Trace{}) << "no such character";
    // The slot array ends with this function, so the global goes back to the fixture's own record
    // first.
    g_ChrSlots = &self_;
    g_NumChrSlots = 1;
}

TEST_F(AiWorld, AlarmGasAndCountdownRows) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        Trace trace;
    };
    // The seconds of the countdown become ticks at sixty a second, 90 * 60 = 5400. The visibility
    // calls here end in 1, where the commands that take and return the player's control pass 16,
    // so the trace tells the two sources apart.
    const Row rows[] = {
        {"alarm on", {37}, {"alarmActivate"}},
        {"alarm off", {38}, {"alarmDeactivate"}},
        {"gas", {251}, {"init_trigger_toxic_gas_effect"}},
        {"countdown shown", {181}, {"countdownTimerSetVisible on 1"}},
        {"countdown hidden", {182}, {"countdownTimerSetVisible off 1"}},
        {"countdown 90 s", aiAsm({{183}, be16(90)}), {"countdownTimerSetValue 5400"}},
        {"countdown stops", {184}, {"countdownTimerSetRunning 0"}},
        {"countdown starts", {185}, {"countdownTimerSetRunning 1"}},
    };
    for (const Row& r : rows) {
        reset();
        EXPECT_EQ(run(r.cmd), r.trace) << r.name;
    }
}

TEST_F(AiWorld, CountdownTestsCountSixtyTicksASecond) {
    struct Row {
        f32 value;
        bool running;
        std::vector<u8> cmd;
        bool jump;
    };
    // Command 186 jumps when the countdown is not running. Commands 187 and 188 compare with 10 *
    // 60 = 600 ticks, below and above, and both are strict: 599 jumps for the first, 601 for the
    // second, and exactly 600 for neither.
    const Row rows[] = {
        {0.0f, false, {186, kLabel}, true},
        {0.0f, true, {186, kLabel}, false},
        {599.0f, true, aiAsm({{187}, be16(10), {kLabel}}), true},
        {600.0f, true, aiAsm({{187}, be16(10), {kLabel}}), false},
        {601.0f, true, aiAsm({{188}, be16(10), {kLabel}}), true},
        {600.0f, true, aiAsm({{188}, be16(10), {kLabel}}), false},
    };
    for (const Row& r : rows) {
        reset();
        countdownTimerSetValue(r.value);
        countdownTimerSetRunning(r.running);
        EXPECT_EQ(jumps(r.cmd), r.jump) << r.value << " cmd " << static_cast<s32>(r.cmd[0]);
    }
}

TEST_F(AiWorld, MusicSlotsCountTheirSecondsInTheRegionsTicks) {
#if TAMRO_REGION_PAL
    // These slots follow the region, unlike the countdown, which counts sixty ticks a second in
    // both builds. The command's 2 and 30 seconds become 100 and 1500 ticks here, and 120 and 1800
    // in the other build.
    constexpr s32 kTicks = 50;
#else
    constexpr s32 kTicks = 60;
#endif
    // reset() does not cover the music slots, so they are emptied here to make the later 1 and 0
    // the work of the commands.
    for (s32 slot = 0; slot < MUSIC_SLOT_COUNT; slot++) {
        music_slot_active_0[slot] = 0;
    }
    run({244, 1, 2, 30}); // slot 1: 2 seconds stopped, 30 in all
    EXPECT_EQ(music_slot_active_0[1], 1);
    // Despite the names, both arrays hold ticks: the first takes the command's second argument and
    // the next one its third.
    EXPECT_EQ(music_slot_minutes_0[1], 2 * kTicks);
    EXPECT_EQ(music_slot_seconds_0[1], 30 * kTicks);
    run({244, 9, 2, 30}); // no such slot
    run({245, 1});
    EXPECT_EQ(music_slot_active_0[1], 0);
}

TEST_F(AiWorld, ATextIdWithoutATextShowsNothing) {
    EXPECT_EQ(run(aiAsm({{194}, be16(0x7FFF)})), Trace{});
    EXPECT_EQ(run(aiAsm({{195}, be16(0x7FFF)})), Trace{});
    EXPECT_EQ(tst::bottomMessageCount(), 0);
}

TEST_F(AiWorld, CameraRowsSetTheScriptedCameraAndReturn) {
    run(aiAsm({{212}, be16(1)}));
    EXPECT_EQ(g_CameraLookAtTolvPad, &pads_[1]);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_MISSION_END);

    reset();
    run(aiAsm({{212}, be16(2)}));
    EXPECT_EQ(g_CameraLookAtTolvPad, nullptr) << "a pad beyond the table";
    EXPECT_EQ(g_CameraMode, 0);

    reset();
    // Set beforehand so that the null expected below shows the orbit command letting go of the pad
    // camera.
    g_CameraLookAtTolvPad = &pads_[0];
    // Distance 300, height -20 above the target, speed -64, pad 1, target 50 up, start 0x4000.
    run(aiAsm({{238}, be16(300), be16(-20), be16(-64), be16(1), be16(50), be16(0x4000)}));
    EXPECT_EQ(g_CameraLookAtTolvPad, nullptr);
    EXPECT_EQ(gTolvViewCutscene, nullptr);
    // Angles come as parts of a full turn of 65536: 0x4000 is a quarter turn, pi / 2. The speed
    // uses the same scale with its sign kept, -64 / 65536 * 2 * pi = -0.0061359.
    EXPECT_FLOAT_EQ(g_CameraOrbitAngle, 1.5707964f);
    EXPECT_FLOAT_EQ(g_CameraOrbitSpeed, -0.0061359233f);
    EXPECT_EQ(g_CameraOrbitDistance, 300.0f);
    EXPECT_EQ(g_CameraOrbitCameraHeight, -20.0f);
    EXPECT_EQ(g_CameraOrbitHeight, 50.0f);
    EXPECT_EQ(g_CameraOrbitPad, 1);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_MISSION_END);

    run({211});
    EXPECT_NE(g_CameraMode, CAMERAMODE_MISSION_END) << "back to the player";
}

TEST_F(AiWorld, ACameraSwitchLooksFromTheRecordItsTagPointsAt) {
    // The setup: the camera's tag (id 5, records on to the camera: 1), the camera record, the end.
    PropDefHeaderRecord tagHead{};
    tagHead.type = PROPDEF_TAG;
    PropDefHeaderRecord camHead{};
    camHead.type = PROPDEF_CAMERAPOS;
    // The sizes are counted in 32-bit words and asked from sizepropdef, so the hand-built setup is
    // spaced the way the code under test will step through it.
    const size_t tagWords = static_cast<size_t>(sizepropdef(&tagHead));
    const size_t camWords = static_cast<size_t>(sizepropdef(&camHead));
    // The tag is written as a native structure, pointers included, so its slot in the setup has to
    // be at least that large or it would overlap the camera record.
    ASSERT_GE(tagWords * 4, sizeof(TagObjectRecord));
    // 64-bit elements give the records the alignment their pointers need. The eight spare words
    // leave room for the end header, and the added one makes up for the halving rounding down: 25
    // words need 13 elements.
    std::vector<u64> store((tagWords + camWords + 8) / 2 + 1, 0);
    u32* words = reinterpret_cast<u32*>(store.data());
    auto* tag = reinterpret_cast<TagObjectRecord*>(words);
    tag->header.type = PROPDEF_TAG;
    tag->ID = kTag;
    // Counts records and not words: 1 is the record right after the tag, and 2 would be the end
    // marker.
    tag->OffsetToObj = 1;
    auto* camera = reinterpret_cast<PropDefHeaderRecord*>(words + tagWords);
    camera->type = PROPDEF_CAMERAPOS;
    reinterpret_cast<PropDefHeaderRecord*>(words + tagWords + camWords)->type = PROPDEF_END;
    g_CurrentSetup.propDefs = reinterpret_cast<PropDefHeaderRecord*>(words);
    ptr_last_tag_entry_type16 = tag;

    g_CameraLookAtTolvPad = &pads_[0];
    run(aiAsm({{213, kTag}, be16(1), be16(-2)}));
    EXPECT_EQ(gTolvViewCutscene, reinterpret_cast<CameraPosRecord*>(camera));
    EXPECT_EQ(g_CameraLookAtTolvPad, nullptr);
    EXPECT_EQ(g_CutsceneLookAtTolv, 1);
    EXPECT_EQ(g_CutsceneUnusedFlag, -2);
    EXPECT_EQ(g_CameraMode, CAMERAMODE_MISSION_END);

    // Pointing past the setup's end, or at no tag: nothing changes.
    for (u8 id : {kTag, kMissingTag}) {
        tag->OffsetToObj = 2;
        gTolvViewCutscene = nullptr;
        g_CameraMode = 0;
        // Something other than the reset value, so the check can tell a pad left alone from a pad
        // cleared.
        g_CameraLookAtTolvPad = &pads_[0];
        run(aiAsm({{213, id}, be16(0), be16(0)}));
        EXPECT_EQ(gTolvViewCutscene, nullptr) << static_cast<s32>(id);
        EXPECT_EQ(g_CameraLookAtTolvPad, &pads_[0]);
        EXPECT_EQ(g_CameraMode, 0);
    }
    // The tag lives in the local store, so the list head returns to the fixture's tag before the
    // store is freed. The setup's propDefs pointer is put back in TearDown.
    ptr_last_tag_entry_type16 = &tag_;
}

TEST_F(AiWorld, FadesRunSixtyTicksUnlessTheStageIsExiting) {
    struct Row {
        u8 cmd;
        s32 stopTime;
        f32 from, to, ticks;
    };
    // Command 218 fades from 0 to 1 and 219 from 1 to 0. A stop_time_flag of 1 does not hold a
    // fade back, but 2 does, and that row expects the starting values untouched.
    const Row rows[] = {
        {218, 0, 0.0f, 1.0f, 60.0f},
        {219, 1, 1.0f, 0.0f, 60.0f},
        {218, 2, 0.5f, 0.5f, -1.0f},
    };
    for (const Row& r : rows) {
        reset();
        player* p = g_CurrentPlayer;
        // Starting values that no fade here produces: a fade that runs sets the red to 0 and the
        // time to 60, so a remaining 9 or -1 means the command did nothing.
        p->colourscreenred = 9;
        p->colourscreenfrac = p->colourfadefracold = p->colourfadefracnew = 0.5f;
        p->colourfadetimemax60 = -1.0f;
        stop_time_flag = r.stopTime;
        run({r.cmd});
        EXPECT_EQ(p->colourscreenred, r.stopTime == 2 ? 9 : 0);
        EXPECT_EQ(p->colourfadefracold, r.from) << static_cast<s32>(r.cmd);
        EXPECT_EQ(p->colourfadefracnew, r.to) << static_cast<s32>(r.cmd);
        EXPECT_EQ(p->colourfadetimemax60, r.ticks) << static_cast<s32>(r.cmd);
    }
}

TEST_F(AiWorld, DisablingControlKeepsWhatTheBitsName) {
    struct Row {
        u8 val;
        bool messagesOff, topTextOff; // reason bit 2 of each
        Trace trace;
    };
    // A set bit keeps something on screen: 0x01 the top text, 0x02 the messages, 0x04 the
    // countdown. So 0x00 hides the three of them, and 0x07 hides none and makes no countdown call.
    const Row rows[] = {
        {0x00, true, true, {"countdownTimerSetVisible off 16"}},
        {0x01, true, false, {"countdownTimerSetVisible off 16"}},
        {0x02, false, true, {"countdownTimerSetVisible off 16"}},
        {0x04, true, true, {}},
        {0x07, false, false, {}},
    };
    for (const Row& r : rows) {
        reset();
        g_CurrentPlayer->gunsightmode = 0;
        g_CurrentPlayer->gunammooff = 0;
        EXPECT_EQ(run({215, r.val}), r.trace) << static_cast<s32>(r.val);
        EXPECT_EQ((g_CurrentPlayer->hudmessoff & 2) != 0, r.messagesOff) << static_cast<s32>(r.val);
        EXPECT_EQ((g_UpperTextDisplayFlag & PLAYERFLAG_NOCONTROL) != 0, r.topTextOff)
            << static_cast<s32>(r.val);
        EXPECT_EQ(g_CurrentPlayer->gunsightmode, 4) << "the sight hides whatever the bits";
        EXPECT_EQ(g_CurrentPlayer->gunammooff, 2);
        EXPECT_EQ(is_timer_active, 0);
    }
    // Runs straight after the 0x07 row, without a reset. Giving control back takes no bits: it
    // asks for the countdown to be shown even though that row had not hidden it.
    const Trace back = run({216});
    EXPECT_EQ(back, (Trace{"countdownTimerSetVisible on 16"}));
    EXPECT_EQ(g_CurrentPlayer->hudmessoff, 0);
    EXPECT_EQ(g_UpperTextDisplayFlag, 0);
    EXPECT_EQ(g_CurrentPlayer->gunsightmode, 0);
    EXPECT_EQ(g_CurrentPlayer->gunammooff, 0);
    EXPECT_EQ(is_timer_active, 1);
}

TEST_F(AiWorld, PlayerFateRows) {
    run({236});
    EXPECT_EQ(g_PlayerInvincible, 1);
    run({249});
    EXPECT_EQ(g_isTolvKIA, 1);
    run({239});
    EXPECT_EQ(credits_state, 1);
    // Neither reset() nor TearDown handles this flag, so it is cleared here to make the 1 below
    // the command's doing.
    g_SurroundTolvWithExplosionsFlag = 0;
    run({246});
    EXPECT_EQ(g_SurroundTolvWithExplosionsFlag, 1);
    EXPECT_EQ(g_SurroundTolvWithExplosionsTicks, g_GlobalTimer);
}

TEST_F(AiWorld, EndingTheStageReturnsToTheTitleOutsideALetterboxedEnding) {
    run({210});
    EXPECT_EQ(g_MainStageNum, kTitle);

    struct Row {
        s32 counter, expect;
    };
    // With cameraBufferToggle set, the command starts the frame counter instead of changing the
    // stage. A counter at 0 becomes 1, while one already at 5 is left there, so repeating the
    // command does not restart it.
    for (const Row r : {Row{0, 1}, Row{5, 5}}) {
        reset();
        cameraBufferToggle = 1;
        cameraFrameCounter2 = r.counter;
        run({210});
        EXPECT_EQ(g_MainStageNum, -1) << "the scripted ending goes on";
        EXPECT_EQ(cameraFrameCounter2, r.expect);
    }

    // Command 234 behaves alike with stop_time_flag: 0 is raised to 1, and a flag already at 2 is
    // not lowered.
    for (const Row r : {Row{0, 1}, Row{2, 2}}) {
        reset();
        stop_time_flag = r.counter;
        run({234});
        EXPECT_EQ(stop_time_flag, r.expect);
    }
}

TEST_F(AiWorld, AMonitorShowsTheBankOnItsScreenAndAMultiMonitorOnScreensZeroToThree) {
    MonitorObjRecord single{};
    single.base.header.type = PROPDEF_MONITOR;
    MultiMonitorObjRecord multi{};
    multi.base.header.type = PROPDEF_MULTI_MONITOR;
    // Both monitors borrow the fixture's one prop; tag_ is then pointed at one record after the
    // other, so the same tag id reaches whichever is under test.
    for (ObjectRecord* o : {&single.base, &multi.base}) {
        o->prop = &objProp_;
        o->runtime_bitflags = 0x10;
    }
    tag_.TaggedObject = &single.base;
    run({208, kTag, 3, 12});
    EXPECT_EQ(single.Monitor.cmdlist, monitorScript(12)) << "a single screen takes any index";

    tag_.TaggedObject = &multi.base;
    struct Row {
        u8 screen;
        s32 changed; // the screen that takes script 7, or -1
    };
    // The two valid ends of the range, the first index beyond it and a far larger one. The inner
    // loop looks at the four screens each time, so a script landing on the wrong screen fails too.
    for (const Row& r : {Row{0, 0}, Row{3, 3}, Row{4, -1}, Row{200, -1}}) {
        for (MonitorRecord& m : multi.Monitors) {
            m.cmdlist = nullptr;
        }
        run({208, kTag, r.screen, 7});
        for (s32 i = 0; i < 4; i++) {
            EXPECT_EQ(multi.Monitors[i].cmdlist, i == r.changed ? monitorScript(7) : nullptr)
                << int(r.screen) << " " << i;
        }
    }
    for (MonitorRecord& m : multi.Monitors) {
        m.cmdlist = nullptr;
    }
    run({208, kMissingTag, 0, 7});
    EXPECT_EQ(multi.Monitors[0].cmdlist, nullptr);
    tag_.TaggedObject = &obj_;
    EXPECT_EQ(run({208, kTag, 0, 7}), Trace{}) << "an object that is no monitor";
}

TEST_F(AiWorld, VehicleAndAircraftRowsActOnlyInAListOfTheirOwnKind) {
    s32 wayA[] = {0, -1}, wayB[] = {1, -1};
    // Command 203 looks a path up by its id and not by its index, so 9 finds paths[1]. The entry
    // with a null waypoint list ends the table.
    PathRecord paths[3] = {{wayA, 4, 0, 1, 0}, {wayB, 9, 0, 1, 0}, {nullptr, 0, 0, 0, 0}};
    g_CurrentSetup.patrolpaths = paths;
    // One list serves the vehicle, the aircraft and, command by command, the character. It carries
    // its own yield, which is why the final offset is compared with cmds.size() and not with one
    // more.
    const std::vector<u8> cmds =
        aiAsm({{203, 9}, {204}, be16(15360), be16(90), {205}, be16(900), be16(30), {AI_Yield}});
    tables_.stage({{1030, cmds}});

    VehichleRecord vehicle{};
    vehicle.base.header.type = PROPDEF_VEHICHLE;
    vehicle.ailist = ailistFindById(1030);
    // Not zero, so the check shows that choosing a path also starts it again from its first step.
    vehicle.nextstep = 5;
    vehicle.aireturnlist = -1;
    ai(&vehicle, PROP_TYPE_OBJ);
    EXPECT_EQ(vehicle.aioffset, cmds.size());
    EXPECT_EQ(vehicle.path, &paths[1]);
    EXPECT_EQ(vehicle.nextstep, 0);
    EXPECT_FLOAT_EQ(vehicle.speedaim, 100.0f) << "15360 is 100 units a tick";
    EXPECT_FLOAT_EQ(vehicle.speedtime60, 90.0f);

    AircraftRecord aircraft{};
    aircraft.base.header.type = PROPDEF_AIRCRAFT;
    aircraft.ailist = ailistFindById(1030);
    aircraft.nextstep = 5;
    aircraft.aireturnlist = -1;
    ai(&aircraft, PROP_TYPE_OBJ);
    EXPECT_EQ(aircraft.path, nullptr) << "the vehicle rows leave an aircraft alone";
    EXPECT_EQ(aircraft.nextstep, 5);
    EXPECT_FLOAT_EQ(aircraft.speedaim, 0.0f);
    // The turn is given in tenths of a degree, 900 / 10 = 90 degrees or pi / 2, and the time that
    // goes with it is stored unchanged.
    EXPECT_FLOAT_EQ(aircraft.rotaryspeedaim, 1.5707964f) << "900 tenths of a degree: a quarter turn";
    EXPECT_FLOAT_EQ(aircraft.rotaryspeedtime, 30.0f);

    run({203, 9});
    run(aiAsm({{204}, be16(15360), be16(90)}));
    run(aiAsm({{205}, be16(900), be16(30)}));
    EXPECT_EQ(self_.hidden, 0) << "a character's list steps over them";

    // The run() calls above replaced the list with id 1030, so the full one is staged again and
    // the vehicle's pointer and offset are renewed to match.
    tables_.stage({{1030, cmds}});
    vehicle.ailist = ailistFindById(1030);
    vehicle.aioffset = 0;
    // The vehicle still holds the path from its first pass. Asking for an id that is gone clears
    // it to null instead of leaving the old path in use.
    paths[1].ID = 8;
    ai(&vehicle, PROP_TYPE_OBJ);
    EXPECT_EQ(vehicle.path, nullptr) << "no path with that id";
}

TEST_F(AiWorld, ALockedVelocityMovesThePlayerAcrossAndAlong) {
    // The bytes are read as signed: 0xFB is 251 - 256 = -5. The first goes to x and the second to
    // z, with y staying at 0.
    run({229, 0xFB, 3});
    EXPECT_FLOAT_EQ(g_ForceTolvMoveOffset.x, -5.0f);
    EXPECT_FLOAT_EQ(g_ForceTolvMoveOffset.y, 0.0f);
    EXPECT_FLOAT_EQ(g_ForceTolvMoveOffset.z, 3.0f);
    run({229, 0, 0});
    EXPECT_FLOAT_EQ(g_ForceTolvMoveOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(g_ForceTolvMoveOffset.z, 0.0f);
}

TEST_F(AiWorld, ThePlayerCollectsAnObjectByTag) {
    EXPECT_EQ(run({99, kTag}), Trace{"propPickupByPlayer 0"}) << "no message";
    EXPECT_EQ(run({99, kMissingTag}), Trace{});
}

TEST_F(AiWorld, ACharacterTakesUpAnObjectOrCarriesIt) {
    static Model model{};
    ChrRecord carrier{};
    carrier.chrnum = 8;
    carrier.model = &model;
    PropRecord body{};
    body.type = PROP_TYPE_CHR;
    ChrRecord slots[2] = {self_, carrier};
    body.chr = &slots[1];
    slots[1].prop = &body;
    g_ChrSlots = slots;
    g_NumChrSlots = 2;
    // The end marker in the first entry makes an empty room list. A freshly cleared prop needs it
    // again, as further down before the weapon is handed over.
    objProp_.rooms[0] = kPropRoomsEnd;

    EXPECT_EQ(run({100, kTag, 8}), Trace{}) << "an object that is no weapon pickup is carried";
    EXPECT_EQ(objProp_.parent, &body);
    EXPECT_EQ(body.child, &objProp_);

    WeaponObjRecord gun{};
    gun.base.header.type = PROPDEF_COLLECTABLE;
    gun.base.prop = &objProp_;
    gun.base.runtime_bitflags = 0x10;
    gun.weaponnum = 12;
    tag_.TaggedObject = &gun.base;
    objProp_ = PropRecord{};
    objProp_.rooms[0] = kPropRoomsEnd;
    // The first case linked the object under the body, and clearing the object's prop undoes just
    // its own side of that link.
    body.child = nullptr;
    s_equipAnswer = true;
    EXPECT_EQ(run({100, kTag, 8}), Trace{"chrEquipWeapon 12"});
    EXPECT_EQ(objProp_.parent, nullptr) << "equipped, not carried";
    s_equipAnswer = false;
    // The same command on the same weapon: it is offered to chrEquipWeapon first, and only the
    // refusal leads to it being attached to the body.
    EXPECT_EQ(run({100, kTag, 8}), Trace{"chrEquipWeapon 12"});
    EXPECT_EQ(objProp_.parent, &body) << "a weapon it cannot take up is carried";

    objProp_.parent = nullptr;
    EXPECT_EQ(run({100, kTag, 99}), Trace{}) << "no such character";
    EXPECT_EQ(objProp_.parent, nullptr);
    tag_.TaggedObject = &obj_;
    g_ChrSlots = &self_;
    g_NumChrSlots = 1;
}

TEST_F(AiWorld, MovingAnObjectPlacesItOnThePadFacingAwayFromItsLook) {
    pads_[1].pos = {{100.0f, 20.0f, -50.0f}};
    pads_[1].up = {{0.0f, 1.0f, 0.0f}};
    pads_[1].look = {{1.0f, 0.0f, 0.0f}};
    // The notes stay open over three runs, so the single note expected shows that the pad beyond
    // the table and the missing tag placed nothing.
    setupPlacementNotesOpen();
    run(aiAsm({{101, kTag}, be16(1)}));
    run(aiAsm({{101, kTag}, be16(2)})); // beyond the pads
    run(aiAsm({{101, kMissingTag}, be16(1)}));
    const std::vector<PlacementNote> notes = setupPlacementNotesClose();
    ASSERT_EQ(notes.size(), 1u);
    const PlacementNote& n = notes[0];
    EXPECT_FALSE(n.wall);
    EXPECT_FLOAT_EQ(n.pos.x, 100.0f);
    EXPECT_FLOAT_EQ(n.pos.z, -50.0f);
    EXPECT_FLOAT_EQ(n.floorpoint.y, 20.0f);
    // The model's -z points at the negated look, so its z runs along the look and its y up.
    EXPECT_NEAR(n.mtx.m[2][0], 1.0f, 1e-6f);
    EXPECT_NEAR(n.mtx.m[2][2], 0.0f, 1e-6f);
    EXPECT_NEAR(n.mtx.m[1][1], 1.0f, 1e-6f);
}

TEST_F(AiWorld, ALaunchedObjectRisesFromItsProjectile) {
    run({252, kTag});
    EXPECT_EQ(obj_.projectile, nullptr) << "no projectile could be had";

    Projectile proj{};
    // One bit is set beforehand to show that launching adds to the flags: 0x2 joined with 0x601
    // gives 0x603.
    proj.flags = 0x2;
    // Not what an identity matrix holds here, so the 1 expected afterwards shows the projectile's
    // matrix being set anew.
    proj.mtx.m[0][0] = 5.0f;
    obj_.projectile = &proj;
    // The pointer and this bit go together; the bit marks the object as already having a
    // projectile, and the command then works on that one.
    obj_.runtime_bitflags |= RUNTIMEBITFLAG_HASPROJECTILE;
    run({252, kTag});
    EXPECT_EQ(proj.flags, 0x603u);
    EXPECT_FLOAT_EQ(proj.mtx.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(proj.mtx.m[3][3], 1.0f);
    EXPECT_FLOAT_EQ(proj.speed.x, 0.0f);
    EXPECT_FLOAT_EQ(proj.speed.y, 0.0166667f);
    EXPECT_FLOAT_EQ(proj.unk10.y, 0.2916667f);
    // The projectile is local to this test while the object lives on in the fixture, so the bit
    // and the pointer are both taken back before it goes out of scope.
    obj_.runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_HASPROJECTILE);
    obj_.projectile = nullptr;
}

} // namespace
