// AI commands of the character's own state and the tests: each setter as a row of fields after
// one run, each test through the jump oracle (the command, a yield, a label and a yield: the
// stored offset tells whether it jumped), the missing-target rules, one-shot flags, the timer
// in the region's ticks and kept bodies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ai_asm.h"
#include "base/config.h"
#include "game/chr/aicmd_flow.h"
#include "game/chr/ailist.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/main/boss.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvview.h"
#include "game/prop/chrprop.h"
#include "game/prop/door.h"
#include "game/prop/object_pools.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stan.h"
#include "players.h"
#include "video/video.h"

namespace {

using tst::aiAsm;
using tst::be16;
using tst::be24;
using tst::be32;

#if TAMRO_REGION_PAL
// Lists give timer arguments in sixtieths of a second while timer60 counts the region's ticks, so
// the timer rows are written as multiples of this constant. The argument 60 stands for 50 ticks
// here and for 60 in the other region.
constexpr s32 kTicksPerSecond = 50;
// One short of a second and a half of ticks: 75 at 50 a second, 90 at 60. The kept-body test
// checks this value and the next one, so the two regions need separate numbers.
constexpr s32 kKeptBodyLast = 74; // the last dead-counter value at which a kept body still exists
#else
constexpr s32 kTicksPerSecond = 60;
constexpr s32 kKeptBodyLast = 89;
#endif

// The target that every jump row names as its command's last byte. jumps() writes the same label
// behind its first yield, so a row naming another label would have nowhere to land.
constexpr u8 kLabel = 7;
// reset() numbers the three slots from this value upward, giving 7, 8 and 9. kOtherNum therefore
// has to stay one above it, and kMissing has to stay outside that range.
constexpr s32 kSelfNum = 7;  // slot 0
constexpr s32 kOtherNum = 8; // slot 1
constexpr s32 kMissing = 99; // no character has it
constexpr u8 kTag = 5;       // the tagged object's tag
constexpr u8 kDoorTag = 6;   // the tagged door's
constexpr u8 kRoom = 3;      // pad 1's room; pad 0 lies in room 4

// A small world for running one AI list at a time: three characters, a tagged object, a tagged
// door and two pads, wired into the game's globals. SetUp saves the globals, reset() rebuilds the
// world before a table row, jumps() and run() execute a row's bytes as list 1030 on slot 0, and
// TearDown puts the globals back. jumps() and run() never reset by themselves, so state carries
// over between two calls unless the test asks for a fresh world.
class AiCmd : public testing::Test {
  public: // the rows' lambdas reach in through a reference to the fixture
    void SetUp() override {
        // The player has to be set up before the save below, which reads g_CurrentPlayer->prop.
        tst::usePlayers(1);
        // The values are taken by position, so their order has to match the fields of saved_.
        // Several are pointers, and two neighbours of the same type would swap without a compile
        // error.
        saved_ = {g_ChrSlots,
                  g_NumChrSlots,
                  g_ActiveChrs,
                  g_ActiveChrsCount,
                  g_GlobalTimer,
                  g_CurrentPlayer->prop,
                  ptr_last_tag_entry_type16,
                  objectiveregisters1};
        // Comes after the save, because reset() overwrites those same globals with pointers into
        // the fixture.
        reset();
    }
    // A fresh world for each row of a table.
    void reset() {
        // Rows write to the current player's health, hands, fade and ammunition, so the player is
        // set up again along with the rest of the world.
        tst::usePlayers(1);
        // Gives slots_ its first defined contents, as the array has no initializer. The zeros are
        // also what many rows start from: morale 0, flags 0, timer stopped, pad preset 0. The cast
        // to void* tells the compiler that overwriting the records byte by byte is intended.
        std::memset(static_cast<void*>(slots_), 0, sizeof(slots_));
        for (s32 i = 0; i < 3; i++) {
            slots_[i].chrnum = static_cast<s16>(kSelfNum + i);
            // The three characters share one model, since the rows depend just on whether there is
            // one: a character whose model is null counts as not existing and as being at distance
            // 0.
            slots_[i].model = &model_;
            slots_[i].prop = &props_[i];
            slots_[i].aireturnlist = -1;
            // Zero would already count as a sighting: the row that sets chrseeshot to 0 expects a
            // jump. Both sighting fields therefore start at -1, which means nobody.
            slots_[i].chrseeshot = -1;
            slots_[i].chrseedie = -1;
            props_[i] = PropRecord{};
            props_[i].type = PROP_TYPE_CHR;
            // Character and prop point at each other. A command can go from a slot to its position
            // through prop, and the player's body can be resolved back to a character number
            // through chr, as the preset 248 row does with props_[2].
            props_[i].chr = &slots_[i];
        }
        g_ChrSlots = slots_;
        // Matches the length of slots_. A larger count would let a search by number, such as the
        // one for kMissing, run past the array.
        g_NumChrSlots = 3;
        g_ActiveChrs = nullptr;
        g_ActiveChrsCount = 0;
        // Far enough from zero that a lastseetarget60 of 0 does not look recent: ten seconds are
        // 500 or 600 ticks, and 5000 - 0 is well beyond either. The recent sightings in the rows
        // are written as 5000 minus some ticks, so they depend on this number.
        g_GlobalTimer = 5000;
        g_CurrentPlayer->prop = nullptr; // no body unless a row gives one
        objectiveregisters1 = 0;
        obj_ = ObjectRecord{};
        objProp_ = PropRecord{};
        // An object counts as present just while it has a prop. Rows that want a tagged but absent
        // object set this pointer to null.
        obj_.prop = &objProp_;
        obj_.runtime_bitflags = 0x10; // tagged, as placement leaves it
        tag_ = TagObjectRecord{};
        tag_.ID = kTag;
        tag_.TaggedObject = &obj_;
        door_ = DoorRecord{};
        // The door commands look at the record's type as well as its tag. obj_ keeps type 0 from
        // its clearing, so the same commands refuse it until a row makes it a door.
        door_.base.header.type = PROPDEF_DOOR;
        door_.base.prop = &doorProp_;
        door_.base.runtime_bitflags = 0x10;
        doorProp_ = PropRecord{};
        doorProp_.type = PROP_TYPE_DOOR;
        doorTag_ = TagObjectRecord{};
        doorTag_.ID = kDoorTag;
        doorTag_.TaggedObject = &door_.base;
        // The tags form a chain from tag_ to doorTag_, which ends on the null NextTag its clearing
        // left. Both must hang from the head set below, or commands naming them would find
        // nothing.
        tag_.NextTag = &doorTag_;
        ptr_last_tag_entry_type16 = &tag_;
        // Two pads, the table ended by one without a tile name; pad 0 on a tile of room 4, pad 1
        // 50 units from the origin on a tile of room 3.
        tiles_[0] = StandTile{};
        tiles_[0].room = 4;
        tiles_[1] = StandTile{};
        tiles_[1].room = kRoom;
        // Clears the third entry as well. It is given no plink afterwards, so it ends the table,
        // and pad numbers 2, 7 and 9 in the rows lie beyond the pads.
        for (PadRecord& p : pads_) {
            p = PadRecord{};
        }
        pads_[0].plink = padName_;
        pads_[0].stan = &tiles_[0];
        pads_[1].plink = padName_;
        pads_[1].stan = &tiles_[1];
        // Distances in the commands are in tenths of the world's 100 units, so 50 units is exactly
        // 5. That puts the pad on the boundary: less than 6 (60 units) holds, less than 5 (50
        // units) does not, more than 4 (40 units) does.
        pads_[1].pos = {{30.0f, 0.0f, 40.0f}};
        g_CurrentSetup.pads = pads_;
        // Numbers from 10000 name bound pads. With no such table, the row asking for pad 10000 has
        // to come out as no pad instead of reading through null.
        g_CurrentSetup.boundpads = nullptr;
        g_BgRoomInfo[kRoom].room_rendered = 0;
        alarm_timer = 0;
        toxic_gas_sound_timer = 0.0f;
        g_CameraMode = 0;
        // This holds the last valid objective index and not a count, so -1 means the stage has
        // none. Rows that need objective 1 raise it to 1.
        objective_count = -1;
        for (auto& st : objectiveStatuses) {
            st = OBJECTIVESTATUS_INCOMPLETE;
        }
    }
    // The globals point at members of this fixture, which is destroyed after each test. Leaving
    // them in place would give the next user of these globals dangling pointers.
    void TearDown() override {
        g_ChrSlots = saved_.slots;
        g_NumChrSlots = saved_.count;
        g_ActiveChrs = saved_.runners;
        g_ActiveChrsCount = saved_.runnerCount;
        g_GlobalTimer = saved_.timer;
        g_CurrentPlayer->prop = saved_.playerProp;
        ptr_last_tag_entry_type16 = saved_.tags;
        objectiveregisters1 = saved_.registers;
        // Puts back the whole setup, which also drops the pointer to pads_ that reset() stored in
        // it.
        g_CurrentSetup = savedSetup_;
        alarm_timer = 0;
        toxic_gas_sound_timer = 0.0f;
        g_CameraMode = savedCameraMode_;
        g_BgRoomInfo[kRoom].room_rendered = 0;
        // Back to no objectives, so that what a row left in objectiveStatuses is out of range for
        // later lookups.
        objective_count = -1;
    }
    ChrRecord* self() { return &slots_[0]; }
    ChrRecord* other() { return &slots_[1]; }

