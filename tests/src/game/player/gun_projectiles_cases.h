#pragma once
// Launches of thrown items, launcher rounds, rockets and tank shells through the recording
// fake of the item creation, the launcher's loaded rocket and the keyframe editor, in both
// regions. Each region's test file includes this; expected values read the region where they
// differ.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/random.h"
#include "game/math/matrix.h"
#include "game/player/gun_keyframes.h"
#include "game/player/gun_projectiles.h"
#include "game/player/hand_model.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/player_input.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvinv.h"
#include "game/player/tolvtank.h"
#include "game/prop/smoke.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/objtick.h"
#include "game/prop/projectile.h"
#include "game/prop/projectiles.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propids.h"
#include "game/stage/lv.h"
#include "game/stage/stage_init.h"
#include "game/stage/frame_trace.h"
#include "fixtures.h"
#include "made_items_fake.h"
#include "players.h"
#include "region.h"
#include "stan_builder.h"

// The decal clears a freed object asks for, noted with their flag, in place of the impact ring's.
void explosionClearBulletImpactRoomByFlag(PropRecord* /*prop*/, s32 flag) {
    frameTraceNoteArg("explosionClearBulletImpactRoomByFlag", flag);
}

namespace launches {

const bool kPal = g_region.pal;

std::vector<s32> g_sounds;
void noteSound(s32 sound) {
    g_sounds.push_back(sound);
}

f32 length(const coord3d& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// One floor tile of room 1, x and z 0..1000; the player stands at (500, 100, 500) and the gun
// is 50 units ahead of him, the muzzle a little further.
struct Launches : ::testing::Test {
    player* p = nullptr;
    tst::StanFileBuilder floor;
    std::unique_ptr<tst::StanFile> stan;
    PropRecord* me = nullptr;
    Mtxf viewToWorld;
    const coord3d gunAt{{500.0f, 90.0f, 450.0f}};
    const coord3d muzzle{{505.0f, 92.0f, 430.0f}};
    const coord3d standing{{500.0f, 100.0f, 500.0f}};

    Launches() { setUp(1); }
    void setUp(s32 players) {
        tst::setUpMemoryBanks();
        tst::usePlayers(players);
        p = g_CurrentPlayer;
        init_load_objpos_table();
        tst::madeItemsReset();
        for (Projectile& pr : g_Projectiles) { // the flight records the launches take
            pr = Projectile{};
            pr.flags = PROJECTILEFLAG_FREE;
        }
        g_sounds.clear();
        g_GunLaunchSoundObserver = noteSound;
        p->hands[0] = p->hands[1] = hand{};
        p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
        currentPlayerSetScreenSize(320.0f, 240.0f);
        currentPlayerSetScreenPosition(0.0f, 0.0f);
        currentPlayerSetPerspective(10.0f, 60.0f, 4.0f / 3.0f);
        currentPlayerSetCameraScale();
        p->crosshair_angle = {{160.0f, 120.0f}};
        matrix_4x4_set_identity(&viewToWorld);
        currentPlayerSetViewToWorldMtxf(&viewToWorld); // kept by address
        currentPlayerSetViewToWorldMtxf(&viewToWorld);
        if (!stan) {
            floor.rect("p1a", 1, 0, 0, 1000, 1000, 0);
            stan = std::make_unique<tst::StanFile>(floor);
        }
        p->field_488.current_tile_ptr = stan->tile(0);
        p->field_488.pos = standing;
        p->tolvprevpos = standing;
        me = chrpropAllocate();
        me->type = PROP_TYPE_VIEWER;
        me->pos = standing;
        me->rooms[0] = 1;
        me->rooms[1] = 255;
        p->prop = me;
        for (hand& h : p->hands) {
            matrix_4x4_set_identity_and_position(const_cast<coord3d*>(&gunAt), &h.throw_item_pos_related);
            h.field_B58 = muzzle;
        }
        p->last_z_trigger_timer = 0;
        g_ClockTimer = 2;
        randomSetSeed(0x5eed);
    }
    ~Launches() override {
        g_GunLaunchSoundObserver = nullptr;
        g_ClockTimer = 1;
        tst::madeItemsReset();
        p->prop = nullptr;
    }
    void hold(s32 item, s32 magazine = 3) {
        p->hands[0].weaponnum = item;
        p->hand_item[0] = static_cast<ITEM_IDS>(item);
        p->hands[0].weapon_ammo_in_magazine = magazine;
    }
    static Projectile* proj(ObjectRecord* obj) { return static_cast<Projectile*>(obj->projectile); }
    static std::vector<std::string> made(s32 model, s32 item) {
        return {"create_new_item_instance_of_model " + std::to_string(model),
                "create_new_item_instance_of_model item " + std::to_string(item)};
    }
};

using Launcher = void (*)(s32);

// ---- the launches as a table ----

TEST_F(Launches, EachLaunchMakesItsObjectWithItsTimerSpeedAndFlight) {
    struct Case {
        const char* what;
        s32 item;
        Launcher launch;
        s32 players;
        s32 held; // ticks the grenade was held
        s32 model;
        s32 madeItem;
        s32 timer;
        f32 speed;
        f32 lift;
        f32 bounce, spinDamping;
        s32 refresh;
        bool startsAtMuzzle;
        std::vector<s32> sounds;
    };
    const f32 none = 0.0f; // no spin damping given
    // clang-format off
    const Case cases[] = {
        // what, item, launch, players, held, model, made item, timer, speed, lift, bounce,
        // spin damping, refresh, from the muzzle, sounds
        {"grenade thrown at once", ITEM_GRENADE, generate_player_thrown_grenade, 1, 0, PROP_CHRGRENADE, ITEM_GRENADE, 240, 16.666666f, 5.0f, 0.3f, 0.13333333f, 60, false, {4}},
        {"grenade held 100 ticks", ITEM_GRENADE, generate_player_thrown_grenade, 1, 100, PROP_CHRGRENADE, ITEM_GRENADE, 140, 16.666666f, 5.0f, 0.3f, 0.13333333f, 60, false, {4}},
        {"grenade held to the end", ITEM_GRENADE, generate_player_thrown_grenade, 1, 240, PROP_CHRGRENADE, ITEM_GRENADE, 0, 16.666666f, 5.0f, 0.3f, 0.13333333f, 60, false, {4}},
        {"grenade held past the fuse", ITEM_GRENADE, generate_player_thrown_grenade, 1, 300, PROP_CHRGRENADE, ITEM_GRENADE, 0, 16.666666f, 5.0f, 0.3f, 0.13333333f, 60, false, {4}},
        {"throwing knife", ITEM_THROWKNIFE, generate_player_thrown_knife, 1, 0, PROP_CHRKNIFE, ITEM_THROWKNIFE, -1, 25.0f, 5.0f, 0.1f, none, 60, false, {}},
        {"timed mine", ITEM_TIMEDMINE, generate_player_thrown_object, 1, 0, 201, ITEM_TIMEDMINE, 300, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"remote mine, one player", ITEM_REMOTEMINE, generate_player_thrown_object, 1, 0, 199, ITEM_REMOTEMINE, 300, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"remote mine, two players", ITEM_REMOTEMINE, generate_player_thrown_object, 2, 0, 199, ITEM_REMOTEMINE, 180, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"bomb case, four players", ITEM_BOMBCASE, generate_player_thrown_object, 4, 0, 226, ITEM_BOMBCASE, 180, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"plastique", ITEM_PLASTIQUE, generate_player_thrown_object, 1, 0, 273, ITEM_PLASTIQUE, 1, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"bug", ITEM_BUG, generate_player_thrown_object, 1, 0, 245, ITEM_BUG, 1, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"microcamera", ITEM_MICROCAMERA, generate_player_thrown_object, 1, 0, 246, ITEM_MICROCAMERA, 1, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"another gadget", 40, generate_player_thrown_object, 1, 0, 199, 40, 240, 16.666666f, 5.0f, 0.1f, none, 60, false, {4}},
        {"key with none carried", ITEM_QUILLFERNKEY, generate_player_thrown_object, 1, 0, PROP_CHRQUILLFERNKEY, ITEM_QUILLFERNKEY, 1, 6.6666665f, 5.0f, 0.1f, none, 60, false, {4}},
        {"launcher round", ITEM_GRENADELAUNCH, gunSpawnGLGrenade, 1, 0, PROP_CHRGRENADEROUND, ITEM_GRENADEROUND, kPal ? 1000 : 1200, 33.333332f, 0.0f, 0.3f, 0.13333333f, kPal ? 50 : 60, true, {}},
        {"flare", ITEM_FLAREPISTOL, gunSpawnGLGrenade, 1, 0, PROP_CHRGRENADEROUND, ITEM_GRENADEROUND, kPal ? 1000 : 1200, 33.333332f, 0.0f, 0.3f, 0.13333333f, kPal ? 50 : 60, true, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        setUp(c.players);
        hold(c.item);
        p->last_z_trigger_timer = c.held;
        frameTraceOpen();
        c.launch(0);
        EXPECT_EQ(frameTraceClose(), made(c.model, c.madeItem)) << c.what;
        WeaponObjRecord* w = tst::madeItem(0);
        ASSERT_NE(w, nullptr) << c.what;
        ObjectRecord* obj = &w->base;
        Projectile* pr = proj(obj);
        EXPECT_EQ(w->timer, c.timer) << c.what;
        // Owner: the current player (0) in bits 17-18; the projectile's owner is his prop.
        EXPECT_EQ(obj->runtime_bitflags & 0x60000u, 0u) << c.what;
        EXPECT_EQ(pr->ownerprop, me) << c.what;
        EXPECT_EQ(pr->obj, obj) << c.what;
        EXPECT_EQ(pr->flags & 0x41u, 0x41u) << c.what;
        EXPECT_FLOAT_EQ(pr->unk8C, c.bounce) << c.what;
        EXPECT_FLOAT_EQ(pr->unk94, c.spinDamping) << c.what;
        EXPECT_EQ(pr->refreshrate, c.refresh) << c.what;
        // Still player: the velocity is the unit shot direction times the speed, plus the lift.
        coord3d v = pr->speed;
        v.y -= c.lift;
        EXPECT_NEAR(length(v), c.speed, 1e-3f) << c.what;
        EXPECT_LT(v.z, 0.0f) << c.what; // forwards
        const coord3d& from = c.startsAtMuzzle ? muzzle : gunAt;
        EXPECT_FLOAT_EQ(obj->prop->pos.x, from.x) << c.what;
        EXPECT_FLOAT_EQ(obj->prop->pos.y, from.y) << c.what;
        EXPECT_FLOAT_EQ(obj->prop->pos.z, from.z) << c.what;
        EXPECT_EQ(pr->flags & 0x100u, 0u) << c.what;
        EXPECT_EQ(pr->unkCC[0], 1) << c.what; // the room the segment ends in
        EXPECT_EQ(pr->unkCC[1], 255) << c.what;
        // Placed at the model's scale (a rotation keeps each axis's length).
        for (s32 a = 0; a < 3; a++) {
            EXPECT_NEAR(length({{obj->mtx.m[a][0], obj->mtx.m[a][1], obj->mtx.m[a][2]}}), tst::kMadeItemScale,
                        1e-5f)
                << c.what;
        }
        EXPECT_EQ(g_sounds, c.sounds) << c.what;
        if (c.item == ITEM_THROWKNIFE) {
            // Turned 3/2 pi about z and pi about x from the gun's identity: x goes to -y, y to
            // -x, z to -z (scaled).
            EXPECT_TRUE(obj->runtime_bitflags & RUNTIMEBITFLAG_THROWING_KNIFE_RELATED);
            EXPECT_NEAR(std::fabs(obj->mtx.m[0][1]), tst::kMadeItemScale, 1e-5f);
            EXPECT_NEAR(std::fabs(obj->mtx.m[1][0]), tst::kMadeItemScale, 1e-5f);
            EXPECT_NEAR(obj->mtx.m[2][2], -tst::kMadeItemScale, 1e-5f);
            // The spin turns about x by 360 / (12.1 + r) degrees a tick, r in [0, 1).
            const f32 turn = std::atan2(pr->mtx.m[1][2], pr->mtx.m[1][1]) * 180.0f / 3.1415927f;
            EXPECT_GT(std::fabs(turn), 360.0f / 13.1f - 1e-3f);
            EXPECT_LE(std::fabs(turn), 360.0f / 12.1f + 1e-3f);
            EXPECT_FLOAT_EQ(pr->mtx.m[0][0], 1.0f);
        }
    }
}

// The flight's rooms start from the player's: alone he has no body character, so his prop's
// list stays empty and only the room he is registered in says where he stands.
TEST_F(Launches, TheFlightStartsFromTheRoomsThePlayerStandsIn) {
    struct Case {
        const char* what;
        std::vector<s32> propRooms; // the rooms his prop lists
        s16 registered;             // the room he is registered in (-1 none)
        std::vector<s32> flight;    // the rooms the projectile starts with
    };
    const Case cases[] = {
        {"alone: registered in room 1, his prop lists none", {}, 1, {1}},
        // With a body character (several players) his prop lists the rooms it stands in.
        {"a body that lists its rooms keeps them", {1}, 1, {1}},
        {"the body's list stands over the registered room", {3}, 1, {3}},
        {"a body in two rooms", {1, 2}, -1, {1, 2}},
        {"nowhere: no rooms to start from", {}, -1, {}},
    };
    for (const Case& c : cases) {
        setUp(1);
        size_t n = 0;
        for (s32 room : c.propRooms) {
            me->rooms[n++] = static_cast<u8>(room);
        }
        me->rooms[n] = 255;
        p->registeredroom = c.registered;
        hold(ITEM_GRENADE);
        generate_player_thrown_grenade(0);
        ASSERT_NE(tst::madeItem(0), nullptr) << c.what;
        const Projectile* pr = proj(&tst::madeItem(0)->base);
        std::vector<s32> flight;
        for (s32 i = 0; i < 8 && pr->unkCC[i] != 255; i++) {
            flight.push_back(pr->unkCC[i]);
        }
        EXPECT_EQ(flight, c.flight) << c.what;
    }
}

TEST_F(Launches, OwnerBitsCarryThePlayerNumber) {
    setUp(3);
    set_cur_player(2);
    p = g_CurrentPlayer;
    p->field_488.current_tile_ptr = stan->tile(0);
    p->field_488.pos = p->tolvprevpos = standing;
    p->prop = me;
    currentPlayerSetViewToWorldMtxf(&viewToWorld);
    matrix_4x4_set_identity_and_position(const_cast<coord3d*>(&gunAt), &p->hands[0].throw_item_pos_related);
    hold(ITEM_GRENADE);
    generate_player_thrown_grenade(0);
    ObjectRecord* obj = &tst::madeItem(0)->base;
    EXPECT_EQ(obj->runtime_bitflags & 0x60000u, 2u << 17);
    EXPECT_TRUE(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE); // the other bits are kept
    p->prop = nullptr;
    set_cur_player(0);
    p = g_CurrentPlayer;
}

TEST_F(Launches, ThePlayersMovementIsAddedPerTick) {
    hold(ITEM_GRENADE);
    randomSetSeed(77);
    generate_player_thrown_grenade(0);
    const coord3d still = proj(&tst::madeItem(0)->base)->speed;
    // Moved (6, 0, -4) over the frame's two ticks: (3, 0, -2) a tick more.
    p->tolvprevpos = {{standing.x - 6.0f, standing.y, standing.z + 4.0f}};
    randomSetSeed(77);
    generate_player_thrown_grenade(0);
    const coord3d moving = proj(&tst::madeItem(1)->base)->speed;
    EXPECT_NEAR(moving.x - still.x, 3.0f, 1e-4f);
    EXPECT_NEAR(moving.y - still.y, 0.0f, 1e-4f);
    EXPECT_NEAR(moving.z - still.z, -2.0f, 1e-4f);
    // A frame without ticks adds nothing.
    g_ClockTimer = 0;
    randomSetSeed(77);
    generate_player_thrown_grenade(0);
    const coord3d paused = proj(&tst::madeItem(2)->base)->speed;
    EXPECT_FLOAT_EQ(paused.x, still.x);
    EXPECT_FLOAT_EQ(paused.z, still.z);
}

TEST_F(Launches, ALaunchedGrenadeFliesUnderTheObjectTick) {
    hold(ITEM_GRENADE);
    generate_player_thrown_grenade(0);
    ObjectRecord* obj = &tst::madeItem(0)->base;
    const coord3d v = proj(obj)->speed;
    const f32 savedDelta = g_GlobalTimerDelta;
    g_GlobalTimerDelta = 2.0f;
    EXPECT_EQ(objTick(obj->prop), TICKOP_RETICK); // moving objects are ticked again
    objTick(obj->prop);
    g_GlobalTimerDelta = savedDelta;
    // Two ticks of flight from the gun: straight on in x and z, falling in y.
    EXPECT_NEAR(obj->prop->pos.x, gunAt.x + 2.0f * v.x, 1e-3f);
    EXPECT_NEAR(obj->prop->pos.z, gunAt.z + 2.0f * v.z, 1e-3f);
    EXPECT_LT(obj->prop->pos.y, gunAt.y + 2.0f * v.y);
}

// ---- placement ----

TEST_F(Launches, ABlockedStartStaysAtThePlayerWithTheTargetKept) {
    // The gun reaches through the wall at x = 1000.
    const coord3d beyond{{1020.0f, 90.0f, 450.0f}};
    matrix_4x4_set_identity_and_position(const_cast<coord3d*>(&beyond), &p->hands[0].throw_item_pos_related);
    hold(ITEM_GRENADE);
    generate_player_thrown_grenade(0);
    ObjectRecord* obj = &tst::madeItem(0)->base;
    Projectile* pr = proj(obj);
    EXPECT_FLOAT_EQ(obj->prop->pos.x, standing.x);
    EXPECT_FLOAT_EQ(obj->prop->pos.y, standing.y);
    EXPECT_FLOAT_EQ(obj->prop->pos.z, standing.z);
    EXPECT_EQ(obj->prop->stan, stan->tile(0));
    EXPECT_EQ(pr->flags & 0x100u, 0x100u);
    coord3d kept;
    std::memcpy(&kept, &pr->unkd4, sizeof kept);
    EXPECT_FLOAT_EQ(kept.x, beyond.x);
    EXPECT_FLOAT_EQ(kept.y, beyond.y);
    EXPECT_FLOAT_EQ(kept.z, beyond.z);
}

TEST_F(Launches, AnObjectWithoutAProjectileIsPlacedButNotLaunched) {
    ObjectRecord* obj = &create_new_item_instance_of_model(PROP_CHRGRENADE, ITEM_GRENADE)->base;
    for (Projectile& pr : g_Projectiles) {
        pr.flags = 0; // none free and none reclaimable: no flight record to be had
    }
    coord3d target = gunAt, vel{{1.0f, 2.0f, 3.0f}};
    Mtxf m, spin;
    matrix_4x4_set_identity(&m);
    matrix_4x4_set_identity(&spin);
    gunInitProjectileFromPlayer(obj, &target, &m, &vel, &spin);
    EXPECT_FLOAT_EQ(obj->prop->pos.z, gunAt.z);
    EXPECT_EQ(obj->runtime_bitflags & RUNTIMEBITFLAG_HASPROJECTILE, 0u);
    EXPECT_EQ(obj->projectile, nullptr);
    EXPECT_TRUE(obj->prop->flags & PROPFLAG_ENABLED);
    EXPECT_EQ(chrpropGetActiveTail(), obj->prop);
}

TEST_F(Launches, AnObjectAlreadyActiveIsNotLinkedTwice) {
    ObjectRecord* obj = &create_new_item_instance_of_model(PROP_CHRGRENADE, ITEM_GRENADE)->base;
    PropRecord* other = chrpropAllocate();
    chrpropActivate(obj->prop);
    chrpropActivate(other);
    coord3d target = gunAt, vel{{0.0f, 0.0f, -1.0f}};
    Mtxf m, spin;
    matrix_4x4_set_identity(&m);
    matrix_4x4_set_identity(&spin);
    gunInitProjectileFromPlayer(obj, &target, &m, &vel, &spin);
    // The list still runs head to tail once, the object in it once.
    s32 seen = 0, n = 0;
    for (PropRecord* q = g_ActivePropsHead; q != nullptr && n < 10; q = q->next, n++) {
        seen += q == obj->prop;
    }
    EXPECT_EQ(n, 2);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(chrpropGetActiveTail(), other);
}

// ---- the key ----

TEST_F(Launches, TheCarriedKeyIsThrownInsteadOfANewOne) {
    ObjectRecord* carried = &create_new_item_instance_of_model(PROP_CHRQUILLFERNKEY, ITEM_QUILLFERNKEY)->base;
    carried->runtime_bitflags &= ~RUNTIMEBITFLAG_HASPROJECTILE; // carried things do not fly
    ASSERT_EQ(tolvinvAddPropToInv(carried->prop), 1);
    hold(ITEM_QUILLFERNKEY, 0);
    frameTraceOpen();
    generate_player_thrown_object(0);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{});
    EXPECT_EQ(tolvinvRemovePropWeaponByID(ITEM_QUILLFERNKEY), nullptr); // out of the inventory
    EXPECT_FLOAT_EQ(carried->prop->pos.x, gunAt.x);
    EXPECT_FLOAT_EQ(carried->prop->pos.z, gunAt.z);
    EXPECT_EQ(reinterpret_cast<WeaponObjRecord*>(carried)->timer, 1);
    EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, 0);
}

// ---- the launcher's rocket ----

TEST_F(Launches, TheLoadedRocketIsShownFiredAndReloaded) {
    hand& h = p->hands[0];
    hold(ITEM_ROCKETLAUNCH, 1);
    h.weaponModel.obj = reinterpret_cast<ModelFileHeader*>(&p->copy_of_body_obj_header[0]);
    frameTraceOpen();
    currentPlayerCreateRocket(0);
    EXPECT_EQ(frameTraceClose(), made(PROP_CHRROCKET, ITEM_ROCKETROUND));
    ObjectRecord* rocket = h.rocket;
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(h.firedrocket, 0);
    EXPECT_EQ(reinterpret_cast<WeaponObjRecord*>(rocket)->timer, 1);
    EXPECT_EQ(portGunRocketLoaded(&h.weaponModel), 1);
    // A second fill while one is loaded makes none.
    frameTraceOpen();
    currentPlayerCreateRocket(0);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{});

