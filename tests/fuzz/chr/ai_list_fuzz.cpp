// AI lists: the input is one list's bytes, installed as the stage's lists 1030 (a guard's),
// 5000 (a background runner's) and 1031 (a vehicle's and an aircraft's), each in a block of exactly its size
// so that a read past the list's end is caught. A few ticks of the dispatcher and of the vehicle's run
// follow: every run must end and stay inside its list. The stage is the synthetic stage 9's floor
// with five pads (one without a tile) and two waypoints, eleven character slots and the
// synthetic body; a character spawned on pad 0 then takes the same bytes four at a time as calls
// of the AI services (a service, a character id or method, a pad or number), so pads, ids,
// methods and numbers beyond their tables reach them too.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ai_asm.h"
#include "assets_synth/synth_chr.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/chr/aiservices.h"
#include "game/chr/chr_body.h"
#include "game/chr/ailist.h"
#include "game/chr/aisound.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/objective.h"
#include "game/stage/setup.h"
#include "game/stage/setup_records.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "model_scene.h"
#include "players.h"
#include "stage9_models.h"
#include "stage9_stan.h"
#include "stan_builder.h"

namespace {

constexpr float kLevelScale = 0.5393143f;

struct World {
    tst::GfxArena arena{0x70800000};
    ModelFileHeader body{}, head{};
    ChrModelFileRecord table[3]{};
    char name[8] = "CfuzzZ";
    s32 bodies[2] = {0, -1};
    s32 heads[2] = {1, -1};
    std::unique_ptr<tst::StanFile> stan;
    PadRecord pads[6]{};
    s32 links[2][2] = {{1, -1}, {0, -1}};
    s32 members[3] = {0, 1, -1};
    s32 groupLinks[1] = {-1};
    waypoint wps[3]{};
    waygroup groups[2]{};

    World() {
        tst::setUpMemoryBanks();
        body.numSwitches = synth::kSynthBodySwitches;
        body.numMatrices = synth::kSynthBodyMatrices;
        head.numSwitches = synth::kSynthHeadSwitches;
        head.numMatrices = synth::kSynthHeadMatrices;
        tst::placeModel(synth::synthBodyModelFile(), &body, arena);
        tst::placeModel(synth::synthHeadModelFile(), &head, arena);
        table[0] = {&body, name, 1.0f, 1.0f, 1, 0, {0, 0}};
        table[1] = {&head, name, 1.0f, 1.0f, 1, 1, {0, 0}};
        stan = std::make_unique<tst::StanFile>(synth::synthStage9StanFile(), kLevelScale);
        pads[0] = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name, stanMatchTileName("p1c")};
        pads[1] = {{{-100, 0, 180}}, {{0, 1, 0}}, {{1, 0, 0}}, 0, name, stanMatchTileName("p1g")};
        pads[2] = {{{18, 0, 241}}, {{0, 1, 0}}, {{1, 0, 0}}, 0, name, stanMatchTileName("p2d")};
        pads[3] = {{{-195, 0, -150}}, {{0, 1, 0}}, {{0, 0, 0}}, 0, name, stanMatchTileName("p1a")};
        pads[4] = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name, nullptr};
        for (s32 i = 0; i < 4; i++) {
            if (pads[i].stan == nullptr) {
                __builtin_trap(); // the stage's tiles are not what the harness expects
            }
        }
        wps[0] = {0, 0, links[0], 0, -1};
        wps[1] = {2, 0, links[1], 0, -1};
        wps[2] = {-1, 0, nullptr, 0, -1};
        groups[0] = {groupLinks, members, 0, 0};
    }
};

