// The per-frame passes over the active props and the room-by-room drawing of on-screen props.
#include "game/prop/proppasses.h"

#include <emmintrin.h>

#include <limits>

#include "audio/music.h"
#include "audio/sfx.h"
#include "game/chr/aisound.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrlv_action.h"
#include "game/chr/chrrecord.h"
#include "game/player/player.h"
#include "game/player/player_input.h"
#include "game/player/playerview.h"
#include "game/player/tolvbody.h"
#include "game/player/tolvintro.h"
#include "game/prop/alarm.h"
#include "game/prop/chrprop.h"
#include "game/prop/explosions.h"
#include "game/prop/objects.h"
#include "game/prop/pickup.h"
#include "game/prop/objtick.h"
#include "game/prop/posvolume.h"
#include "game/prop/smoke.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_vis.h"
#include "game/stage/levelid.h"
#include "game/stage/lv.h"
#include "game/stage/setup.h"
#include "game/stage/stan.h"
#include "region.h"
#include "weak_refs.h"

#include <cmath>

namespace {

constexpr f32 kNearPlayerDist = 400.0f;
constexpr s16 kObjRegenSfx = 82;
constexpr u32 kObjFlagInsideAnotherObj = 0x8000;
constexpr u32 kObjFlagCollisionBlock = 0x100;
constexpr u8 kStateCollisionBlock = 0x08;
constexpr u8 kStateRegenEndFlag = 0x10;
constexpr u32 kRuntimeRegenEndFlag = 0x1000;

// Which props the current walk has re-ticked: a prop is marked with the walk's number.
u32 s_WalkSerial = 0;
u32 s_RetickedIn[kPropPoolLen] = {};

ObjectRecord* objectOf(PropRecord* prop) {
    if (prop->type == PROP_TYPE_DOOR) {
        return prop->door != nullptr ? &prop->door->base : nullptr;
    }
    if (prop->type == PROP_TYPE_WEAPON) {
        return prop->weapon != nullptr ? &prop->weapon->base : nullptr;
    }
    return prop->obj;
}

void advanceBeam(BeamRecord* beam) {
    gunAdvanceBeamTimer(beam);
}

void advanceChrBeams(ChrRecord* chr) {
    if (chr != nullptr) {
        advanceBeam(&chr->beams[GUNRIGHT]);
        advanceBeam(&chr->beams[GUNLEFT]);
    }
}

// The regeneration has run its course: the object stays as it is.
void regenEnd(PropRecord* prop, ObjectRecord* obj) {
    prop->timetoregen = 0;
    if (obj->header.state & kStateRegenEndFlag) {
        obj->runtime_bitflags |= kRuntimeRegenEndFlag;
    } else {
        obj->runtime_bitflags &= ~kRuntimeRegenEndFlag;
    }
}

void regenSound(PropRecord* prop) {
    if (g_musicSfxBufferPtr == nullptr) {
        return;
    }
    auto* bank = reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr);
    ALSoundState* sound = sndPlaySfx(bank, kObjRegenSfx, nullptr);
    if (sound != nullptr) {
        sndCreatePostEvent(sound, 8, sub_GAME_7F0539E4(&prop->pos));
    }
}

// The object comes back: repaired, back in its container, or back in the world.
void regenReappear(PropRecord* prop, ObjectRecord* obj) {
    if (obj->maxdamage != 0.0f || (obj->header.state & PROPSTATE_DESTROYED)) {
        obj->maxdamage = 0.0f;
        if (obj->header.state & kStateCollisionBlock) {
            obj->flags |= kObjFlagCollisionBlock;
        } else {
            obj->flags &= ~kObjFlagCollisionBlock;
        }
        obj->header.state &= static_cast<u8>(~PROPSTATE_DESTROYED);
        sub_GAME_7F050DE8(obj->model);
    } else if (obj->flags & kObjFlagInsideAnotherObj) {
        chrpropDeregisterRooms(prop);
        chrpropDelist(prop);
        obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_REGENERATING);
        const s32 index = setupGetCommandIndexByProp(prop);
        ObjectRecord* container =
            index >= 0 ? setupCommandGetObject(g_CurrentStageToLoad, index + obj->pad) : nullptr;
        if (container != nullptr && container->prop != nullptr) {
            chrpropReparent(prop, container->prop);
            // The container keeps it silently: no sound.
            return;
        }
    } else {
        chrpropEnable(prop);
        if (prop->type == PROP_TYPE_CHR) {
            chrDetectRooms(prop->chr);
        } else {
            setupUpdateObjectRoomPosition(obj);
        }
        obj->runtime_bitflags &= ~static_cast<u32>(RUNTIMEBITFLAG_REGENERATING);
    }
    regenSound(prop);
}