    // One run of `cmd` followed by a yield, label kLabel and a yield: true when it jumped.
    bool jumps(const std::vector<u8>& cmd) {
        // For a three-byte command such as {52, 0x80, kLabel}, the first yield lies at offset 3,
        // the label at 4 and 5, the second yield at 6. Falling through stops after the first
        // yield, at 4; jumping runs through the label to the second and stops at 7. In general
        // that is the length plus 1 or plus 4.
        std::vector<u8> list = cmd;
        for (u8 b : {u8{AI_Yield}, u8{AI_Label}, kLabel, u8{AI_Yield}, u8{AI_EndList}}) {
            list.push_back(b);
        }
        // The list has to be staged before the lookup below, which finds it by its number.
        // Restaging touches just the list, so characters, flags and timers keep their state across
        // calls. The one-shot and timer tests rely on that.
        tables_.stage({{1030, list}});
        self()->ailist = ailistFindById(1030);
        // Each run starts at the first byte. The offset left by an earlier call would point into
        // the middle of the new list.
        self()->aioffset = 0;
        ai(self(), PROP_TYPE_CHR);
        const s32 len = static_cast<s32>(cmd.size());
        // Also checks the command's length. A test that fell through but stepped over too few or
        // too many bytes would stop somewhere else, and without this check that would pass as a
        // plain false.
        EXPECT_TRUE(self()->aioffset == len + 1 || self()->aioffset == len + 4) << self()->aioffset;
        return self()->aioffset == len + 4;
    }
    // A jump oracle's row: the command, the world set up before it, and whether it jumps.
    struct JumpRow {
        // Printed when the row fails, since the loop over the table has no other way to tell which
        // one it was.
        const char* name;
        std::vector<u8> cmd;
        // Runs after reset(), so it needs to set just what differs from the fresh world. It gets
        // the fixture because the rows are built without a captured `this`.
        std::function<void(AiCmd&)> before;
        bool jumps;
    };
    // Takes the table by reference to an array, so its length comes from the type and no count can
    // fall out of step with the rows. Resetting before each row keeps the rows independent of
    // their order.
    template <size_t N> void expectJumps(const JumpRow (&rows)[N]) {
        for (const JumpRow& r : rows) {
            reset();
            r.before(*this);
            EXPECT_EQ(jumps(r.cmd), r.jumps) << r.name;
        }
    }
    // Executes commands that are expected neither to jump nor to yield, and leaves the world as
    // they made it for the caller to look at. Several commands can be passed as one stream, as the
    // health test does.
    void run(const std::vector<u8>& cmds) {
        std::vector<u8> list = cmds;
        list.push_back(AI_Yield);
        tables_.stage({{1030, list}});
        self()->ailist = ailistFindById(1030);
        self()->aioffset = 0;
        ai(self(), PROP_TYPE_CHR);
        // The offset must be just past the yield appended here. A command that misjudged its own
        // length would have the following bytes decoded from the wrong place and would rarely end
        // exactly there.
        EXPECT_EQ(self()->aioffset, cmds.size() + 1) << "the commands are stepped over by their lengths";
    }