    // Shown: at the muzzle with the gun's orientation at the rocket's scale.
    gunUpdateAttachedRocket(0);
    EXPECT_FLOAT_EQ(rocket->prop->pos.x, muzzle.x);
    EXPECT_FLOAT_EQ(rocket->prop->pos.y, muzzle.y);
    EXPECT_FLOAT_EQ(rocket->prop->pos.z, muzzle.z);
    EXPECT_FLOAT_EQ(rocket->mtx.m[0][0], tst::kMadeItemScale);
    EXPECT_FLOAT_EQ(rocket->mtx.m[3][0], 0.0f);
    EXPECT_TRUE(rocket->prop->flags & PROPFLAG_ONSCREEN);

    // Fired: that rocket leaves; no other is made.
    h.weapon_ammo_in_magazine = 0;
    frameTraceOpen();
    gunFireTankShell(0);
    EXPECT_EQ(frameTraceClose(), std::vector<std::string>{});
    Projectile* pr = proj(rocket);
    EXPECT_EQ(pr->flags & 0xE1u, 0xE1u);  // launched, launching, rising
    EXPECT_FLOAT_EQ(pr->unkB0, muzzle.y); // the height it climbs to
    EXPECT_EQ(pr->refreshrate, 60);
    EXPECT_NEAR(length(pr->speed), 1.111111f * 2.0f, 1e-4f); // two ticks this frame
    EXPECT_EQ(g_sounds, std::vector<s32>{1});
    EXPECT_EQ(pr->ownerprop, me);
    EXPECT_EQ(h.rocket, nullptr);
    EXPECT_EQ(h.firedrocket, 1);
    EXPECT_EQ(portGunRocketLoaded(&h.weaponModel), 0);

