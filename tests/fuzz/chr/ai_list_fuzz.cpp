// AI lists: the input is one list's bytes, installed as the stage's lists 1030 (a guard's),
// 5000 (a background runner's) and 1031 (a vehicle's and an aircraft's), each in a block of exactly its size
// so that a read past the list's end is caught. A few ticks of the dispatcher and of the vehicle's run
// follow: every run must end and stay inside its list. The guard has a prop and the stage two pads,
// so that the action rows (moves, gives, spawns, clones, teleports) act as well.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ai_asm.h"
#include "game/chr/ailist.h"
#include "game/chr/aisound.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "players.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0; // a never-yielding run walks the list once per command: keep it short
    }
    const std::vector<u8> bytes(data, data + size);
    tst::usePlayers(1); // the player rows act on the current player
    tst::AiTables tables;
    tables.stage({{1030, bytes}, {5000, bytes}, {1031, bytes}});
    tables.global({{1, bytes}, {6, bytes}, {8, bytes}});
    static Model model{};
    ChrRecord guard{};
    guard.chrnum = 7;
    guard.model = &model;
    guard.actiontype = ACT_STAND;
    guard.aireturnlist = -1;
    guard.chrseeshot = guard.chrseedie = -1;
    guard.ailist = ailistFindById(1030);
    static PropRecord guardProp{};
    guardProp = PropRecord{};
    guardProp.type = PROP_TYPE_CHR;
    guardProp.chr = &guard;
    guardProp.rooms[0] = kPropRoomsEnd;
    guard.prop = &guardProp;
    static char padName[] = "tile";
    static PadRecord pads[3];
    pads[0] = PadRecord{};
    pads[0].plink = padName;
    pads[0].look = {{0.0f, 0.0f, 1.0f}};
    pads[1] = pads[0];
    pads[1].pos = {{100.0f, 0.0f, 100.0f}};
    pads[2] = PadRecord{};
    const stagesetup savedSetup = g_CurrentSetup;
    g_CurrentSetup.pads = pads;
    g_CurrentSetup.boundpads = nullptr;
    ChrRecord runner{};
    runner.chrnum = kChrBackgroundNumber;
    runner.actiontype = ACT_NULL;
    runner.aireturnlist = -1;
    runner.ailist = ailistFindById(5000);
    g_ChrSlots = &guard;
    g_NumChrSlots = 1;
    g_ActiveChrs = &runner;
    g_ActiveChrsCount = 1;
    tst::AiVehicle vehicle{};
    vehicle.header.type = PROPDEF_VEHICHLE;
    vehicle.ailist = ailistFindById(1031);
    vehicle.aireturnlist = -1;
    tst::AiVehicle aircraft = vehicle;
    aircraft.header.type = PROPDEF_AIRCRAFT;
    // Object tag 1 names a present object, for the object commands.
    static PropRecord objProp{};
    ObjectRecord obj{};
    obj.prop = &objProp;
    TagObjectRecord tag{};
    tag.ID = 1;
    tag.TaggedObject = &obj;
    TagObjectRecord* savedTags = ptr_last_tag_entry_type16;
    ptr_last_tag_entry_type16 = &tag;
    g_ClockTimer = 1;
    for (s32 tick = 0; tick < 4; tick++) {
        chrlvActionTick(&guard);
        chrlvAllChrTick();
        ai(&vehicle, PROP_TYPE_OBJ);
        ai(&aircraft, PROP_TYPE_OBJ);
    }
    ptr_last_tag_entry_type16 = savedTags;
    g_CurrentSetup = savedSetup;
    std::memset(sfx_related, 0, sizeof sfx_related); // a channel may follow the object above
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_ActiveChrs = nullptr;
    g_ActiveChrsCount = 0;
    return 0;
}