    // Filled by position in SetUp, so a field added or moved here has to be added or moved there
    // too.
    struct {
        ChrRecord* slots;
        s32 count;
        ChrRecord* runners;
        s32 runnerCount;
        s32 timer;
        PropRecord* playerProp;
        TagObjectRecord* tags;
        s32 registers;
    } saved_{};
    // Holds the lists staged for the running test. jumps() and run() both use number 1030, so a
    // test that stages its own list under it, like the vehicle test, must not call them before its
    // own run.
    tst::AiTables tables_;
    ChrRecord slots_[3];
    PropRecord props_[3];
    Model model_{};
    ObjectRecord obj_{};
    PropRecord objProp_{};
    TagObjectRecord tag_{};
    PropRecord playerBody_{};
    DoorRecord door_{};
    PropRecord doorProp_{};
    TagObjectRecord doorTag_{};
    StandTile tiles_[2]{};
    // Two usable pads and the cleared entry that ends the table.
    PadRecord pads_[3]{};
    // Four letters and the terminating zero. Both pads share it, because a pad needs a name to
    // count as an entry rather than as the table's end.
    char padName_[5] = "tile";
    // Initialized when the fixture is constructed, which happens before SetUp, so this and the
    // camera mode below are copied before reset() changes them.
    const stagesetup savedSetup_ = g_CurrentSetup;
    const s32 savedCameraMode_ = g_CameraMode;
    // These four records are not cleared by reset(). The weapon lambda of the world test rebuilds
    // them itself and hangs them on the object.
    WeaponObjRecord weaponRec_{};
    PropRecord weaponProp_{};
    PropRecord otherChild_{};
    WeaponObjRecord otherRec_{};
};

// Each row is one command with its argument bytes, run once in a fresh world and judged by the
// fields it leaves. The commands are written as raw numbers instead of names, so the table also
// pins down the byte format: the command first, then its arguments, with wider values put in by
// be16 and be32.
TEST_F(AiCmd, SettersLeaveTheseFieldsAfterOneRun) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        // Sets the starting value. Rows that clear bits or subtract need one, since from zero they
        // would pass without doing anything.
        std::function<void(AiCmd&)> before;
        // Compares the whole field and not just the changed bits, so a command that disturbed a
        // neighbouring bit would fail.
        std::function<bool(AiCmd&)> check;
    };
    auto none = [](AiCmd&) {};
    // Arithmetic stays within a byte: 200 + 100 would be 300 and ends at 255, 10 - 20 ends at 0.
    // Ratings are signed, so 0xFD is -3 and 0x80 is -128. Hearing is in thousandths, 1500 giving
    // 1.5. In the preset commands some numbers stand for characters seen from the running one: 253
    // is its own number 7, 249 is 7 + 10000, 252 its present preset, and 248 the player's body if
    // there is one. Pad 9000 likewise stands for the running character's pad preset, even when
    // another character receives it.
    const Row rows[] = {
        {"morale set", {129, 40}, none, [](AiCmd& t) { return t.self()->morale == 40; }},
        {"morale 200 + 100 saturates",
         {130, 100},
         [](AiCmd& t) { t.self()->morale = 200; },
         [](AiCmd& t) { return t.self()->morale == 255; }},
        {"morale 50 - 20",
         {131, 20},
         [](AiCmd& t) { t.self()->morale = 50; },
         [](AiCmd& t) { return t.self()->morale == 30; }},
        {"morale 10 - 20 stops at 0",
         {131, 20},
         [](AiCmd& t) { t.self()->morale = 10; },
         [](AiCmd& t) { return t.self()->morale == 0; }},
        {"alertness set", {134, 77}, none, [](AiCmd& t) { return t.self()->alertness == 77; }},
        {"alertness 250 + 10 saturates",
         {135, 10},
         [](AiCmd& t) { t.self()->alertness = 250; },
         [](AiCmd& t) { return t.self()->alertness == 255; }},
        {"alertness 20 - 50 stops at 0",
         {136, 50},
         [](AiCmd& t) { t.self()->alertness = 20; },
         [](AiCmd& t) { return t.self()->alertness == 0; }},
        {"hearing 1500 is 1.5", aiAsm({{139}, be16(1500)}), none,
         [](AiCmd& t) { return t.self()->hearingscale == 1.5f; }},
        {"vision range", {140, 200}, none, [](AiCmd& t) { return t.self()->visionrange == 200.0f; }},
        {"grenade chance", {141, 255}, none, [](AiCmd& t) { return t.self()->grenadeprob == 255; }},
        {"own number 200", {142, 200}, none, [](AiCmd& t) { return t.self()->chrnum == 200; }},
        {"speed rating -3", {145, 0xFD}, none, [](AiCmd& t) { return t.self()->speedrating == -3; }},
        {"argh rating", {146, 12}, none, [](AiCmd& t) { return t.self()->arghrating == 12; }},
        {"accuracy rating -128",
         {147, 0x80},
         none,
         [](AiCmd& t) { return t.self()->accuracyrating == -128; }},
        {"flags2 |= 0x81",
         {148, 0x81},
         [](AiCmd& t) { t.self()->flags2 = 0x02; },
         [](AiCmd& t) { return t.self()->flags2 == 0x83; }},
        {"flags2 &= ~0x81",
         {149, 0x81},
         [](AiCmd& t) { t.self()->flags2 = 0x83; },
         [](AiCmd& t) { return t.self()->flags2 == 0x02; }},
        {"other's flags2 |= 0x10",
         {151, kOtherNum, 0x10},
         none,
         [](AiCmd& t) { return t.other()->flags2 == 0x10; }},
        {"other's flags2 &= ~0x10",
         {152, kOtherNum, 0x10},
         [](AiCmd& t) { t.other()->flags2 = 0x30; },
         [](AiCmd& t) { return t.other()->flags2 == 0x20; }},
        {"stage word |= 0x80000001", aiAsm({{154}, be32(static_cast<s32>(0x80000001u))}),
         [](AiCmd&) { objectiveregisters1 = 0x10; },
         [](AiCmd&) { return objectiveregisters1 == static_cast<s32>(0x80000011u); }},
        {"stage word &= ~0x11", aiAsm({{155}, be32(0x11)}), [](AiCmd&) { objectiveregisters1 = 0x113; },
         [](AiCmd&) { return objectiveregisters1 == 0x102; }},
        {"chrflags |= 0x01000200", aiAsm({{157}, be32(0x01000200)}), [](AiCmd& t) { t.self()->chrflags = 1; },
         [](AiCmd& t) { return t.self()->chrflags == 0x01000201u; }},
        {"chrflags &= ~0x01000200", aiAsm({{158}, be32(0x01000200)}),
         [](AiCmd& t) { t.self()->chrflags = 0x01000201u; },
         [](AiCmd& t) { return t.self()->chrflags == 1u; }},
        {"other's chrflags |= 0x80000000", aiAsm({{160, kOtherNum}, be32(static_cast<s32>(0x80000000u))}),
         none, [](AiCmd& t) { return t.other()->chrflags == 0x80000000u; }},
        {"other's chrflags &= ~4", aiAsm({{161, kOtherNum}, be32(4)}),
         [](AiCmd& t) { t.other()->chrflags = 6; }, [](AiCmd& t) { return t.other()->chrflags == 2u; }},
        {"a missing character's bits stay", aiAsm({{160, kMissing}, be32(4), {151, kMissing, 1}}), none,
         [](AiCmd& t) { return t.other()->chrflags == 0 && t.other()->flags2 == 0; }},
        {"object flags |= 0x100", aiAsm({{163, kTag}, be32(0x100)}), [](AiCmd& t) { t.obj_.flags = 1; },
         [](AiCmd& t) { return t.obj_.flags == 0x101u; }},
        {"object flags &= ~1", aiAsm({{164, kTag}, be32(1)}), [](AiCmd& t) { t.obj_.flags = 3; },
         [](AiCmd& t) { return t.obj_.flags == 2u; }},
        {"object flags2 |= 0x40", aiAsm({{166, kTag}, be32(0x40)}), none,
         [](AiCmd& t) { return t.obj_.flags2 == 0x40u; }},
        {"object flags2 &= ~0x40", aiAsm({{167, kTag}, be32(0x40)}), [](AiCmd& t) { t.obj_.flags2 = 0x41; },
         [](AiCmd& t) { return t.obj_.flags2 == 1u; }},
        {"an object without a prop is not there", aiAsm({{163, kTag}, be32(0x100)}),
         [](AiCmd& t) { t.obj_.prop = nullptr; }, [](AiCmd& t) { return t.obj_.flags == 0u; }},
        {"an unknown tag changes nothing", aiAsm({{163, 6}, be32(0x100)}), none,
         [](AiCmd& t) { return t.obj_.flags == 0u; }},
        {"preset 249 is own number + 10000",
         {169, 249},
         none,
         [](AiCmd& t) { return t.self()->chrpreset1 == kSelfNum + 10000; }},
        {"preset 252 keeps the preset",
         {169, 252},
         [](AiCmd& t) { t.self()->chrpreset1 = 42; },
         [](AiCmd& t) { return t.self()->chrpreset1 == 42; }},
        {"preset 253 is own number",
         {169, 253},
         none,
         [](AiCmd& t) { return t.self()->chrpreset1 == kSelfNum; }},
        {"preset 248 without a player body stays 248",
         {169, 248},
         none,
         [](AiCmd& t) { return t.self()->chrpreset1 == 248; }},
        {"preset 248 is the player body's number",
         {169, 248},
         [](AiCmd& t) { g_CurrentPlayer->prop = &t.props_[2]; },
         [](AiCmd& t) { return t.self()->chrpreset1 == kSelfNum + 2; }},
        {"other's preset 253 resolves against self",
         {170, kOtherNum, 253},
         none,
         [](AiCmd& t) { return t.other()->chrpreset1 == kSelfNum; }},
        {"own pad preset", aiAsm({{171}, be16(1234)}), none,
         [](AiCmd& t) { return t.self()->padpreset1 == 1234; }},
        {"own pad preset 9000 leaves it", aiAsm({{171}, be16(9000)}),
         [](AiCmd& t) { t.self()->padpreset1 = 17; }, [](AiCmd& t) { return t.self()->padpreset1 == 17; }},
        {"other's pad preset 9000 copies self's", aiAsm({{172, kOtherNum}, be16(9000)}),
         [](AiCmd& t) { t.self()->padpreset1 = 10005; },
         [](AiCmd& t) { return t.other()->padpreset1 == 10005; }},
        {"other's pad preset", aiAsm({{172, kOtherNum}, be16(321)}), none,
         [](AiCmd& t) { return t.other()->padpreset1 == 321; }},
        {"timer start",
         {174},
         [](AiCmd& t) { t.self()->timer60 = 500; },
         [](AiCmd& t) { return t.self()->timer60 == 0 && (t.self()->hidden & CHRHIDDEN_TIMER_ACTIVE); }},
        {"timer reset keeps it stopped",
         {175},
         [](AiCmd& t) { t.self()->timer60 = 500; },
         [](AiCmd& t) { return t.self()->timer60 == 0 && !(t.self()->hidden & CHRHIDDEN_TIMER_ACTIVE); }},
        {"timer pause",
         {176},
         [](AiCmd& t) {
             // A second bit is set next to the timer's so that the check can see that pausing
             // takes away the timer's bit alone.
             t.self()->hidden = CHRHIDDEN_TIMER_ACTIVE | CHRHIDDEN_MOVING;
             // A value other than zero shows that pausing keeps the elapsed time, unlike start and
             // reset, which set it to 0.
             t.self()->timer60 = 9;
         },
         [](AiCmd& t) { return t.self()->hidden == CHRHIDDEN_MOVING && t.self()->timer60 == 9; }},
        {"timer resume",
         {177},
         [](AiCmd& t) { t.self()->timer60 = 9; },
         [](AiCmd& t) { return (t.self()->hidden & CHRHIDDEN_TIMER_ACTIVE) && t.self()->timer60 == 9; }},
        {"print is stepped over",
         {AI_PRINT, 'h', 'i', 0},
         none,
         [](AiCmd& t) { return t.self()->morale == 0; }},
    };
    // reset() comes before the row's own preparation; the other way round it would wipe out what
    // the row set up.
    for (const Row& r : rows) {
        reset();
        r.before(*this);
        run(r.cmd);
        EXPECT_TRUE(r.check(*this)) << r.name;
    }
}

// Both arguments are in tenths: 40 gives a maximum of 4.0, and 15 gives 1.5 of armour. Armour is
// stored as negative damage, so starting from 0 the field ends at -1.5 and that much has to be
// used up before real damage counts. The two commands run in one stream, which also checks that
// the first is stepped over correctly.
TEST_F(AiCmd, HealthTotalAndArmourGoThroughTheCharacterServices) {
    self()->damage = 0.0f;
    run(aiAsm({{143}, be16(40), {144}, be16(15)}));
    EXPECT_FLOAT_EQ(self()->maxdamage, 4.0f);
    EXPECT_FLOAT_EQ(self()->damage, -1.5f) << "1.5 of armour";
}