    // An empty magazine loads nothing; the next fill loads the next rocket.
    currentPlayerCreateRocket(0);
    EXPECT_EQ(h.rocket, nullptr);
    h.weapon_ammo_in_magazine = 1;
    frameTraceOpen();
    currentPlayerCreateRocket(0);
    EXPECT_EQ(frameTraceClose(), made(PROP_CHRROCKET, ITEM_ROCKETROUND));
    ASSERT_NE(h.rocket, nullptr);
    EXPECT_NE(h.rocket, rocket);
    EXPECT_EQ(portGunRocketLoaded(&h.weaponModel), 1);

    // Freed for good: its decals, then its prop and model.
    ObjectRecord* loaded = h.rocket;
    frameTraceOpen();
    sub_GAME_7F05FB00(0);
    EXPECT_EQ(frameTraceClose(), (std::vector<std::string>{"explosionClearBulletImpactRoomByFlag 0",
                                                           "explosionClearBulletImpactRoomByFlag 1"}));
    EXPECT_EQ(loaded->prop, nullptr);
    EXPECT_EQ(h.rocket, nullptr);
}

TEST_F(Launches, ARocketWithoutOneLoadedIsMadeAtTheMuzzle) {
    hold(ITEM_ROCKETLAUNCH, 0);
    frameTraceOpen();
    gunFireTankShell(0);
    EXPECT_EQ(frameTraceClose(), made(PROP_CHRROCKET, ITEM_ROCKETROUND));
    ObjectRecord* obj = &tst::madeItem(0)->base;
    EXPECT_FLOAT_EQ(obj->prop->pos.z, muzzle.z);
    EXPECT_EQ(proj(obj)->flags & 0xA0u, 0xA0u);
}