void regenCountdown(PropRecord* prop) {
    ObjectRecord* obj = objectOf(prop);
    if (obj == nullptr || prop->timetoregen <= 0) {
        return;
    }
    const s32 threshold = propRegenThreshold();
    const s32 t = prop->timetoregen;
    s32 next = t - g_ClockTimer;
    prop->timetoregen = static_cast<s16>(next);
    if (t < threshold) {
        if (next <= 0) {
            regenEnd(prop, obj);
        }
        return;
    }
    if (next >= threshold) {
        return;
    }
    if (!chrpropIsFarFromPlayers(prop)) {
        // A player stands by: it does not pop up in front of them.
        next += threshold;
        prop->timetoregen = static_cast<s16>(next);
        if (next >= threshold) {
            return;
        }
    }
    if (next <= 0) {
        regenEnd(prop, obj);
    } else {
        regenReappear(prop, obj);
    }
}

s32 logicTick(PropRecord* prop) {
    switch (prop->type) {
    case PROP_TYPE_CHR:
        advanceChrBeams(prop->chr);
        return TICKOP_NONE;
    case PROP_TYPE_VIEWER:
        // The player's hand beams advance with the hands themselves.
        if (prop->chr != nullptr && getPlayerCount() > 1) {
            advanceChrBeams(prop->chr);
        }
        return TICKOP_NONE;
    case PROP_TYPE_EXPLOSION:
        return explosionTick(prop);
    case PROP_TYPE_SMOKE:
        return explosionSmokeTick(prop);
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
    case PROP_TYPE_WEAPON:
        // An autogun's beam advances with the autogun's own record, which is not built yet.
        regenCountdown(prop);
        return TICKOP_NONE;
    default:
        return TICKOP_NONE;
    }
}

s32 playerPassTick(PropRecord* prop) {
    switch (prop->type) {
    case PROP_TYPE_CHR:
        return chrTick(prop);
    case PROP_TYPE_VIEWER:
        return playerTick(prop);
    case PROP_TYPE_EXPLOSION:
        return explosionChrpropExplosionTick(prop);
    case PROP_TYPE_SMOKE:
        return explosionChrpropSmokeTick(prop);
    case PROP_TYPE_OBJ:
    case PROP_TYPE_DOOR:
    case PROP_TYPE_WEAPON:
        return objTick(prop);
    default:
        return TICKOP_NONE;
    }
}

// The room that draws a prop: the first of its rooms (as chraiGetPropRoomIds lists them) drawn
// this frame, -1 for none. Read in place: each render pass asks it of every prop on screen
// once for every drawn room.
s32 drawingRoom(const PropRecord* prop) {
    if (prop->stan == nullptr) {
        return -1;
    }
    if (prop->type == PROP_TYPE_VIEWER && prop->chr == nullptr) {
        const s32 room = prop->stan->room;
        return bgRoomIsRendered(room) ? room : -1;
    }
    for (s32 i = 0; i < kPropRoomsLen - 1 && prop->rooms[i] != kPropRoomsEnd; i++) {
        if (bgRoomIsRendered(prop->rooms[i])) {
            return prop->rooms[i];
        }
    }
    return -1;
}

} // namespace

// The depth key of a point for the current view: half the depth up to 100, then the distance
// beyond 100 itself.
f32 depthKey(const coord3d& pos) {
    Mtxf* m = camGetWorldToScreenMtxf();
    if (m == nullptr) {
        return 0.0f;
    }
    const f32 v = m->m[0][2] * pos.x + m->m[1][2] * pos.y + m->m[2][2] * pos.z + m->m[3][2];
    return v > -100.0f ? -v * 0.5f : -v - 100.0f;
}

s32 propRegenThreshold(void) {
    return g_region.pal ? 50 : 60;
}