// Covers the tests that read characters, the player and tagged objects. Comparisons are strict, so
// most come with a row on the boundary itself: random 0x80 is neither less nor more than 0x80.
// Absence is not handled uniformly, and lists depend on the difference: a missing character counts
// as dead and as not existing, yet has no flags, no health and was not shot.
TEST_F(AiCmd, TheJumpOracle) {
    using Row = JumpRow;
    auto none = [](AiCmd&) {};
    // Gives the player a body at the origin with no tile. reset() does not touch playerBody_, so
    // it is cleared here, or a position from an earlier row would remain. Rows that move the body
    // have to call this first and set the position afterwards.
    auto body = [](AiCmd& t) {
        t.playerBody_ = PropRecord{};
        g_CurrentPlayer->prop = &t.playerBody_;
    };
    // Health left is maxdamage - damage: 4.0 - 0.1 = 3.9 is under 40 tenths, 4.0 is not. Player
    // health compares with n/255, so 0.5 lies between 100 (0.39) and 200 (0.78). A flags2 mask
    // asks for any of its bits, a chrflags or object mask for all of them. Distances use all three
    // axes: (3, 12, 4) is 13 units and beyond 1 dm, while (3, 0, 4) is 5 and within. A missing
    // character is at distance 0, so "less than" jumps and "more than" never does. The 36000
    // sixtieths are 600 s and need more than two bytes.
    const Row rows[] = {
        {"random 0x10 < 0x80", {52, 0x80, kLabel}, [](AiCmd& t) { t.self()->random = 0x10; }, true},
        {"random 0xF0 < 0x80", {52, 0x80, kLabel}, [](AiCmd& t) { t.self()->random = 0xF0; }, false},
        {"random 0x80 < 0x80", {52, 0x80, kLabel}, [](AiCmd& t) { t.self()->random = 0x80; }, false},
        {"random 0x81 > 0x80", {53, 0x80, kLabel}, [](AiCmd& t) { t.self()->random = 0x81; }, true},
        {"random 0x80 > 0x80", {53, 0x80, kLabel}, [](AiCmd& t) { t.self()->random = 0x80; }, false},
        {"arghs 2 < 3", {120, 3, kLabel}, [](AiCmd& t) { t.self()->numarghs = 2; }, true},
        {"arghs -1 < 0 (signed)", {120, 0, kLabel}, [](AiCmd& t) { t.self()->numarghs = -1; }, true},
        {"arghs 3 > 3", {121, 3, kLabel}, [](AiCmd& t) { t.self()->numarghs = 3; }, false},
        {"arghs 4 > 3", {121, 3, kLabel}, [](AiCmd& t) { t.self()->numarghs = 4; }, true},
        {"close arghs 1 < 2", {122, 2, kLabel}, [](AiCmd& t) { t.self()->numclosearghs = 1; }, true},
        {"close arghs 2 > 1", {123, 1, kLabel}, [](AiCmd& t) { t.self()->numclosearghs = 2; }, true},
        {"health 3.9 left < 40 x 0.1", {124, kOtherNum, 40, kLabel},
         [](AiCmd& t) { t.other()->maxdamage = 4.0f; t.other()->damage = 0.1f; }, true},
        {"health 4 left < 40 x 0.1", {124, kOtherNum, 40, kLabel},
         [](AiCmd& t) { t.other()->maxdamage = 4.0f; }, false},
        {"health 4 left > 30 x 0.1", {125, kOtherNum, 30, kLabel},
         [](AiCmd& t) { t.other()->maxdamage = 4.0f; }, true},
        {"health of a missing one", {124, kMissing, 255, kLabel}, none, false},
        {"damaged since last check", {126, kOtherNum, kLabel},
         [](AiCmd& t) { t.other()->chrflags = CHRFLAG_WAS_DAMAGED; }, true},
        {"not damaged", {126, kOtherNum, kLabel}, none, false},
        {"player health 0.5 < 200/255", {127, 200, kLabel}, [](AiCmd&) { g_CurrentPlayer->tolvhealth = 0.5f; }, true},
        {"player health 0.5 < 100/255", {127, 100, kLabel}, [](AiCmd&) { g_CurrentPlayer->tolvhealth = 0.5f; }, false},
        {"player health 0.5 > 100/255", {128, 100, kLabel}, [](AiCmd&) { g_CurrentPlayer->tolvhealth = 0.5f; }, true},
        {"morale 9 < 10", {132, 10, kLabel}, [](AiCmd& t) { t.self()->morale = 9; }, true},
        {"morale 10 < 10", {132, 10, kLabel}, [](AiCmd& t) { t.self()->morale = 10; }, false},
        {"morale < random", {133, kLabel}, [](AiCmd& t) { t.self()->morale = 3; t.self()->random = 4; }, true},
        {"morale = random", {133, kLabel}, [](AiCmd& t) { t.self()->morale = 4; t.self()->random = 4; }, false},
        {"alertness 0 < 1", {137, 1, kLabel}, none, true},
        {"alertness < random", {138, kLabel}, [](AiCmd& t) { t.self()->random = 1; }, true},
        {"flags2 0x01 has any of 0x03", {150, 0x03, kLabel}, [](AiCmd& t) { t.self()->flags2 = 0x01; }, true},
        {"flags2 0x04 has none of 0x03", {150, 0x03, kLabel}, [](AiCmd& t) { t.self()->flags2 = 0x04; }, false},
        {"other's flags2 has", {153, kOtherNum, 0x03, kLabel}, [](AiCmd& t) { t.other()->flags2 = 0x02; }, true},
        {"missing one's flags2", {153, kMissing, 0xFF, kLabel}, none, false},
        {"stage word has any", aiAsm({{156}, be32(0x300), {kLabel}}), [](AiCmd&) { objectiveregisters1 = 0x100; }, true},
        {"stage word has none", aiAsm({{156}, be32(0x300), {kLabel}}), [](AiCmd&) { objectiveregisters1 = 0x400; }, false},
        {"chrflags has both of two", aiAsm({{159}, be32(0x11), {kLabel}}), [](AiCmd& t) { t.self()->chrflags = 0x13; }, true},
        {"chrflags has one of two", aiAsm({{159}, be32(0x11), {kLabel}}), [](AiCmd& t) { t.self()->chrflags = 0x10; }, false},
        {"other's chrflags has all", aiAsm({{162, kOtherNum}, be32(0x6), {kLabel}}),
         [](AiCmd& t) { t.other()->chrflags = 0x6; }, true},
        {"other's chrflags has one of two", aiAsm({{162, kOtherNum}, be32(0x6), {kLabel}}),
         [](AiCmd& t) { t.other()->chrflags = 0x4; }, false},
        {"missing one's chrflags of nothing", aiAsm({{162, kMissing}, be32(0), {kLabel}}), none, false},
        {"object flags has all", aiAsm({{165, kTag}, be32(0x5), {kLabel}}), [](AiCmd& t) { t.obj_.flags = 0x7; }, true},
        {"object flags has one of two", aiAsm({{165, kTag}, be32(0x5), {kLabel}}), [](AiCmd& t) { t.obj_.flags = 0x1; }, false},
        {"object without a prop", aiAsm({{165, kTag}, be32(0), {kLabel}}), [](AiCmd& t) { t.obj_.prop = nullptr; }, false},
        {"object flags2 has all", aiAsm({{168, kTag}, be32(0x8), {kLabel}}), [](AiCmd& t) { t.obj_.flags2 = 0x8; }, true},
        {"timer stopped", {178, kLabel}, none, true},
        {"timer running", {178, kLabel}, [](AiCmd& t) { t.self()->hidden = CHRHIDDEN_TIMER_ACTIVE; }, false},
        {"one second of ticks is not more than 60", aiAsm({{180}, be24(60), {kLabel}}),
         [](AiCmd& t) { t.self()->timer60 = kTicksPerSecond; }, false},
        {"one tick more is", aiAsm({{180}, be24(60), {kLabel}}),
         [](AiCmd& t) { t.self()->timer60 = kTicksPerSecond + 1; }, true},
        {"one tick short of a second is less than 60", aiAsm({{179}, be24(60), {kLabel}}),
         [](AiCmd& t) { t.self()->timer60 = kTicksPerSecond - 1; }, true},
        {"one second is not less than 60", aiAsm({{179}, be24(60), {kLabel}}),
         [](AiCmd& t) { t.self()->timer60 = kTicksPerSecond; }, false},
        {"ten minutes in 24 bits", aiAsm({{179}, be24(36000), {kLabel}}),
         [](AiCmd& t) { t.self()->timer60 = 599 * kTicksPerSecond; }, true},
        // The tests of characters.
        {"playing an animation", {11, kLabel}, [](AiCmd& t) { t.self()->actiontype = ACT_ANIM; }, true},
        {"not playing", {11, kLabel}, [](AiCmd& t) { t.self()->actiontype = ACT_STAND; }, false},
        {"patrolling", {47, kLabel}, [](AiCmd& t) { t.self()->actiontype = ACT_PATROL; }, true},
        {"dying", {48, kOtherNum, kLabel}, [](AiCmd& t) { t.other()->actiontype = ACT_DIE; }, true},
        {"dead", {48, kOtherNum, kLabel}, [](AiCmd& t) { t.other()->actiontype = ACT_DEAD; }, true},
        {"standing is not dying", {48, kOtherNum, kLabel}, [](AiCmd& t) { t.other()->actiontype = ACT_STAND; }, false},
        {"a missing one counts as dead", {48, kMissing, kLabel}, none, true},
        {"a missing one does not exist", {49, kMissing, kLabel}, none, true},
        {"no model: does not exist", {49, kOtherNum, kLabel}, [](AiCmd& t) { t.other()->model = nullptr; }, true},
        {"exists", {49, kOtherNum, kLabel}, none, false},
        {"heard", {57, kLabel}, [](AiCmd& t) { t.self()->hidden = CHRHIDDEN_ALERT_GUARD_RELATED; }, true},
        {"not heard", {57, kLabel}, none, false},
        {"saw someone shot", {58, kLabel}, [](AiCmd& t) { t.self()->chrseeshot = 0; }, true},
        {"saw nobody shot", {58, kLabel}, none, false},
        {"saw someone die", {59, kLabel}, [](AiCmd& t) { t.self()->chrseedie = 3; }, true},
        {"saw the target just under 10 s ago", {62, kLabel},
         [](AiCmd& t) { t.self()->lastseetarget60 = 5000 - (10 * kTicksPerSecond - 1); }, true},
        {"saw the target 10 s ago", {62, kLabel},
         [](AiCmd& t) { t.self()->lastseetarget60 = 5000 - 10 * kTicksPerSecond; }, false},
        {"never saw the target", {62, kLabel}, none, false},
        {"heard the target lately", {63, kLabel}, [](AiCmd& t) { t.self()->lastheartarget60 = 4990; }, true},
        {"not been seen", {65, kLabel}, none, true},
        {"been seen", {65, kLabel}, [](AiCmd& t) { t.self()->chrflags = CHRFLAG_HAS_BEEN_ON_SCREEN; }, false},
        {"near miss", {70, kLabel}, [](AiCmd& t) { t.self()->chrflags = CHRFLAG_NEAR_MISS; }, true},
        {"firing", {232, kLabel}, [](AiCmd& t) { t.self()->actiontype = ACT_ATTACK; }, true},
        {"not firing", {232, kLabel}, none, false},
        {"other 5 units away < 1 dm", aiAsm({{79}, be16(1), {kOtherNum, kLabel}}),
         [](AiCmd& t) { t.props_[1].pos = {{3.0f, 0.0f, 4.0f}}; }, true},
        {"other 5 units away > 1 dm", aiAsm({{80}, be16(1), {kOtherNum, kLabel}}),
         [](AiCmd& t) { t.props_[1].pos = {{3.0f, 0.0f, 4.0f}}; }, false},
        {"other 13 units away in 3d > 1 dm", aiAsm({{80}, be16(1), {kOtherNum, kLabel}}),
         [](AiCmd& t) { t.props_[1].pos = {{3.0f, 12.0f, 4.0f}}; }, true},
        {"missing one is at 0 < 1 dm", aiAsm({{79}, be16(1), {kMissing, kLabel}}), none, true},
        {"missing one is never > 0 dm", aiAsm({{80}, be16(0), {kMissing, kLabel}}), none, false},
        {"modelless one is at 0 < 1 dm", aiAsm({{79}, be16(1), {kOtherNum, kLabel}}),
         [](AiCmd& t) { t.other()->model = nullptr; t.props_[1].pos = {{300.0f, 0.0f, 0.0f}}; }, true},
        {"player 20 units away < 3 dm", aiAsm({{75}, be16(3), {kLabel}}),
         [body](AiCmd& t) { body(t); t.playerBody_.pos = {{0.0f, 0.0f, 20.0f}}; }, true},
        {"player 20 units away > 3 dm", aiAsm({{76}, be16(3), {kLabel}}),
         [body](AiCmd& t) { body(t); t.playerBody_.pos = {{0.0f, 0.0f, 20.0f}}; }, false},
        {"player 40 units away > 3 dm", aiAsm({{76}, be16(3), {kLabel}}),
         [body](AiCmd& t) { body(t); t.playerBody_.pos = {{0.0f, 40.0f, 0.0f}}; }, true},
        {"no player body: no distance test jumps", aiAsm({{75}, be16(3), {kLabel}}), none, false},
        {"player below 10", aiAsm({{214}, be16(10), {kLabel}}),
         [body](AiCmd& t) { body(t); t.playerBody_.pos = {{0.0f, 9.5f, 0.0f}}; }, true},
        {"player at -3 below -4", aiAsm({{214}, be16(-4), {kLabel}}),
         [body](AiCmd& t) { body(t); t.playerBody_.pos = {{0.0f, -3.0f, 0.0f}}; }, false},
        {"shot since last check", {248, kOtherNum, kLabel}, [](AiCmd& t) { t.other()->chrflags = CHRFLAG_WAS_HIT; }, true},
        {"not shot", {248, kOtherNum, kLabel}, none, false},
        {"shot, but missing", {248, kMissing, kLabel}, none, false},
        {"player dead", {235, kLabel}, [](AiCmd&) { g_CurrentPlayer->tolvdead = 1; }, true},
        {"player alive", {235, kLabel}, [](AiCmd&) { g_CurrentPlayer->tolvdead = 0; }, false},
        {"fade done", {220, kLabel}, [](AiCmd&) { g_CurrentPlayer->colourfadetimemax60 = -1.0f; }, true},
        {"fading", {220, kLabel}, [](AiCmd&) { g_CurrentPlayer->colourfadetimemax60 = 30.0f; }, false},
        {"fewer than 2 players", {225, 2, kLabel}, none, true},
        {"fewer than 1 player", {225, 1, kLabel}, none, false},
        {"folder actor 0", {242, 0, kLabel}, none, true},
        {"folder actor 1", {242, 1, kLabel}, none, false},
        // Objects.
        {"object exists", {90, kTag, kLabel}, none, true},
        {"unknown tag", {90, 9, kLabel}, none, false},
        {"object without a prop", {90, kTag, kLabel}, [](AiCmd& t) { t.obj_.prop = nullptr; }, false},
        {"activated", {92, kTag, kLabel}, [](AiCmd& t) { t.obj_.runtime_bitflags = 0x4010; }, true},
        {"not activated", {92, kTag, kLabel}, [](AiCmd& t) { t.obj_.runtime_bitflags = 0x210; }, false},
        {"gadget used", {93, kTag, kLabel}, [](AiCmd& t) { t.obj_.header.state = 0x40; }, true},
        {"door opened before", {105, kTag, kLabel},
         [](AiCmd& t) { t.obj_.header.type = PROPDEF_DOOR; t.obj_.runtime_bitflags = 0x210; }, true},
        {"not a door", {105, kTag, kLabel},
         [](AiCmd& t) { t.obj_.header.type = PROPDEF_PROP; t.obj_.runtime_bitflags = 0x210; }, false},
    };
    expectJumps(rows);
}