TEST_F(Launches, ATankShellOutsideATankFollowsTheCrosshairAndShakesTheScreen) {
    hold(ITEM_TANKSHELLS, 2);
    g_NumExplosionEntries = 0;
    g_NumSmokeEntries = 0;
    frameTraceOpen();
    gunFireTankShell(0);
    EXPECT_EQ(frameTraceClose(), made(PROP_CHRROCKET, ITEM_ROCKETROUND));
    EXPECT_EQ(g_NumExplosionEntries, 6) << "the screen shakes";
    EXPECT_EQ(g_NumSmokeEntries, 6);
    ObjectRecord* obj = &tst::madeItem(0)->base;
    Projectile* pr = proj(obj);
    EXPECT_NEAR(length(pr->speed), 66.666664f, 1e-3f);
    EXPECT_EQ(pr->flags & 0x80u, 0x80u);
    EXPECT_EQ(pr->flags & 0x20u, 0u); // not a rising rocket
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_FLOAT_EQ(obj->prop->pos.x, standing.x); // from the player
    EXPECT_FLOAT_EQ(obj->prop->pos.z, standing.z);
}

TEST_F(Launches, ATankShellFromTheTankFollowsTheBarrelFromTheTank) {
    PropRecord* tank = chrpropAllocate();
    tank->pos = {{300.0f, 20.0f, 300.0f}};
    const s32 savedIn = g_PlayerIsInTank;
    PropRecord* savedTank = g_PlayerTankProp;
    const f32 savedHull = g_TankOrientationAngle, savedTurret = g_TankTurretOrientationAngleRad,
              savedElevation = g_TankTurretVerticalAngle;
    g_PlayerIsInTank = 1;
    g_PlayerTankProp = tank;
    // Hull straight, turret a quarter turn round, gun level: the barrel points along -x.
    g_TankOrientationAngle = 0.0f;
    g_TankTurretOrientationAngleRad = 1.5707964f;
    g_TankTurretVerticalAngle = 0.0f;
    hold(ITEM_TANKSHELLS, 2);
    gunFireTankShell(0);
    g_PlayerIsInTank = savedIn;
    g_PlayerTankProp = savedTank;
    g_TankOrientationAngle = savedHull;
    g_TankTurretOrientationAngleRad = savedTurret;
    g_TankTurretVerticalAngle = savedElevation;
    ObjectRecord* obj = &tst::madeItem(0)->base;
    Projectile* pr = proj(obj);
    EXPECT_NEAR(pr->speed.x, -66.666664f, 1e-3f);
    EXPECT_NEAR(pr->speed.y, 0.0f, 1e-3f);
    EXPECT_NEAR(pr->speed.z, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(obj->prop->pos.x, 300.0f);
    EXPECT_FLOAT_EQ(obj->prop->pos.y, 20.0f);
    EXPECT_FLOAT_EQ(obj->prop->pos.z, 300.0f);
}

// ---- nothing could be made ----

TEST_F(Launches, ALaunchThatMakesNoObjectGivesTheRoundBack) {
    struct Case {
        const char* what;
        s32 item;
        Launcher launch;
        s32 after; // the magazine of 3
    };
    const Case cases[] = {
        {"grenade", ITEM_GRENADE, generate_player_thrown_grenade, 4},
        {"knife", ITEM_THROWKNIFE, generate_player_thrown_knife, 4},
        {"remote mine", ITEM_REMOTEMINE, generate_player_thrown_object, 4},
        {"launcher round", ITEM_GRENADELAUNCH, gunSpawnGLGrenade, 4},
        {"rocket", ITEM_ROCKETLAUNCH, gunFireTankShell, 4},
        {"tank shell", ITEM_TANKSHELLS, gunFireTankShell, 4},
        {"the key (its own round)", ITEM_QUILLFERNKEY, generate_player_thrown_object, 4},
    };
    for (const Case& c : cases) {
        setUp(1);
        hold(c.item, 3);
        tst::g_MadeItemsFull = true;
        frameTraceOpen();
        c.launch(0);
        std::vector<std::string> t = frameTraceClose();
        EXPECT_EQ(t.size(), 2u) << c.what; // it was asked for
        EXPECT_EQ(p->hands[0].weapon_ammo_in_magazine, c.after) << c.what;
        EXPECT_TRUE(g_sounds.empty()) << c.what;
    }
}

// ---- the model table ----

TEST_F(Launches, ThrownItemsTakeTheirModelsFromTheTable) {
    const std::pair<s32, s32> rows[] = {
        {27, 201},
        {28, 200},
        {29, 199},
        {30, 199},
        {31, 199},
        {32, 199},
        {33, 226},
        {34, 273},
        {35, 199},
        {46, 199},
        {47, 245},
        {48, 246},
        {49, 199},
        {60, 199},
        {61, 248},
        {26, PROP_CHRREMOTEMINE},
        {62, PROP_CHRREMOTEMINE},
        {0, PROP_CHRREMOTEMINE},
    };
    for (auto [item, model] : rows) {
        EXPECT_EQ(gunThrownItemModel(item), model) << item;
    }
}

// ---- the keyframe editor ----

struct KeyframeEditor : Launches {
    Weapon1PTransformKeyframe saved[11];
    KeyframeEditor() {
        std::memcpy(saved, sniperMeleeKeyframes2, sizeof saved);
        std::memset(sniperMeleeKeyframes2, 0, sizeof saved);
        g_gunDebKeyframeIndex = 0;
        set_cartridges_eject(0);
    }
    ~KeyframeEditor() override {
        std::memcpy(sniperMeleeKeyframes2, saved, sizeof saved);
        g_gunDebKeyframeIndex = 0;
        set_cartridges_eject(0);
    }
};

TEST_F(KeyframeEditor, AdvanceStepsToTheFinalKeyThenBackToTheFirst) {
    sniperMeleeKeyframes2[2].isFinalKey = 1;
    std::vector<s32> seen;
    for (s32 i = 0; i < 4; i++) {
        gunDebAdvanceKeyframe();
        seen.push_back(g_gunDebKeyframeIndex);
    }
    EXPECT_EQ(seen, (std::vector<s32>{1, 2, 0, 1}));
    // Without a final key it wraps after the last of the 11.
    sniperMeleeKeyframes2[2].isFinalKey = 0;
    g_gunDebKeyframeIndex = 10;
    gunDebAdvanceKeyframe();
    EXPECT_EQ(g_gunDebKeyframeIndex, 0);
}

TEST_F(KeyframeEditor, MovesAndTurnsTheKeyAndShowsItOnceWhenArmed) {
    g_gunDebKeyframeIndex = 3;
    coord3d delta{{1.5f, -2.0f, 4.0f}};
    sub_GAME_7F05C540(&delta);
    sub_GAME_7F05C540(&delta);
    EXPECT_FLOAT_EQ(sniperMeleeKeyframes2[3].pos.x, 3.0f);
    EXPECT_FLOAT_EQ(sniperMeleeKeyframes2[3].pos.y, -4.0f);
    EXPECT_FLOAT_EQ(sniperMeleeKeyframes2[3].pos.z, 8.0f);
    // Two quarter turns of 0.25 about z make half a radian.
    Mtxf turn;
    matrix_4x4_set_rotation_around_z(0.25f, &turn);
    sub_GAME_7F05C594(&turn);
    sub_GAME_7F05C594(&turn);
    EXPECT_NEAR(sniperMeleeKeyframes2[3].rot.x, 0.0f, 1e-4f);
    EXPECT_NEAR(sniperMeleeKeyframes2[3].rot.y, 0.0f, 1e-4f);
    EXPECT_NEAR(sniperMeleeKeyframes2[3].rot.z, 0.5f, 1e-4f);

    // Not armed: the hand is left alone.
    hand& right = p->hands[0];
    sub_GAME_7F05C614(0);
    EXPECT_EQ(right.field_92C, 0);
    set_cartridges_eject(1);
    EXPECT_EQ(get_cartridges_eject(), 1);
    sub_GAME_7F05C614(0);
    EXPECT_EQ(right.field_92C, 1);
    EXPECT_FLOAT_EQ(right.field_8EC.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(right.field_8EC.m[3][1], -4.0f);
    EXPECT_FLOAT_EQ(right.field_8EC.m[3][2], 8.0f);
    EXPECT_NEAR(right.field_8EC.m[0][0], std::cos(0.5f), 1e-4f);
    EXPECT_EQ(get_cartridges_eject(), 0); // disarmed after the frame
    right.field_92C = 0;
    sub_GAME_7F05C614(0);
    EXPECT_EQ(right.field_92C, 0);
    nullsub_73();
}

} // namespace launches