void propsWalkActive(PropWalkTick tick) {
    if (++s_WalkSerial == 0) {
        // The stamps wrapped: start them over.
        for (u32& stamp : s_RetickedIn) {
            stamp = 0;
        }
        s_WalkSerial = 1;
    }
    PropRecord* prop = g_ActivePropsTail;
    while (prop != nullptr) {
        PropRecord* const p0 = prop->prev;
        s32 op = tick(prop);
        PropRecord* const p1 = prop->prev;
        const std::ptrdiff_t index = prop - g_Props;
        const bool inPool = index >= 0 && index < kPropPoolLen;
        if (op == TICKOP_RETICK && inPool && s_RetickedIn[index] == s_WalkSerial) {
            op = TICKOP_NONE;
        }
        if (op == TICKOP_CHANGEDLIST) {
            prop = p0;
        } else if (op == TICKOP_RETICK) {
            if (inPool) {
                s_RetickedIn[index] = s_WalkSerial;
            }
            chrpropDelist(prop);
            chrpropActivateThisFrame(prop);
            prop = p1 != nullptr ? p1 : prop;
        } else {
            propExecuteTickOperation(prop, op);
            prop = p1;
        }
    }
}

void chrpropTick(void) {
    chrlvAllChrTick();
    propsWalkActive(logicTick);
}

void propsTick(void) {
    propsWalkActive(playerPassTick);
    if (get_player_position_in_shuffled(get_cur_playernum()) == 0) {
        handle_alarm_gas_timer_calldamage();
        loop_set_sound_effect_all_slots();
        propsDefragRoomProps();
    }
}

void chraiUpdateOnscreenPropCount(void) {
    s32 count = 0;
    for (PropRecord* prop = g_ActivePropsTail; prop != nullptr && count < kOnScreenPropListLen;
         prop = prop->prev) {
        if ((prop->flags & PROPFLAG_ONSCREEN) && (prop->flags & PROPFLAG_ENABLED)) {
            g_OnScreenPropList[count++] = prop;
        }
    }
    g_OnScreenPropCount = count;
    g_OnScreenPropList[count] = nullptr;
    g_LastOnScreenProp = &g_OnScreenPropList[count];

    // Selection sort, largest key first: only a strictly larger key displaces the running
    // best, so a NaN or a key at or below the start is never chosen. The keys are copied out
    // (those never chosen as -inf, which no max picks either) and swapped beside their props;
    // each place takes the first key equal to the largest left, as the one-by-one scan did.
    static f32 keys[kOnScreenPropListLen + 4];
    constexpr f32 kStart = -4294967296.0f;
    const f32 never = -std::numeric_limits<f32>::infinity();
    for (s32 i = 0; i < count; i++) {
        const f32 k = g_OnScreenPropList[i]->zDepth;
        keys[i] = k > kStart ? k : never;
    }
    for (s32 i = count; i < count + 4; i++) {
        keys[i] = never;
    }
    for (s32 i = 0; i < count; i++) {
        __m128 m = _mm_set1_ps(never);
        s32 j = i;
        for (; j + 4 <= count; j += 4) {
            m = _mm_max_ps(m, _mm_loadu_ps(keys + j));
        }
        m = _mm_max_ps(m, _mm_loadu_ps(keys + j)); // the tail, padded with -inf
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
        m = _mm_max_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
        const f32 best = _mm_cvtss_f32(m);
        if (!(best > kStart)) {
            continue;
        }
        s32 bestAt = i;
        while (!(keys[bestAt] == best)) {
            bestAt++;
        }
        if (bestAt > i) {
            PropRecord* const tmp = g_OnScreenPropList[i];
            g_OnScreenPropList[i] = g_OnScreenPropList[bestAt];
            g_OnScreenPropList[bestAt] = tmp;
            const f32 k = keys[i];
            keys[i] = keys[bestAt];
            keys[bestAt] = k;
        }
    }
}

void propsTickPlayer(void) {
    if (g_PlayerIsInTank || g_PlayerInvincible) {
        return;
    }
    PropRecord* prop = g_ActivePropsTail;
    while (prop != nullptr) {
        s32 op = TICKOP_NONE;
        if (prop->timetoregen <= 0) {
            if (prop->type == PROP_TYPE_OBJ) {
                op = objTickPlayer(prop);
            } else if (prop->type == PROP_TYPE_WEAPON) {
                op = weaponTickPlayer(prop);
            }
        }
        PropRecord* const next = prop->prev;
        propExecuteTickOperation(prop, op);
        prop = next;
    }
}