// Covers what depends on where things stand or on the state of doors and objectives. Reference
// numbers are the main trap here: pad 9000 means a preset, but whose preset differs by command,
// and for the object's room test it is not a preset at all.
TEST_F(AiCmd, TheJumpOracleOfRoomsPadsDoorsAndObjectives) {
    using Row = JumpRow;
    auto none = [](AiCmd&) {};
    // The cleared body has no tile and so is in no room. The room rows put it on a tile after
    // calling this; the distance rows use it as it is, at the origin and 50 units from pad 1.
    auto body = [](AiCmd& t) {
        t.playerBody_ = PropRecord{};
        g_CurrentPlayer->prop = &t.playerBody_;
    };
    // Marks room 3 alone. Pad 1 lies there and pad 0 in room 4, so the same setup gives one row
    // that jumps and one that does not.
    auto rendered = [](AiCmd&) { g_BgRoomInfo[kRoom].room_rendered = 1; };
    // Builds a row's preparation from a state and a position, captured by value because the lambda
    // runs long after this call has returned. The mask bits combine both: 0x01 is a stationary
    // door at 0 or below, 0x02 a stationary one above 0, 0x04 closing, 0x08 opening or waiting. So
    // a door stopped at 0.5 answers to 0x02, and one closing at 0.5 answers to 0x04 but not to
    // 0x03.
    auto door = [](s8 state, f32 pos) {
        return [state, pos](AiCmd& t) {
            t.door_.openstate = state;
            t.door_.openPosition = pos;
        };
    };
    // A pad number that leads nowhere fails both the "less than" and the "more than" form, so a
    // list cannot take one as the opposite of the other. The lock test wants each key in the mask:
    // a lock of 0x0E has both bits of 0x06, but of 0x09 it has just 0x08. It also refuses when the
    // record's prop is not a door, even for an empty mask.
    const Row rows[] = {
        {"on screen", {66, kLabel}, [](AiCmd& t) { t.props_[0].flags = PROPFLAG_ONSCREEN; }, true},
        {"not drawn", {66, kLabel}, none, false},
        {"my room drawn",
         {67, kLabel},
         [rendered](AiCmd& t) {
             rendered(t);
             // Self's room comes from the tile its prop stands on. reset() leaves that null, which
             // is why the row without a tile does not jump although room 3 is drawn.
             t.props_[0].stan = &t.tiles_[1];
         },
         true},
        {"my room not drawn", {67, kLabel}, [](AiCmd& t) { t.props_[0].stan = &t.tiles_[1]; }, false},
        {"no tile, no room", {67, kLabel}, rendered, false},
        {"pad 1's room drawn", aiAsm({{68}, be16(1), {kLabel}}), rendered, true},
        {"pad 0's room not drawn", aiAsm({{68}, be16(0), {kLabel}}), rendered, false},
        {"pad 9000 is my preset, pad 1", aiAsm({{68}, be16(9000), {kLabel}}),
         [rendered](AiCmd& t) {
             rendered(t);
             // The fresh preset is 0, whose pad lies in the undrawn room 4, so the jump shows that
             // 9000 was looked up through this field.
             t.self()->padpreset1 = 1;
         },
         true},
        {"pad 2 lies beyond the pads", aiAsm({{68}, be16(2), {kLabel}}), rendered, false},
        {"a bound pad without bound pads", aiAsm({{68}, be16(10000), {kLabel}}), rendered, false},
        {"player in pad 1's room", aiAsm({{85}, be16(1), {kLabel}}),
         [body](AiCmd& t) {
             body(t);
             // Has to follow the call above, which clears the body together with its tile.
             t.playerBody_.stan = &t.tiles_[1];
         },
         true},
        {"player not in pad 0's room", aiAsm({{85}, be16(0), {kLabel}}),
         [body](AiCmd& t) {
             body(t);
             t.playerBody_.stan = &t.tiles_[1];
         },
         false},
        {"player in my preset pad's room", aiAsm({{85}, be16(9000), {kLabel}}),
         [body](AiCmd& t) {
             body(t);
             t.playerBody_.stan = &t.tiles_[1];
             // The preset belongs to the character running the list, not to the player whose room
             // is being tested.
             t.self()->padpreset1 = 1;
         },
         true},
        {"no player body", aiAsm({{85}, be16(1), {kLabel}}), none, false},
        {"object in pad 1's room", aiAsm({{230, kTag}, be16(1), {kLabel}}),
         [](AiCmd& t) { t.objProp_.stan = &t.tiles_[1]; }, true},
        {"object: 9000 is not my preset", aiAsm({{230, kTag}, be16(9000), {kLabel}}),
         [](AiCmd& t) {
             t.objProp_.stan = &t.tiles_[1];
             // With this preset, 9000 would lead to the room the object stands in and the row
             // would jump. That it does not shows that the number is taken literally here.
             t.self()->padpreset1 = 1;
         },
         false},
        {"missing object in pad 1's room", aiAsm({{230, 9}, be16(1), {kLabel}}), none, false},
        {"other 50 from pad 1 < 6 dm", aiAsm({{77, kOtherNum}, be16(6), be16(1), {kLabel}}), none, true},
        {"other 50 from pad 1 < 5 dm", aiAsm({{77, kOtherNum}, be16(5), be16(1), {kLabel}}), none, false},
        {"other 50 from pad 1 > 4 dm", aiAsm({{78, kOtherNum}, be16(4), be16(1), {kLabel}}), none, true},
        {"9000 is the other's preset", aiAsm({{77, kOtherNum}, be16(6), be16(9000), {kLabel}}),
         [](AiCmd& t) {
             t.other()->padpreset1 = 1;
             t.self()->padpreset1 = 0;
         },
         true},
        {"a pad beyond: neither form", aiAsm({{78, kOtherNum}, be16(0), be16(7), {kLabel}}), none, false},
        {"a missing one: neither form", aiAsm({{77, kMissing}, be16(600), be16(1), {kLabel}}), none, false},
        {"player 50 from pad 1 < 6 dm", aiAsm({{82}, be16(6), be16(1), {kLabel}}), body, true},
        {"player 50 from pad 1 > 5 dm", aiAsm({{83}, be16(5), be16(1), {kLabel}}), body, false},
        {"player from my preset pad > 4 dm", aiAsm({{83}, be16(4), be16(9000), {kLabel}}),
         [body](AiCmd& t) {
             body(t);
             // Without it the preset would be pad 0 at the origin, where the player stands, and 0
             // units is not more than 40. Through pad 1 the distance is 50.
             t.self()->padpreset1 = 1;
         },
         true},
        {"player from a pad beyond", aiAsm({{82}, be16(600), be16(9), {kLabel}}), body, false},
        {"closed door in 0x03", {104, kDoorTag, 0x03, kLabel}, door(DOORSTATE_STATIONARY, 0.0f), true},
        {"open door in 0x03", {104, kDoorTag, 0x03, kLabel}, door(DOORSTATE_STATIONARY, 0.5f), true},
        {"closing door not in 0x03", {104, kDoorTag, 0x03, kLabel}, door(DOORSTATE_CLOSING, 0.5f), false},
        {"opening door not in 0x03", {104, kDoorTag, 0x03, kLabel}, door(DOORSTATE_OPENING, 0.5f), false},
        {"a door at 0 is closed", {104, kDoorTag, 0x01, kLabel}, door(DOORSTATE_STATIONARY, 0.0f), true},
        {"a door at 0 is not open", {104, kDoorTag, 0x02, kLabel}, door(DOORSTATE_STATIONARY, 0.0f), false},
        {"closed door not open", {104, kDoorTag, 0x02, kLabel}, door(DOORSTATE_STATIONARY, -0.1f), false},
        {"closing door in 0x04", {104, kDoorTag, 0x04, kLabel}, door(DOORSTATE_CLOSING, 0.5f), true},
        {"opening door in 0x08", {104, kDoorTag, 0x08, kLabel}, door(DOORSTATE_OPENING, 0.2f), true},
        {"waiting door in 0x08", {104, kDoorTag, 0x08, kLabel}, door(DOORSTATE_WAITING, 0.0f), true},
        {"not a door", {104, kTag, 0xFF, kLabel}, none, false},
        {"lock has both keys",
         {108, kDoorTag, 0x06, kLabel},
         [](AiCmd& t) { t.door_.keyflags = 0x0E; },
         true},
        {"lock lacks one key",
         {108, kDoorTag, 0x09, kLabel},
         [](AiCmd& t) { t.door_.keyflags = 0x0E; },
         false},
        {"lock on a non-door prop",
         {108, kDoorTag, 0x00, kLabel},
         [](AiCmd& t) { t.doorProp_.type = PROP_TYPE_OBJ; },
         false},
        {"objective 1 complete",
         {109, 1, kLabel},
         [](AiCmd&) {
             // Makes 1 the last valid index, so objective 1 is just inside the stage's range.
             objective_count = 1;
             objectiveStatuses[1] = OBJECTIVESTATUS_COMPLETE;
         },
         true},
        {"objective 1 failed",
         {109, 1, kLabel},
         [](AiCmd&) {
             objective_count = 1;
             objectiveStatuses[1] = OBJECTIVESTATUS_FAILED;
         },
         false},
        {"objective 2 is past the stage's",
         {109, 2, kLabel},
         [](AiCmd&) {
             objective_count = 1;
             // The status beyond the range is set to complete on purpose: the jump can then be
             // refused just by the range check.
             objectiveStatuses[2] = OBJECTIVESTATUS_COMPLETE;
         },
         false},
        {"objective 200 is past the table", {109, 200, kLabel}, [](AiCmd&) { objective_count = 9; }, false},
    };
    expectJumps(rows);
}

