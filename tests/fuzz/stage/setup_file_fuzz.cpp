// Setup files: the input is a setup file. It is checked and, when sound, relocated over a small
// floor of two tiles (pads find their tiles), its pools counted both ways, its records walked
// through the record-list services, its objectives' statuses asked, its intro section walked,
// its waypoint graph checked, a few routes, nearest waypoints and steps away asked of it, and a
// guard sent to its pads and along its patrol paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/chr/chrlv_course.h"
#include "game/chr/chrrecord.h"
#include "game/prop/chrprop.h"

#include "game/player/player.h"
#include "game/player/tolvintro.h"
#include "game/player/tolvinv.h"
#include "game/prop/objects.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/objective.h"
#include "game/stage/path.h"
#include "game/stage/setup.h"
#include "game/stage/setup_place.h"
#include "game/stage/setup_records.h"
#include "game/stage/stage_init.h"
#include "core/memp.h"
#include "facing_model.h"
#include "fixtures.h"
#include "players.h"
#include "setup_builder.h"
#include "stan_builder.h"

namespace {

constexpr size_t kMaxFile = 0x20000;

tst::StanFileBuilder floor2() {
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, -100, -100, 100, 100);
    const int c = b.rect("p2a", 2, 100, -100, 300, 100);
    b.link(a, 2, c, 0);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxFile) {
        return 0;
    }
    static tst::StanFile* stan = new tst::StanFile(floor2());
    (void)stan;
    static const bool banks = [] {
        tst::setUpMemoryBanks();
        tst::usePlayers(1);
        return true;
    }();
    (void)banks;
    // The prop pool's room blocks come from the stage bank: start it afresh each run.
    mempResetBank(MEMPOOL_STAGE);
    init_load_objpos_table();
    room_data_float2 = 1.0f;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tst::LoadedSetup file(bytes);
    if (!file.ok()) {
        return 0;
    }
    setupCountPools(true, true);
    setupCountPools(false, true);
    s32 records = 0;
    while (setupGetPtrToCommandByIndex(records)) {
        ObjectRecord* obj = setupCommandGetObject(0, records);
        if (obj && tagGetCommandIndex(obj) != records) {
            __builtin_trap();
        }
        records++;
    }
    load_proptype(PROPDEF_GUARD);
    reinit_between_menus();
    something_with_stage_objectives();
    tolvinvReinitInv();
    setupPlaceRecords(true, true);
    setupLinkRecords();
    // The lists placement fills hold this file's records, each once.
    s32 listed = 0;
    for (TagObjectRecord* t = ptr_last_tag_entry_type16; t; t = t->NextTag) {
        if (++listed > records || tagGetCommandIndex(reinterpret_cast<ObjectRecord*>(t)) < 0 ||
            (t->TaggedObject && tagGetCommandIndex(t->TaggedObject) < 0)) {
            __builtin_trap();
        }
    }
    listed = 0;
    for (textoverride* o = g_CurrentPlayer->textoverrides; o; o = o->next) {
        if (++listed > records || tagGetCommandIndex(reinterpret_cast<ObjectRecord*>(o)) < 0 ||
            (o->obj && tagGetCommandIndex(o->obj) < 0)) {
            __builtin_trap();
        }
    }
    for (s32 pad = -1; pad < 4; pad++) {
        setupGetPad(pad);
        setupGetPad(kBoundPadBase + pad);
    }

    // The objectives walk the records after each objective record, whatever follows it.
    for (s32 i = -2; i < 12; i++) {
        get_status_of_objective(i);
        get_text_for_objective(i);
    }
    objectiveIsAllComplete();
    display_objective_status_text_on_status_change();
    objectivestatusCheckRoomEntered(1);
    objectivestatusCheckDeposit(0, 2);
    for (s32 page = 0; page < 6; page++) {
        get_ptr_text_for_watch_breifing_page(page);
    }

    // The intro section: every record the walker gives lies whole inside the file, and the
    // walk ends (each step moves forward).
    const s32* introEnd = introSectionEnd();
    const s32* prev = nullptr;
    for (s32* r = introFirstRecord(introSection(), introEnd); r; r = introNextRecord(r, introEnd)) {
        if (r <= prev || r + introRecordWords(*r) > introEnd) {
            __builtin_trap();
        }
        prev = r;
    }

    init_path_table_links();
    s32 waypoints = 0;
    for (waypoint* w = g_CurrentSetup.pathwaypoints; w->padID >= 0; w++) {
        waypoints++;
    }
    if (waypoints > 0) {
        waypoint* arr[16];
        waypoint* wps = g_CurrentSetup.pathwaypoints;
        for (s32 i = 0; i < 4; i++) {
            waypoint* a = &wps[(i * 7) % waypoints];
            waypoint* b = &wps[(i * 13 + 1) % waypoints];
            waypointFindRoute(a, b, arr, 16);
            waypointFindRouteInGroup(a, b, arr, 3);
            waypointFindNextStepToward(a, b);
        }
        coord3d pos = {{0, 0, 0}};
        if (waypoint* n = waypointFindNearestToPos(&pos)) {
            waypointRefineNearestToPos(&pos, 0, n);
        }
        waypointDebugTestRandomRoute();
    }
    // Courses and patrols over the tables: every walk stays inside them.
    static tst::FacingModel* facing = new tst::FacingModel();
    ChrRecord chr{};
    PropRecord prop{};
    prop.type = PROP_TYPE_CHR;
    prop.chr = &chr;
    prop.flags = PROPFLAG_ONSCREEN;
    prop.stan = stan->tile(0);
    chr.prop = &prop;
    chr.model = &facing->model;
    chr.chrwidth = 20.0f;
    chr.padpreset1 = 1;
    facing->model.chr = &chr;
    for (s32 pad : {0, 1, 2, 3, 9000, kBoundPadBase, kBoundPadBase + 1}) {
        chr.actiontype = ACT_STAND;
        if (chrGoToPad(&chr, pad, 1)) {
            for (s32 i = 0; i < 8; i++) {
                chrlvActGoposIncCurIndex(&chr);
                coord3d at;
                StandTile* tile = nullptr;
                chrlvActGoposRelated(&chr, &at, &tile);
            }
        }
    }
    for (PathRecord* path = g_CurrentSetup.patrolpaths; path && path->waypoints; path++) {
        chr.actiontype = ACT_STAND;
        if (set_actor_on_path(&chr, path)) {
            for (s32 i = 0; i < 2 * path->len + 2; i++) {
                chrlvAdvancePatrolStep(&chr);
                chrlvGetPatrolStepPad(&chr, -1);
                if (chrlvGetNextPatrolStepPad(&chr) == nullptr) {
                    __builtin_trap();
                }
            }
        }
    }
    g_CurrentSetup = {};
    return 0;
}
