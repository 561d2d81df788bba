// Cameras, autoguns and vehicles as outside data: the input fills their stored records (every
// number of any bit pattern; the pointers are the harness's own), the stage's waypoint and pad
// tables of exact size and a patrol path over them, then ticks all three kinds for frames of 0
// to 4 ticks with the player standing somewhere on the floor. No read may leave the records or
// the tables, and nothing may fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "game/player/beam.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/security.h"
#include "game/prop/vehicles.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "players.h"
#include "stan_builder.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    // Mostly modest numbers, sometimes any bit pattern.
    f32 number() {
        const uint8_t kind = byte();
        return kind < 220 ? static_cast<f32>(static_cast<s32>(u32() % 4001) - 2000) / 4.0f : anyFloat();
    }
    // Fills the record's bytes from `from` on with input, the object header's pointers aside.
    template <typename T> void fill(T* rec, size_t from) {
        auto* p = reinterpret_cast<uint8_t*>(rec);
        for (size_t i = from; i < sizeof(T); i++) {
            p[i] = byte();
        }
    }
};

tst::StanFileBuilder floorOf() {
    tst::StanFileBuilder b;
    const int a = b.rect("p1a", 1, -1000, -1000, 1000, 1000);
    const int c = b.rect("p2a", 2, 1000, -1000, 3000, 1000);
    b.link(a, 2, c, 0);
    return b;
}

void place(ObjectRecord& o, PropRecord& prop, u8 type, StandTile* tile, Reader& r) {
    o.header.type = type;
    o.flags = r.u32();
    o.flags2 = r.u32();
    o.prop = &prop;
    o.model = nullptr;
    o.mtx = {};
    for (s32 i = 0; i < 4; i++) {
        o.mtx.m[i][i] = 1.0f;
    }
    prop = PropRecord{};
    prop.type = PROP_TYPE_OBJ;
    prop.obj = &o;
    prop.stan = tile;
    prop.pos = o.runtime_pos = {{r.number(), 0.0f, r.number()}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tst::StanFile* stan = new tst::StanFile(floorOf());
    static const bool players = [] {
        tst::usePlayers(1);
        return true;
    }();
    (void)players;
    Reader r{data, size};
    StandTile* tile = stan->tile(r.byte() % 2);

    // The stage's tables, each exactly as long as its entries and terminator.
    const size_t numPads = r.byte() % 6;
    auto pads = std::make_unique<PadRecord[]>(numPads + 1);
    static char name[] = "p1a";
    for (size_t i = 0; i < numPads; i++) {
        pads[i].pos = {{r.number(), r.number(), r.number()}};
        pads[i].plink = name;
    }
    const size_t numWaypoints = r.byte() % 6;
    auto waypoints = std::make_unique<waypoint[]>(numWaypoints + 1);
    for (size_t i = 0; i < numWaypoints; i++) {
        waypoints[i].padID = static_cast<s32>(r.byte()) - 8;
        if (waypoints[i].padID < 0) {
            waypoints[i].padID = static_cast<s32>(r.byte()); // keeps the table's length
        }
    }
    waypoints[numWaypoints].padID = -1;
    const size_t numSteps = r.byte() % 6;
    auto steps = std::make_unique<s32[]>(numSteps + 1);
    PathRecord path{};
    path.waypoints = steps.get();
    for (size_t i = 0; i < numSteps; i++) {
        steps[i] = static_cast<s32>(r.byte() % 12) - 2;
    }
    steps[numSteps] = -1;
    while (steps[path.len] >= 0) {
        path.len++;
    }
    const stagesetup saved = g_CurrentSetup;
    g_CurrentSetup = stagesetup{};
    g_CurrentSetup.pads = pads.get();
    g_CurrentSetup.pathwaypoints = waypoints.get();

    PropRecord playerProp{};
    playerProp.type = PROP_TYPE_VIEWER;
    playerProp.stan = tile;
    playerProp.pos = {{r.number(), 0.0f, r.number()}};
    g_CurrentPlayer->prop = &playerProp;

    auto cam = std::make_unique<CCTVRecord>();
    auto gun = std::make_unique<AutogunRecord>();
    auto car = std::make_unique<VehichleRecord>();
    auto beam = std::make_unique<BeamRecord>();
    PropRecord camProp{}, gunProp{}, carProp{};
    r.fill(cam.get(), sizeof(ObjectRecord));
    r.fill(gun.get(), sizeof(ObjectRecord));
    r.fill(car.get(), sizeof(ObjectRecord));
    place(cam->base, camProp, PROPDEF_CCTV, tile, r);
    place(gun->base, gunProp, PROPDEF_AUTOGUN, tile, r);
    place(car->base, carProp, PROPDEF_VEHICHLE, tile, r);
    gun->unkC4 = gun->unkC8 = nullptr;
    gun->beam = reinterpret_cast<u8*>(beam.get());
    car->ailist = nullptr;
    car->Sound = nullptr;
    car->path = r.byte() < 200 ? &path : nullptr;

    g_GlobalTimer = static_cast<s32>(r.u32() % 100000);
    for (int frame = 0; frame < 40 && r.n > 0; frame++) {
        g_ClockTimer = r.byte() % 5;
        g_GlobalTimerDelta = static_cast<f32>(g_ClockTimer);
        g_JP_GlobalTimerDelta = g_GlobalTimerDelta;
        g_GlobalTimer += g_ClockTimer;
        playerProp.pos.x += static_cast<f32>(static_cast<s8>(r.byte()));
        cctvTick(cam.get());
        autogunTick(gun.get());
        autogunFire(gun.get());
        vehicleTick(car.get());
    }
    g_CurrentPlayer->prop = nullptr;
    g_CurrentSetup = saved;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    return 0;
}