// Covers directions, alarms and gas, firing, nearby characters, attached weapons, the camera and
// ammunition. Angles are bytes in 256ths of a full turn and run one way round, so a small angle to
// the other side reads as nearly a full turn and not as a small negative one.
TEST_F(AiCmd, TheJumpOracleOfTheWorldAroundSelf) {
    using Row = JumpRow;
    auto none = [](AiCmd&) {};
    // The player's body at (x, 0, z), the player's view turned so that its yaw is `yawDeg`.
    auto player = [](f32 x, f32 z, f32 yawDeg) {
        // The numbers are captured by value, since the returned lambda runs later, from the table
        // loop.
        return [x, z, yawDeg](AiCmd& t) {
            t.playerBody_ = PropRecord{};
            t.playerBody_.pos = {{x, 0.0f, z}};
            g_CurrentPlayer->prop = &t.playerBody_;
            // The view's angle runs against the yaw, so it is stored as the rest of the circle: a
            // yaw of 90 becomes 270.
            g_CurrentPlayer->vv_theta = 360.0f - yawDeg;
        };
    };
    // The other character at `pos` on a tile of room 3.
    auto near = [](coord3d pos) {
        return [pos](AiCmd& t) {
            // Self needs a tile too, because the nearby test compares the rooms of the two
            // characters. Self itself stays at the origin, so pos is also the offset between them.
            t.props_[0].stan = &t.tiles_[1];
            t.props_[1].stan = &t.tiles_[1];
            t.props_[1].pos = pos;
        };
    };
    // Hangs two children on the object, the newer an ordinary object and the older a weapon.
    // Finding weapon 12 takes a step past the first child, and refusing 13 takes a look at the
    // child's type before its record is read as a weapon.
    auto weapon = [](AiCmd& t) {
        t.weaponRec_ = WeaponObjRecord{};
        t.weaponRec_.weaponnum = 12;
        t.weaponProp_ = PropRecord{};
        t.weaponProp_.type = PROP_TYPE_WEAPON;
        t.weaponProp_.weapon = &t.weaponRec_;
        t.otherRec_ = WeaponObjRecord{};
        t.otherRec_.weaponnum = 13; // what the bytes read as, were it a weapon
        t.otherChild_ = PropRecord{};
        t.otherChild_.type = PROP_TYPE_OBJ;
        t.otherChild_.obj = &t.otherRec_.base;
        t.otherChild_.prev = &t.weaponProp_; // the older child
        // The object points at its newest child, and older ones are reached through prev. Pointing
        // straight at the weapon would leave the walk along the chain untested.
        t.objProp_.child = &t.otherChild_;
    };
    // Firing locked forward takes three things at once: the attack action, a motion of 0 and bit
    // 0x40 in the type. The rows drop them one at a time, and each time the jump goes away.
    auto attack = [](s32 motion, u32 type) {
        return [motion, type](AiCmd& t) {
            t.self()->actiontype = ACT_ATTACK;
            t.self()->act_attack.type_of_motion = motion;
            t.self()->act_attack.attacktype = type;
        };
    };
    // A player at (1, 1) is an eighth of a turn round, 32 of 256 and under 64; at (-1, 1) it is
    // seven eighths, 224 and over 192. The nearby test is a box with its limits included, not a
    // radius: (-10, 10, 9) is about 17 units away and still counts within 1 dm, while 11 on a
    // single axis does not. An ammunition kind is a signed byte, so 0xFF is -1; a kind outside the
    // table never jumps, even against a limit of 127.
    const Row rows[] = {
        {"player an eighth turn to the left is within a quarter",
         {71, 64, kLabel},
         player(1.0f, 1.0f, 0.0f),
         true},
        {"player an eighth turn the other way reads near a full turn",
         {71, 64, kLabel},
         player(-1.0f, 1.0f, 0.0f),
         false},
        {"... and is more than three quarters", {72, 192, kLabel}, player(-1.0f, 1.0f, 0.0f), true},
        {"no player body", {72, 0, kLabel}, none, false},
        {"self an eighth turn from the player's view",
         {73, 64, kLabel},
         [player](AiCmd& t) {
             player(0.0f, 0.0f, 0.0f)(t);
             // Self is at 45 degrees as seen from the player at the origin, which with a yaw of 0
             // is 32 of 256.
             t.props_[0].pos = {{1.0f, 0.0f, 1.0f}};
         },
         true},
        {"the player's view turned a quarter past self",
         {73, 64, kLabel},
         [player](AiCmd& t) {
             // Turning the view by 90 leaves self at 45 - 90 = -45 degrees, which wraps to 315, or
             // 224 of 256. That is no longer under 64, and the next row finds it over 192.
             player(0.0f, 0.0f, 90.0f)(t);
             t.props_[0].pos = {{1.0f, 0.0f, 1.0f}};
         },
         false},
        {"... leaves self seven eighths round",
         {74, 192, kLabel},
         [player](AiCmd& t) {
             player(0.0f, 0.0f, 90.0f)(t);
             t.props_[0].pos = {{1.0f, 0.0f, 1.0f}};
         },
         true},
        {"alarm heard", {54, kLabel}, [](AiCmd&) { alarm_timer = 3; }, true},
        {"alarm on", {55, kLabel}, [](AiCmd&) { alarm_timer = 1; }, true},
        {"alarm off", {55, kLabel}, none, false},
        {"gas out", {56, kLabel}, [](AiCmd&) { toxic_gas_sound_timer = 0.5f; }, true},
        {"no gas", {56, kLabel}, none, false},
        {"firing locked forward", {231, kLabel}, attack(0, 0x41), true},
        {"firing on the move", {231, kLabel}, attack(1, 0x40), false},
        {"firing, not locked", {231, kLabel}, attack(0, 0x01), false},
        {"locked but not firing",
         {231, kLabel},
         [](AiCmd& t) { t.self()->act_attack.attacktype = 0x40; },
         false},
        {"someone within 1 dm on each axis", aiAsm({{81}, be16(1), {kLabel}}), near({{-10.0f, 10.0f, 9.0f}}),
         true},
        {"11 units off on one axis", aiAsm({{81}, be16(1), {kLabel}}), near({{0.0f, 0.0f, 11.0f}}), false},
        {"near but dead", aiAsm({{81}, be16(1), {kLabel}}),
         [near](AiCmd& t) {
             near({{1.0f, 0.0f, 0.0f}})(t);
             // Position and tile are those of a row that would jump, so the action alone is what
             // excludes the character.
             t.other()->actiontype = ACT_DEAD;
         },
         false},
        {"near but in a room without a portal to mine", aiAsm({{81}, be16(1), {kLabel}}),
         [near](AiCmd& t) {
             near({{1.0f, 0.0f, 0.0f}})(t);
             // Must come after the call above, which puts both characters on the tile of room 3.
             t.props_[1].stan = &t.tiles_[0];
         },
         false},
        {"other in pad 1's room", aiAsm({{84, kOtherNum}, be16(1), {kLabel}}), near({}), true},
        {"other not in pad 0's room", aiAsm({{84, kOtherNum}, be16(0), {kLabel}}), near({}), false},
        {"other in my preset pad's room", aiAsm({{84, kOtherNum}, be16(9000), {kLabel}}),
         [near](AiCmd& t) {
             near({})(t);
             t.self()->padpreset1 = 1;
             // The two presets lead to different rooms: self's pad 1 to room 3, where the other
             // stands, and the other's pad 0 to room 4. The jump therefore shows that 9000 was
             // read from the character running the list.
             t.other()->padpreset1 = 0;
         },
         true},
        {"missing one in pad 1's room", aiAsm({{84, kMissing}, be16(1), {kLabel}}), near({}), false},
        {"weapon 12 attached to the object", {88, 12, kTag, kLabel}, weapon, true},
        {"an object child is no weapon 13", {88, 13, kTag, kLabel}, weapon, false},
        {"nothing attached", {88, 12, kTag, kLabel}, none, false},
        {"camera intro 1", {206, kLabel}, [](AiCmd&) { g_CameraMode = 1; }, true},
        {"camera intro 2", {206, kLabel}, [](AiCmd&) { g_CameraMode = 2; }, true},
        {"camera swirl is no intro", {206, kLabel}, [](AiCmd&) { g_CameraMode = 3; }, false},
        {"camera swirl", {207, kLabel}, [](AiCmd&) { g_CameraMode = 3; }, true},
        {"camera intro is no swirl", {207, kLabel}, [](AiCmd&) { g_CameraMode = 1; }, false},
        {"5 rounds of kind 1 < 6",
         {226, 1, 6, kLabel},
         [](AiCmd&) { g_CurrentPlayer->ammoheldarr[1] = 5; },
         true},
        {"5 rounds of kind 1 < 5",
         {226, 1, 5, kLabel},
         [](AiCmd&) { g_CurrentPlayer->ammoheldarr[1] = 5; },
         false},
        {"a kind past the table", {226, 40, 127, kLabel}, none, false},
        {"a negative kind", {226, 0xFF, 127, kLabel}, none, false},
    };
    expectJumps(rows);
}

