// Forty guards attacking the player in one frame on a kit-built 5,000-tile floor: a third in a
// standing attack, a third rolling and firing, a third walking and firing, each inside its
// shooting window, so every tick turns, aims and fires and every shot runs its line tests and
// the chance to hurt the player. "tick_share" is the part of a 60 Hz tick one frame of the
// forty takes; the goal is below 0.03.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <deque>

#include "facing_model.h"
#include "game/chr/chr_attack.h"
#include "game/chr/chr_gunfire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/stage/lv.h"
#include "game/stage/stan.h"
#include "game/stage/stanwalk.h"
#include "players.h"
#include "stan_builder.h"

namespace {

// Places forty guards in a ring around one player and measures a frame of their attack ticks and
// firing. Setup links each guard to a prop, a model and a held rifle, then points the game's
// global slots, player and timers at this scene. Every iteration first rearms the guards off the
// clock, then ticks each by its action type and triggers its weapon on the clock. The globals
// changed for the scene's player, slots, timer steps and rifle row are put back after the loop.
constexpr int kCols = 100, kRows = 50, kTile = 40, kRoomTiles = 10;
constexpr s32 kGuards = 40;
using Clock = std::chrono::steady_clock;

// model.anim points at the anim inside the same object, so a Facing must stay where it was built:
// a copy would still point at the old one's anim.
struct Facing : tst::FacingModel {
    ModelAnimation anim{};
    explicit Facing(f32 yaw) {
        anim.unk04 = 200;
        model.anim = &anim;
        model.endframe = -1;
        face(yaw);
    }
};

// A standing rifle attack's record: automatic fire from frame 30 to 81.
weapon_firing_animation_table s_standing = {nullptr,   37,         0,         0,          0,    -1,
                                            30,        81,         -1,        -1,         25,   81,
                                            0.872665f, -0.698132f, 0.698132f, -0.698132f, 1.6f, 1.75f};

// Puts a guard back at a firing moment before each tick, whatever the last tick left behind. The
// action goes by i % 3, which splits forty guards into 14 standing, 13 rolling and 13 walking.
void arm(ChrRecord& g, s32 i, s32 now) {
    g.hidden = 0;
    g.seen_tolv_time = now;
    g.lastmoveok60 = now;
    g.invalidmove = 0;
    // Frame 50 lies inside both the standing window, 30 to 81, and the rolling one, 28 to 68.
    g.model->animframe1 = 50.0f;
    g.model->anim2 = nullptr;
    switch (i % 3) {
    case 0: {
        g.actiontype = ACT_ATTACK;
        ActAttack& a = g.act_attack;
        // Cleared whole first, so that fields not set below carry nothing over from the previous
        // tick.
        a = ActAttack{};
        a.animfloats = &s_standing;
        a.unk30 = 1;
        a.unk34 = 5;
        a.unk37 = 1;
        a.unk38[0] = 1;
        a.attacktype = ATTACKTYPE_TOLV;
        a.unk44 = a.attack_time = now;
        break;
    }
    case 1: {
        g.actiontype = ACT_ATTACKROLL;
        ActAttackRoll& r = g.act_attackroll;
        r = ActAttackRoll{};
        r.animfloats = &g_RollFireAnims[12]; // shooting 28..68
        r.unk30 = 1;
        r.unk34 = 5;
        r.unk35 = 1;
        r.unk37 = 1;
        r.unk38[0] = 1;
        r.unk44 = r.attack_time = now;
        break;
    }
    default: {
        g.actiontype = ACT_ATTACKWALK;
        ActAttackWalk& w = g.act_attackwalk;
        w = ActAttackWalk{};
        w.animfloats = &g_WalkFireAnims[0];
        w.clock_timer30 = 40;
        w.clock_timer34 = 1000;
        w.unk48[0] = 1;
        break;
    }
    }
}

void BM_GuardAttackTick(benchmark::State& state) {
    tst::StanFile file(tst::tileGrid(kCols, kRows, kTile, kRoomTiles));
    tst::usePlayers(1);
    WeaponStats* rifleRow = get_ptr_item_statistics(ITEM_AK47);
    // The row belongs to a table shared with the rest of the program, so it is copied here and
    // written back at the end.
    const WeaponStats savedRow = *rifleRow;
    rifleRow->AutomaticFiringRate = 1; // every request a shot
    PropRecord player{};
    player.type = PROP_TYPE_VIEWER;
    // The halves come to 2000 and 1000, both multiples of the 40 unit tile. The extra 10 puts the
    // player at 2010, 1010, off those multiples.
    player.pos = {{kCols * kTile / 2.0f + 10.0f, 100.0f, kRows * kTile / 2.0f + 10.0f}};
    player.stan = stanFindTileBelowPos(&player.pos, nullptr, nullptr);
    PropRecord* savedPlayer = g_CurrentPlayer->prop;
    g_CurrentPlayer->prop = &player;
    const f32 savedDelta = g_JP_GlobalTimerDelta;
    g_JP_GlobalTimerDelta = 1.0f;
    const s32 savedClock = g_ClockTimer;
    g_ClockTimer = 1;

    // Static storage outlives one call, and the library may call this function several times, so
    // the loop below resets every entry.
    static ChrRecord guards[kGuards];
    static PropRecord props[kGuards];
    static WeaponObjRecord guns[kGuards];
    static PropRecord gunProps[kGuards];
    // A deque, because adding at its end never moves the elements already there, and guards keep
    // pointers into them.
    std::deque<Facing> models;
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the upper 24 bits over 2^24, which gives a value from 0 up to but not including 1.
        // The fixed seed repeats the same layout on each call.
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (s32 i = 0; i < kGuards; i++) {
        f32 a = 0.0f;
        props[i] = PropRecord{};
        props[i].type = PROP_TYPE_CHR;
        // Draws a new angle and a distance of 300 to 800 until a tile is found under the point.
        // The cleared prop has a null stan, so at least one draw is made, and a keeps the angle of
        // the accepted one.
        while (props[i].stan == nullptr) {
            a = next() * 6.2831853f;
            const f32 d = 300.0f + next() * 500.0f;
            props[i].pos = {{player.pos.x + d * std::sin(a), 100.0f, player.pos.z + d * std::cos(a)}};
            props[i].stan = stanFindTileBelowPos(&props[i].pos, nullptr, nullptr);
        }
        // The angle a leads from player to guard, so adding pi turns it back, give or take 0.25
        // radians. With a = 4 and a middle draw of 0.5 the sum is 13.42, which fmod brings to
        // 0.86.
        models.emplace_back(std::fmod(a + 3.14159265f + (next() - 0.5f) * 0.5f + 6.2831853f, 6.2831853f));
        guns[i] = WeaponObjRecord{};
        guns[i].weaponnum = ITEM_AK47;
        gunProps[i] = PropRecord{};
        gunProps[i].type = PROP_TYPE_WEAPON;
        gunProps[i].weapon = &guns[i];
        guards[i] = ChrRecord{};
        guards[i].chrnum = static_cast<s16>(i);
        guards[i].prop = &props[i];
        guards[i].model = &models.back().model;
        guards[i].chrheight = 100.0f;
        guards[i].chrwidth = 20.0f;
        guards[i].speedrating = 100;
        guards[i].weapons_held[GUNRIGHT] = &gunProps[i];
        props[i].chr = &guards[i];
        models.back().model.chr = &guards[i];
    }
    ChrRecord* savedSlots = g_ChrSlots;
    const s32 savedCount = g_NumChrSlots;
    g_ChrSlots = guards;
    g_NumChrSlots = kGuards;
    g_GlobalTimer = 100000;

    // Sums the ticks alone; the benchmark's own time also includes the rearming.
    Clock::duration tickTime{};
    int64_t shots = 0;
    for (auto _ : state) {
        for (s32 i = 0; i < kGuards; i++) {
            arm(guards[i], i, g_GlobalTimer);
            // The pointer is set again each time, along with the state arm() resets.
            guards[i].model->anim = &models[static_cast<size_t>(i)].anim;
        }
        const auto t0 = Clock::now();
        for (ChrRecord& g : guards) {
            switch (g.actiontype) {
            case ACT_ATTACK:
                chrlvTickAttack(&g);
                break;
            case ACT_ATTACKROLL:
                chrlvTickAttackRoll(&g);
                break;
            default:
                chrlvTickAttackWalk(&g);
                break;
            }
            // arm() cleared hidden, so a flag seen here was set by this tick. A guard with both
            // hands flagged still counts once.
            shots += (g.hidden & (CHRHIDDEN_FIRE_WEAPON_RIGHT | CHRHIDDEN_FIRE_WEAPON_LEFT)) != 0 ? 1 : 0;
            chrlvTriggerFireWeapon(&g);
        }
        tickTime += Clock::now() - t0;
        for (ChrRecord& g : guards) {
            g.shottolvsum = 0; // no guard's shots hurt the player in the run
        }
        benchmark::DoNotOptimize(shots);
    }
    // Microseconds for one frame of all forty; 16667 of them make a 60 Hz tick, so 500 gives a
    // share of 0.03.
    const double perIteration =
        std::chrono::duration<double, std::micro>(tickTime).count() / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kGuards);
    state.counters["shots"] = static_cast<double>(shots) / static_cast<double>(state.iterations());
    state.counters["tick_share"] = perIteration / 16667.0;
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
    // player is a local, so the global must let go of it before this function returns.
    g_CurrentPlayer->prop = savedPlayer;
    g_JP_GlobalTimerDelta = savedDelta;
    g_ClockTimer = savedClock;
    *rifleRow = savedRow;
}
BENCHMARK(BM_GuardAttackTick)->Unit(benchmark::kMicrosecond);

} // namespace