namespace {

// Between chrpropsBeginRenderPasses and chrpropsEndRenderPasses: the on-screen props grouped by
// drawing room (room r at r + 1, none at 0), each group in list order, with their pass flags,
// worked once for all the rooms' passes of the frame.
constexpr s32 kPassRooms = 257;
bool s_passesReady = false;
s32 s_passFirst[kPassRooms + 1];
s32 s_passProps[kOnScreenPropListLen];
u8 s_passFlags[kOnScreenPropListLen];
s16 s_passRoom[kOnScreenPropListLen];

Gfx_le* renderPassOf(Gfx_le* gdl, PropRecord* prop, u8 flags, s32 renderpass) {
    if (renderpass == 0 || renderpass == 2) {
        const u8 want = renderpass == 0 ? 0 : PROPFLAG_RENDERPOSTBG;
        if ((flags & (PROPFLAG_RENDERPOSTBG | PROPFLAG_OPAQUEINXLU)) == want) {
            gdl = chrpropRender(gdl, prop, 0);
        }
        return gdl;
    }
    if (flags & PROPFLAG_OPAQUEINXLU) {
        gdl = chrpropRender(gdl, prop, 0);
    }
    return chrpropRender(gdl, prop, 1);
}

} // namespace

void chrpropsBeginRenderPasses(void) {
    const s32 count = g_OnScreenPropCount;
    s_passesReady = false;
    if (count < 0 || count > kOnScreenPropListLen) {
        return;
    }
    for (s32 r = 0; r <= kPassRooms; r++) {
        s_passFirst[r] = 0;
    }
    for (s32 i = 0; i < count; i++) {
        const s32 room = drawingRoom(g_OnScreenPropList[i]);
        if (room < -1 || room + 1 >= kPassRooms) {
            return; // no room a pass is drawn for: each pass works it as it goes
        }
        s_passRoom[i] = static_cast<s16>(room);
        s_passFlags[i] = g_OnScreenPropList[i]->flags;
        s_passFirst[room + 2]++;
    }
    for (s32 r = 1; r <= kPassRooms; r++) {
        s_passFirst[r] += s_passFirst[r - 1];
    }
    // s_passFirst[g] is now where group g starts; filling moves it on to where it ends, so
    // afterwards group g runs from s_passFirst[g - 1] (0 for g = 0) to s_passFirst[g].
    for (s32 i = 0; i < count; i++) {
        s_passProps[s_passFirst[s_passRoom[i] + 1]++] = i;
    }
    s_passesReady = true;
}

void chrpropsEndRenderPasses(void) {
    s_passesReady = false;
}

Gfx_le* chrpropsRenderPass(Gfx_le* gdl, s32 roomid, s32 renderpass) {
    if (g_CurrentStageToLoad == LEVELID_CUBA) {
        if (renderpass == 0) {
            return gdl;
        }
        if (renderpass == 2) {
            renderpass = 0;
        }
    }
    const bool backwards = renderpass == 0 || renderpass == 2;
    if (s_passesReady) {
        if (roomid >= -1 && roomid + 1 < kPassRooms) {
            const s32 g = roomid + 1;
            const s32 first = g > 0 ? s_passFirst[g - 1] : 0, end = s_passFirst[g];
            for (s32 k = 0; k < end - first; k++) {
                const s32 i = s_passProps[backwards ? end - 1 - k : first + k];
                gdl = renderPassOf(gdl, g_OnScreenPropList[i], s_passFlags[i], renderpass);
            }
        }
    } else {
        for (s32 k = 0; k < g_OnScreenPropCount; k++) {
            PropRecord* prop = g_OnScreenPropList[backwards ? g_OnScreenPropCount - 1 - k : k];
            if (drawingRoom(prop) == roomid) {
                gdl = renderPassOf(gdl, prop, prop->flags, renderpass);
            }
        }
    }
    return bgScissorCurrentPlayerViewDefault(gdl);
}

s32 chrpropIsFarFromPlayers(PropRecord* prop) {
    const s32 count = getPlayerCount();
    for (s32 i = 0; i < count; i++) {
        const player* p = g_playerPointers[i];
        if (p == nullptr || p->prop == nullptr) {
            continue;
        }
        const f32 dx = p->prop->pos.x - prop->pos.x;
        const f32 dy = p->prop->pos.y - prop->pos.y;
        const f32 dz = p->prop->pos.z - prop->pos.z;
        if (dx * dx + dy * dy + dz * dz < kNearPlayerDist * kNearPlayerDist) {
            return 0;
        }
    }
    return 1;
}

void chraiGetPropRoomIds(PropRecord* prop, s32* roomids) {
    s32 n = 0;
    if (prop->stan != nullptr) {
        if (prop->type == PROP_TYPE_VIEWER && prop->chr == nullptr) {
            roomids[n++] = prop->stan->room;
        } else {
            for (s32 i = 0; i < kPropRoomsLen - 1 && prop->rooms[i] != kPropRoomsEnd; i++) {
                roomids[n++] = prop->rooms[i];
            }
        }
    }
    roomids[n] = -1;
}