// Covers the tests that read global stage and player state. Most of these globals are outside what
// the fixture saves, so the test keeps copies of them itself.
TEST_F(AiCmd, TheJumpOracleOfTheStageAndThePlayer) {
    const DIFFICULTY difficulty = g_SelectedDifficulty;
    const f32 sec = g_CurrentMultiPlayerSec, min = g_CurrentMultiPlayerMin;
    const s32 stage = g_StageNum, tank = g_PlayerIsInTank, credits = credits_state,
              invincible = g_PlayerInvincible;
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        // Takes no fixture, since these rows change nothing but globals and the current player.
        std::function<void()> before;
        bool jumps;
    };
    // The minute tests multiply their argument by 60 and compare it with g_CurrentMultiPlayerMin,
    // which holds seconds despite its name: 300 is more than 4 x 60 = 240 but not less than 5 x 60
    // = 300. An item counts in either hand, and the credits are done at state 2 and not yet at 1.
    const Row rows[] = {
        {"difficulty 1 < 2",
         {112, 2, kLabel},
         [] { g_SelectedDifficulty = static_cast<DIFFICULTY>(1); },
         true},
        {"difficulty 2 < 2",
         {112, 2, kLabel},
         [] { g_SelectedDifficulty = static_cast<DIFFICULTY>(2); },
         false},
        {"difficulty 3 > 2",
         {113, 2, kLabel},
         [] { g_SelectedDifficulty = static_cast<DIFFICULTY>(3); },
         true},
        {"99.5 s < 100", aiAsm({{114}, be16(100), {kLabel}}), [] { g_CurrentMultiPlayerSec = 99.5f; }, true},
        {"100 s > 100", aiAsm({{115}, be16(100), {kLabel}}), [] { g_CurrentMultiPlayerSec = 100.0f; }, false},
        {"300 s > 4 min", aiAsm({{117}, be16(4), {kLabel}}), [] { g_CurrentMultiPlayerMin = 300.0f; }, true},
        {"300 s < 5 min", aiAsm({{116}, be16(5), {kLabel}}), [] { g_CurrentMultiPlayerMin = 300.0f; }, false},
        {"299 s < 5 min", aiAsm({{116}, be16(5), {kLabel}}), [] { g_CurrentMultiPlayerMin = 299.0f; }, true},
        {"stage 9 < 10", {118, 10, kLabel}, [] { g_StageNum = 9; }, true},
        {"stage 9 > 9", {119, 9, kLabel}, [] { g_StageNum = 9; }, false},
        {"in a tank", {209, kLabel}, [] { g_PlayerIsInTank = 1; }, true},
        {"on foot", {209, kLabel}, [] { g_PlayerIsInTank = 0; }, false},
        {"item 5 in the left hand", {89, 5, kLabel}, [] { g_CurrentPlayer->hands[1].weaponnum = 5; }, true},
        {"item 5 in the right hand", {89, 5, kLabel}, [] { g_CurrentPlayer->hands[0].weaponnum = 5; }, true},
        {"item 5 in neither", {89, 5, kLabel}, [] { g_CurrentPlayer->hands[0].weaponnum = 4; }, false},
        {"credits done", {240, kLabel}, [] { credits_state = 2; }, true},
        {"credits rolling", {240, kLabel}, [] { credits_state = 1; }, false},
        {"damage and pickups off", {243, kLabel}, [] { g_PlayerInvincible = 1; }, true},
        {"damage and pickups on", {243, kLabel}, [] { g_PlayerInvincible = 0; }, false},
    };
    for (const Row& r : rows) {
        // Does not touch the difficulty, times, stage number, tank, credits or invincibility.
        // Those keep the value of the row before, so each row has to set the one it reads.
        reset();
        r.before();
        EXPECT_EQ(jumps(r.cmd), r.jumps) << r.name;
    }
    // The loop above uses EXPECT and not ASSERT, so a failed row does not return early and these
    // restores are still reached.
    g_SelectedDifficulty = difficulty;
    g_CurrentMultiPlayerSec = sec;
    g_CurrentMultiPlayerMin = min;
    g_StageNum = stage;
    g_PlayerIsInTank = tank;
    credits_state = credits;
    g_PlayerInvincible = invincible;
}

