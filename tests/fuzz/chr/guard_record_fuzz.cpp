// Guard records: the input is up to sixteen 32-byte guard records, spawned in order on the
// synthetic stage 9 (its stand tiles, four pads on them and one without a floor) with the
// synthetic body 0 and head 42 and a body table of three rows. Each record spawns a guard
// that stands where its record says or is skipped, and a few dispatcher ticks follow, each with
// the senses of every guard towards a player standing at the origin.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "assets_synth/synth_chr.h"
#include "core/memp.h"
#include "fixtures.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chr_spawn.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrslots.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stage_init.h"
#include "game/stage/stan.h"
#include "model_scene.h"
#include "players.h"
#include "stage9_models.h"
#include "stage9_stan.h"
#include "stan_builder.h"

namespace {

constexpr s32 kMaxRecords = 16;
constexpr float kLevelScale = 0.5393143f;

struct World {
    tst::GfxArena arena{0x70800000};
    ModelFileHeader body{}, head{};
    ChrModelFileRecord table[4]{};
    char name[8] = "CfuzzZ";
    s32 bodies[3] = {0, 1, -1};
    s32 heads[2] = {2, -1};
    std::unique_ptr<tst::StanFile> stan;
    PadRecord pads[6]{};

    World() {
        tst::setUpMemoryBanks();
        body.numSwitches = synth::kSynthBodySwitches;
        body.numMatrices = synth::kSynthBodyMatrices;
        head.numSwitches = synth::kSynthHeadSwitches;
        head.numMatrices = synth::kSynthHeadMatrices;
        tst::placeModel(synth::synthBodyModelFile(), &body, arena);
        tst::placeModel(synth::synthHeadModelFile(), &head, arena);
        // Row 0 wears a separate head, row 1 its own; row 2 is the head.
        table[0] = {&body, name, 1.0f, 1.0f, 1, 0, {0, 0}};
        table[1] = {&body, name, 1.0f, 1.0f, 1, 1, {0, 0}};
        table[2] = {&head, name, 1.0f, 1.0f, 1, 1, {0, 0}};
        stan = std::make_unique<tst::StanFile>(synth::synthStage9StanFile(), kLevelScale);
        // The origin (p1c), pad 2's place (p1g), room 2 (p2d), against room 1's side wall (p1a)
        // and a pad without a floor.
        pads[0] = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name, stanMatchTileName("p1c")};
        pads[1] = {{{-100, 0, 180}},        {{0, 1, 0}}, {{0.48564293f, 0, -0.87415728f}}, 0, name,
                   stanMatchTileName("p1g")};
        pads[2] = {{{18, 0, 241}}, {{0, 1, 0}}, {{1, 0, 0}}, 0, name, stanMatchTileName("p2d")};
        pads[3] = {{{-195, 0, -150}}, {{0, 1, 0}}, {{0, 0, 0}}, 0, name, stanMatchTileName("p1a")};
        pads[4] = {{{0, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}, 0, name, nullptr};
        for (s32 i = 0; i < 4; i++) {
            if (pads[i].stan == nullptr) {
                __builtin_trap(); // the stage's tiles are not what the harness expects
            }
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = new World();
    const s32 count = static_cast<s32>(size / sizeof(GuardRecord));
    if (count > kMaxRecords) {
        return 0;
    }
    c_item_entries = w->table;
    list_of_bodies = w->bodies;
    random_male_heads = w->heads;
    current_random_body = 0;
    current_random_male_head = 0;
    g_CurrentSetup.pads = w->pads;
    // A fresh stage: pools, model slots and the character table.
    mempResetBank(MEMPOOL_STAGE);
    init_load_objpos_table();
    modelmgrResetSlotCounts();
    modelmgrSetLevelResetting(1);
    modelmgrAllocateModelSlots(0);
    modelmgrAllocateAnimModelSlots(count);
    init_guards();
    alloc_init_GUARDdata_entries(count);

    GuardRecord records[kMaxRecords];
    std::memcpy(records, data, static_cast<size_t>(count) * sizeof(GuardRecord));
    s32 spawned = 0;
    for (s32 i = 0; i < count; i++) {
        records[i].Data = nullptr;
        expand_09_characters(9, &records[i], i);
        ChrRecord* chr = records[i].Data;
        if (chr == nullptr) {
            continue;
        }
        spawned++;
        // The guard holds a slot of the table, the record's number and a model on a floor.
        if (chr < g_ChrSlots || chr >= g_ChrSlots + g_NumChrSlots || chr->model == nullptr ||
            chr->chrnum != static_cast<s16>(records[i].chrnum) || chr->prop == nullptr ||
            chr->prop->stan == nullptr || chr->prop->chr != chr) {
            __builtin_trap();
        }
    }
    if (chrGetNumFree() != g_NumChrSlots - spawned) {
        __builtin_trap();
    }
    static bool players = (tst::usePlayers(1), true);
    (void)players;
    static PropRecord player{};
    player.type = PROP_TYPE_VIEWER;
    player.pos = w->pads[0].pos;
    player.stan = w->pads[0].stan;
    g_CurrentPlayer->prop = &player;
    g_ClockTimer = 1;
    for (s32 tick = 0; tick < 3; tick++) {
        g_GlobalTimer++;
        for (s32 i = 0; i < g_NumChrSlots; i++) {
            ChrRecord* chr = &g_ChrSlots[i];
            if (chr->model != nullptr) {
                chrlvActionTick(chr);
            }
            if (chr->model != nullptr && chr->prop != nullptr) {
                chrCheckTargetInSight(chr);
                chrlvMaybeSameRoom(chr, &player.pos, player.stan);
                chrlvCall7F0B0E24Normalized(chr->prop, &player.pos);
                chrlvPathingCollisionRelated7F0264B0(chr->prop, static_cast<f32>(tick), 300.0f);
            }
        }
        chrCheckGuardsHeardSound(3.0f);
    }
    g_CurrentPlayer->prop = nullptr;
    g_CurrentSetup = {};
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    return 0;
}