// One call of a service: op picks it, `a` is a character id, method or number, `n` a pad or
// number.
void callService(ChrRecord* self, u8 op, u8 a, u16 n) {
    coord3d pos = self->prop->pos;
    StandTile* tile = self->prop->stan;
    switch (op % 24) {
    case 0:
        chrGetDistanceToPad(self, n);
        break;
    case 1:
        chrGetDistanceFromTolvToPad(self, n);
        break;
    case 2:
        chrGetDistanceToChr(self, a);
        break;
    case 3:
        chrIfInPadRoom(self, a, n);
        break;
    case 4:
        check_if_room_for_preset_loaded(self, n);
        break;
    case 5:
        check_if_actor_is_at_preset(self, n);
        break;
    case 6:
        check_2328_preset_set_with_method(self, a);
        break;
    case 7:
        check_2328_preset_set_with_method_around_tolv(self, a);
        break;
    case 8:
        chrSetChrPresetToChrNearSelf(self, static_cast<f32>(n));
        break;
    case 9:
        chrSetPadPreset(self, n);
        break;
    case 10:
        chrSetPadPresetByChrnum(self, a, n);
        break;
    case 11:
        chrSpawnAtPad(self, a % 4, static_cast<s8>(n >> 8), n & 0xFF, nullptr, a);
        break;
    case 12:
        chrSpawnAtChr(self, a % 4, -1, n & 0xFF, nullptr, a);
        break;
    case 13:
        chrTryStartAlarm(self, n);
        break;
    case 14:
        chrDropItem(self, n, a);
        break;
    case 15:
        actor_draws_throws_grenade_at_player_if_possible(self);
        break;
    case 16:
        chrIsTargetNearlyInSight(self);
        break;
    case 17:
        chrAdjustPosForSpawn(&pos, &tile, static_cast<f32>(n) / 1000.0f, a & 1);
        break;
    case 18:
        chrSetFlags2ById(self, a, static_cast<u8>(n));
        chrHasFlags2ById(self, a, static_cast<u8>(n));
        break;
    case 19:
        chrSetChrPreset2(self, a, n & 0xFF);
        break;
    case 20:
        chrGoToChr(self, a, n);
        break;
    case 21:
        chrIsPosOffScreen(&pos, tile);
        break;
    case 22:
        chrTrySurrender(self);
        chraiStopAnimation(self);
        break;
    default:
        chrGetAngleToTolv(self);
        chrGetAngleFromTolv(self);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0; // a never-yielding run walks the list once per command: keep it short
    }
    const std::vector<u8> bytes(data, data + size);
    tst::usePlayers(1); // the player rows act on the current player
    tst::AiTables tables;
    tables.stage({{1030, bytes}, {5000, bytes}, {1031, bytes}});
    tables.global({{1, bytes}, {6, bytes}, {8, bytes}});
    static World* w = new World();
    c_item_entries = w->table;
    list_of_bodies = w->bodies;
    random_male_heads = w->heads;
    current_random_body = 0;
    current_random_male_head = 0;
    g_CurrentSetup = {};
    g_CurrentSetup.pads = w->pads;
    g_CurrentSetup.pathwaypoints = w->wps;
    g_CurrentSetup.waypointgroups = w->groups;
    mempResetBank(MEMPOOL_STAGE);
    init_load_objpos_table();
    modelmgrResetSlotCounts();
    modelmgrSetLevelResetting(1);
    modelmgrAllocateModelSlots(0);
    modelmgrAllocateAnimModelSlots(4);
    init_guards();
    alloc_init_GUARDdata_entries(1);
    static Model model{};
    ChrRecord& guard = g_ChrSlots[0];
    guard = ChrRecord{};
    guard.chrnum = 7;
    guard.model = &model;
    guard.actiontype = ACT_STAND;
    guard.aireturnlist = -1;
    guard.chrseeshot = guard.chrseedie = -1;
    guard.ailist = ailistFindById(1030);
    static PropRecord player{};
    player.type = PROP_TYPE_VIEWER;
    player.pos = w->pads[1].pos;
    player.stan = w->pads[1].stan;
    g_CurrentPlayer->prop = &player;
    // Ten free slots and a free pad: this spawn cannot fail.
    PropRecord* spawned = chrSpawnAtPad(&guard, 0, -1, 0, nullptr, kSpawnOnScreen);
    if (spawned == nullptr) {
        __builtin_trap();
    }
    ChrRecord* self = spawned->chr;
    // It runs the guard's list as well, so that the rows acting on a character with a prop (gives,
    // drops, hats, teleports, clones) take the input too.
    self->ailist = ailistFindById(1030);
    self->aireturnlist = -1;
    ChrRecord runner{};
    runner.chrnum = kChrBackgroundNumber;
    runner.actiontype = ACT_NULL;
    runner.aireturnlist = -1;
    runner.ailist = ailistFindById(5000);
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
        if (self->model != nullptr) {
            chrlvActionTick(self);
        }
        chrlvAllChrTick();
        ai(&vehicle, PROP_TYPE_OBJ);
        ai(&aircraft, PROP_TYPE_OBJ);
    }
    // The lists may have removed it meanwhile.
    for (size_t i = 0; i + 4 <= size && i < 256 && self->model != nullptr && self->prop != nullptr; i += 4) {
        callService(self, data[i], data[i + 1], static_cast<u16>(data[i + 2] << 8 | data[i + 3]));
    }
    ptr_last_tag_entry_type16 = savedTags;
    std::memset(sfx_related, 0, sizeof sfx_related); // a channel may follow the object above
    g_CurrentPlayer->prop = nullptr;
    g_CurrentSetup = {};
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_ActiveChrs = nullptr;
    g_ActiveChrsCount = 0;
    return 0;
}