// These tests clear the flag they find. A list can therefore react once to an event, but two tests
// of the same flag cannot both see it.
TEST_F(AiCmd, OneShotFlagsAreTakenByTheirTest) {
    struct Row {
        const char* name;
        std::vector<u8> cmd;
        std::function<void(AiCmd&)> set;
        // Compares the whole field, in which the preparation also set a neighbouring bit, so
        // taking more than the tested flag fails: 0x4010 has to become 0x10, and 0x41 has to
        // become 0x01.
        std::function<bool(AiCmd&)> cleared;
    };
    const Row rows[] = {
        {"damaged",
         {126, kOtherNum, kLabel},
         [](AiCmd& t) { t.other()->chrflags = CHRFLAG_WAS_DAMAGED | CHRFLAG_WAS_HIT; },
         [](AiCmd& t) { return t.other()->chrflags == CHRFLAG_WAS_HIT; }},
        {"shot",
         {248, kOtherNum, kLabel},
         [](AiCmd& t) { t.other()->chrflags = CHRFLAG_WAS_HIT | CHRFLAG_WAS_DAMAGED; },
         [](AiCmd& t) { return t.other()->chrflags == CHRFLAG_WAS_DAMAGED; }},
        {"activated",
         {92, kTag, kLabel},
         [](AiCmd& t) { t.obj_.runtime_bitflags = 0x4010; },
         [](AiCmd& t) { return t.obj_.runtime_bitflags == 0x10u; }},
        {"gadget",
         {93, kTag, kLabel},
         [](AiCmd& t) { t.obj_.header.state = 0x41; },
         [](AiCmd& t) { return t.obj_.header.state == 0x01; }},
    };
    // There is no reset between rows, as each preparation assigns its field outright instead of
    // adding bits to it.
    for (const Row& r : rows) {
        r.set(*this);
        EXPECT_TRUE(jumps(r.cmd)) << r.name;
        EXPECT_TRUE(r.cleared(*this)) << r.name;
        // Runs in the same world as the first call, because jumps() renews the list but not the
        // characters or objects. What differs is just the flag the first test took.
        EXPECT_FALSE(jumps(r.cmd)) << r.name << ": a second test without a new event";
    }
}

// Finds the first tick at which "more than 60" holds, 51 or 61 depending on the region. It is the
// same boundary as in the jump table, reached here by counting up from a timer that the start
// command set.
TEST_F(AiCmd, TheTimerFirstExceedsOneSecondOnTheTickAfterIt) {
    // Sets the timer to 0 and marks it running. The calls to jumps() below do not reset the world,
    // so the count goes on from here.
    run({174});
    s32 firstJump = -1;
    // Stops at the first jump, or after two seconds of ticks if none comes; firstJump then stays
    // -1 and the comparison fails instead of the loop running on.
    for (s32 tick = 1; tick <= 2 * kTicksPerSecond && firstJump < 0; tick++) {
        self()->timer60 += 1; // as the action dispatcher counts while the timer runs
        if (jumps(aiAsm({{180}, be24(60), {kLabel}}))) {
            firstJump = tick;
        }
    }
    EXPECT_EQ(firstJump, kTicksPerSecond + 1);
}

// With bodies kept, a dead character is never removed, so lists waiting for it to be gone need
// another sign: past the counter's limit the existence test reports it gone. That test also
// changes the world, giving the body a new number so that its old one no longer finds it.
TEST_F(AiCmd, KeptBodiesStopExistingPastTheirDeadCounter) {
    struct Row {
        bool keep;
        s32 counter;
        bool gone;
    };
    // At 50 ticks a second, a kept body still exists at 74 and is gone at 75. The third row has
    // the same counter as the second and differs in the setting alone.
    const Row rows[] = {
        {true, kKeptBodyLast, false},
        {true, kKeptBodyLast + 1, true},
        {false, kKeptBodyLast + 1, false}, // not kept: it fades and is removed instead
    };
    for (const Row& r : rows) {
        reset();
        // An ASSERT, because with the setting refused the rest of the row would be testing the
        // wrong mode.
        ASSERT_EQ(configSetValue("Game.BodiesStay", r.keep ? 1 : 0), 1);
        other()->actiontype = ACT_DEAD;
        // In a dead character this field is the counter that the existence test compares with the
        // limit.
        other()->act_dead.allowfade = r.counter;
        EXPECT_EQ(jumps({49, kOtherNum, kLabel}), r.gone) << r.keep << " " << r.counter;
        // Has to come after the existence test, which is what does the renumbering. The other
        // character is in slot 1, hence 30001; reset() gives it number 8 again for the next row.
        EXPECT_EQ(other()->chrnum, r.gone ? 30001 : kOtherNum) << "renumbered to 30000 + its slot";
        // The answer is the same for two different reasons: a body still under its number is in
        // the dead action, and a renumbered one is missing, which counts as dead as well.
        EXPECT_EQ(jumps({48, kOtherNum, kLabel}), true) << "dead either way";
        if (r.gone) {
            EXPECT_EQ(chrFindById(self(), kOtherNum), nullptr) << "its old number finds nothing";
        }
    }
    // The setting is global and reset() does not know it, so it is turned off again for the tests
    // that follow.
    configSetValue("Game.BodiesStay", 0);
}

// Runs one list on a vehicle and on an aircraft. Commands on the character's own state are stepped
// over without effect, the own pad preset goes to the aircraft's pad but not to the vehicle's, and
// a command that names another character by number works from both.
TEST_F(AiCmd, AVehicleHasNoSelfButAnAircraftTakesItsPad) {
    // The lengths are 2 + 1 + 3 + 3 and 1 for the yield, which makes the offset of 10 expected
    // below. Commands that find no self still have to advance by their full length, or the later
    // ones would be misread.
    tables_.stage({{1030, aiAsm({{129, 40}, {174}, {171}, be16(321), {151, kOtherNum, 0x10}, {AI_Yield}})}});
    for (u8 type : {PROPDEF_VEHICHLE, PROPDEF_AIRCRAFT}) {
        tst::AiVehicle v{};
        v.header.type = type;
        v.ailist = ailistFindById(1030);
        // The pad lies in the object record at the front of the vehicle, hence the cast. 17
        // differs from the list's 321, so an untouched pad can be told from a written one.
        reinterpret_cast<ObjectRecord*>(&v)->pad = 17;
        ai(&v, PROP_TYPE_OBJ);
        // The type is a byte and would be printed as a character, so it is converted for the
        // message.
        EXPECT_EQ(v.aioffset, 10) << int(type);
        EXPECT_EQ(reinterpret_cast<ObjectRecord*>(&v)->pad, type == PROPDEF_AIRCRAFT ? 321 : 17) << int(type);
        EXPECT_EQ(other()->flags2, 0x10) << "a literal number names a character from any list";
        // Cleared so that the second pass has to set the bit itself.
        other()->flags2 = 0;
    }
    // The morale and timer commands had no character to act on, and they must not have fallen back
    // to the one in slot 0.
    EXPECT_EQ(self()->morale, 0);
    EXPECT_EQ(self()->hidden, 0);
}

} // namespace
