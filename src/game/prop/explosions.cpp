// Explosions: creation, the sub-stepped tick, damage and the flames' drawing.
#include "game/prop/explosions.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/config.h"
#include "base/random.h"
#include "core/vi.h"
#include "game/chr/chr_hits.h"
#include "game/main/dyn.h"
#include "game/player/items.h"
#include "game/player/movetolv.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvdamage.h"
#include "game/player/tolvtank.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/posvolume.h"
#include "game/prop/prop_standins.h"
#include "game/prop/proppasses.h"
#include "game/prop/propvis.h"
#include "game/prop/roomblocks.h"
#include "game/prop/smoke.h"
#include "game/stage/bg.h"
#include "game/stage/bg_draw.h"
#include "game/stage/bg_rooms.h"
#include "game/stage/lv.h"
#include "game/stage/lvdiff.h"
#include "game/stage/roommtx.h"
#include "game/stage/stan.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "region.h"

// Keeps explosions as props tied both ways to slots of g_ExplosionBuffer: prop->explosion leads to
// the slot, and the slot's prop leads back or is null when free. explosionCreate claims a slot,
// lights the first flame and throws the debris. explosionTick then ages it, lights more flames in
// a growing box and calls explosionInflictDamage until the type's duration is over. The tick only
// counts flames up; explosionRenderPropExplosion gives burnt-out parts back. Damage can tear the
// explosion down in mid-tick, so the two pointers are compared again before the slot is used
// further.
Explosion* g_ExplosionBuffer = nullptr;
s32 g_ExplosionBufferLen = 0;
s32 g_NumExplosionEntries = 0;

namespace {

using Types = std::array<s_explosiontype, kExplosionTypes>;

// The brace list is positional and must follow the member order of s_explosiontype. Many
// neighbours are f32, so a swapped pair would still compile and only show up as odd behaviour.
constexpr s_explosiontype row(f32 hrange, f32 vrange, f32 hchange, f32 vchange, f32 size, f32 range,
                              f32 dmgRange, s16 duration, s16 rate, f32 anim, s16 debris, f32 debrisSize,
                              f32 scatter, f32 hvel, f32 vvel, u8 smoke, u8 sound, f32 damage) {
    return {hrange, vrange, hchange,    vchange, size, range, dmgRange, duration, rate,
            anim,   debris, debrisSize, scatter, hvel, vvel,  smoke,    sound,    damage};
}

// The row index is the type number stored in a slot. Rows 0, 15 and 16 last one tick, so they
// never reach the ages above 7 at which flames spread and damage is dealt; they give just the
// effects of creation. Row 1 lasts longer, but its damage range of 0 hurts nothing.
constexpr Types kTypes60 = {{
    row(0.1f, 0.1f, 0, 0, 0.1f, 0, 0, 1, 1, 1, 0, 0.1f, 0, 0, 0, 0, 0, 0),
    row(1, 1, 0, 0, 1, 0, 0, 30, 1, 1, 10, 5, 0, 2, 6, 7, 0, 0),
    row(20, 20, 0, 0, 30, 50, 50, 80, 1, 3, 40, 6, 5, 0.7f, 6, 2, 181, 0.125f),
    row(50, 50, 0, 0, 50, 100, 100, 90, 1, 4, 50, 6, 10, 1, 6, 2, 182, 0.5f),
    row(60, 80, 1, 0.3f, 100, 150, 280, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 1),
    row(60, 120, 1, 0.3f, 150, 200, 310, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 2),
    row(20, 20, 0, 0, 22, 40, 40, 80, 1, 3, 40, 6, 5, 0.7f, 6, 2, 181, 0.5f),
    row(35, 40, 0, 0, 35, 70, 70, 90, 1, 4, 50, 6, 10, 1, 6, 2, 182, 1),
    row(50, 80, 1, 0.3f, 50, 100, 220, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 2),
    row(60, 120, 1, 0.3f, 50, 130, 230, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 2),
    row(40, 40, 0.4f, 0.2f, 70, 100, 180, 170, 4, 5, 120, 6, 30, 2.5f, 6, 4, 174, 1),
    row(50, 50, 0.6f, 0.4f, 100, 150, 260, 180, 1, 4, 150, 6, 30, 3, 6, 4, 172, 2),
    row(70, 60, 1, 0.6f, 150, 225, 320, 180, 2, 5, 150, 6, 30, 4, 12, 5, 172, 4),
    row(80, 60, 2, 0.7f, 200, 300, 480, 180, 2, 5, 200, 6, 30, 6, 15, 6, 173, 4),
    row(50, 50, 0, 0, 120, 200, 400, 150, 4, 4, 150, 6, 30, 3, 6, 4, 173, 4),
    row(1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 150, 6, 30, 2.5f, 6, 7, 170, 0),
    row(1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 100, 6, 30, 2.5f, 6, 7, 170, 0),
    row(80, 60, 15, 5, 1500, 2200, 3600, 300, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4),
    row(80, 60, 3, 1, 300, 450, 640, 60, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4),
    row(90, 75, 2.5f, 0.87f, 250, 375, 600, 180, 2, 5, 200, 6, 30, 6, 15, 6, 173, 4),
    row(160, 120, 6, 2, 600, 450, 640, 60, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4),
}};

// The 50 Hz program grows faster for fewer ticks.
struct Pal {
    // Index of the kTypes60 row to patch; it must be below kExplosionTypes.
    s32 type;
    f32 hchange, vchange;
    s16 duration;
};
// Type 4 shows the trade: 1.0 per tick over 120 ticks and 1.2 per tick over 100 ticks both widen
// the box by 120. Types without an entry here (0, 15 and 16) keep their 60 Hz row.
constexpr Pal kPal[] = {
    {1, 0, 0, 25},         {2, 0, 0, 67},          {3, 0, 0, 75},         {4, 1.2f, 0.36f, 100},
    {5, 1.2f, 0.36f, 100}, {6, 0, 0, 67},          {7, 0, 0, 75},         {8, 1.2f, 0.36f, 100},
    {9, 1.2f, 0.36f, 100}, {10, 0.5f, 0.24f, 162}, {11, 0.7f, 0.5f, 150}, {12, 1.2f, 0.7f, 150},
    {13, 2.4f, 0.9f, 150}, {14, 0, 0, 125},        {17, 18, 6, 250},      {18, 3.6f, 1.2f, 50},
    {19, 3, 1, 150},       {20, 7.2f, 2.4f, 50},
};

// Runs at compile time, so the choice of region costs nothing in play. Only growth and duration
// are replaced; flame rate, damage and debris stay the same in both tables.
constexpr Types regionTypes() {
    Types t = kTypes60;
    if constexpr (kRegion.pal) {
        for (const Pal& p : kPal) {
            t[p.type].hchange = p.hchange;
            t[p.type].vchange = p.vchange;
            t[p.type].duration = p.duration;
        }
    }
    return t;
}
constexpr Types kTypes = regionTypes();

// Marker for "no scorch" in the slot's pos.x. It is compared for exact equality, so the setter and
// the test must both use this constant.
constexpr f32 kNoScorch = 999999.9f;
constexpr f32 kTwoPi = 6.2831855f;
// Ceiling on the ticks one call may catch up on. After a longer frame the explosion simply ages by
// 15 and runs a little late.
constexpr s32 kMostSubSteps = 15;
constexpr s32 kExplosionDamageItem = ITEM_REMOTEMINE; // 29
constexpr u32 kObjNoExplosionDamage = 0x1000;
constexpr u32 kObjFlags2NoExplosionDamage = PROPFLAG2_LINKEDTOSAFE | 0x200000;
constexpr s16 kFlameTexels = 55 * 32;

// Scales a 32-bit random number to the range 0 to 1. Conversion to f32 can round the largest
// values up to exactly 1, so it must not be turned into an array index without a clamp.
f32 rnd() {
    return static_cast<f32>(randomGetNext()) * (1.0f / 4294967296.0f);
}

using gbi::put;
using gbi::hostAddr;

bool qolExplosionLimit() {
    double v = 0.0;
    return configGetValue("Game.QoLExplosionLimit", &v) && v != 0.0;
}

// Falls back to row 0 for a type outside the table, so the tick and the drawing can index without
// a test of their own.
const s_explosiontype& typeOf(const Explosion* e) {
    const s32 t = e->explosion_type;
    return g_ExplosionTypes[t >= 0 && t < kExplosionTypes ? t : 0];
}

// Radius and spin are stored together: size and rot are the cosine and sine of a random angle
// times the radius s, which is 1 to 1.5 times baseSize. An angle of 0 gives (s, 0), a quarter turn
// gives (0, s). Setting frame to 1 is what marks the part as taken.
void lightFlame(ExplosionPart* part, const coord3d& pos, f32 baseSize) {
    const f32 s = (1.0f + rnd() * 0.5f) * baseSize;
    const f32 a = rnd() * kTwoPi;
    part->frame = 1;
    part->size = std::cos(a) * s;
    part->rot = std::sin(a) * s;
    part->pos = pos;
}

// Whether this frame crosses an even tick: the pace of one-tick frames' flames and shakes.
bool frameAdvances() {
    if (g_ClockTimer > 1) {
        return true;
    }
    // With one tick per frame this is true on even timer values only: timer 10 compares 5 with 4
    // and passes, timer 11 compares 5 with 5 and does not.
    return (g_GlobalTimer / 2) != ((g_GlobalTimer - g_ClockTimer) / 2);
}

// The smoke an explosion leaves: from its source when that stands on a tile, else from itself.
void startSmoke(Explosion* e, const s_explosiontype& T) {
    PropRecord* prop = e->prop;
    PropRecord* src = e->source;
    const s32 fixed = prop->flags & PROPFLAG_FIXEDROOMS;
    if (src != nullptr && src->stan != nullptr) {
        coord3d at = src->pos;
        if ((src->type == PROP_TYPE_OBJ || src->type == PROP_TYPE_DOOR || src->type == PROP_TYPE_WEAPON) &&
            src->obj != nullptr) {
            // For objects the position comes from the object record's runtime_pos, the same field
            // explosionInflictDamage measures from, rather than from the prop.
            at = src->obj->runtime_pos;
        }
        explosionCreateSmoke(&at, src->stan, T.smoketype, src->rooms, fixed);
    } else {
        explosionCreateSmoke(&prop->pos, prop->stan, T.smoketype, prop->rooms, fixed);
    }
}

bool isObjectProp(const PropRecord* p) {
    return p->type == PROP_TYPE_OBJ || p->type == PROP_TYPE_DOOR || p->type == PROP_TYPE_WEAPON;
}

} // namespace

// A plain array cannot be initialised from a std::array, so each row is listed. A type added to
// the table needs an entry here as well, or its row is left all zero.
const s_explosiontype g_ExplosionTypes[kExplosionTypes] = {
    kTypes[0],  kTypes[1],  kTypes[2],  kTypes[3],  kTypes[4],  kTypes[5],  kTypes[6],
    kTypes[7],  kTypes[8],  kTypes[9],  kTypes[10], kTypes[11], kTypes[12], kTypes[13],
    kTypes[14], kTypes[15], kTypes[16], kTypes[17], kTypes[18], kTypes[19], kTypes[20],
};

s32 explosionCreate(PropRecord* source, coord3d* target_pos, StandTile* target_stan, s16 explosion_type,
                    s32 makescorch, s32 player, u8* rooms, s32 fixedrooms) {
    // 1
    Explosion* e = nullptr;
    // The first slot without a prop is taken. Nothing has been changed before this search
    // succeeds, so a full or unallocated pool returns 0 without side effects.
    for (s32 i = 0; g_ExplosionBuffer != nullptr && i < g_ExplosionBufferLen; i++) {
        if (g_ExplosionBuffer[i].prop == nullptr) {
            e = &g_ExplosionBuffer[i];
            break;
        }
    }
    if (e == nullptr) {
        return 0;
    }
    if (explosion_type < 0 || explosion_type >= kExplosionTypes) {
        explosion_type = 0; // a type outside the table would read past it
    }
    const s_explosiontype& T = g_ExplosionTypes[explosion_type];
    // 2
    PropRecord* prop = chrpropAllocate();
    // 3
    if (explosion_type != 1 && explosion_type != 16) {
        // The countdown is set, not added to, so several explosions at once do not lengthen the
        // shake. Types 1 and 16 leave it alone.
        g_NumExplosionEntries = 6;
    }
    // 4
    if (T.sndID != 0) {
        ALSoundState* h = sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), T.sndID, nullptr);
        chrobjSndCreatePostEventDefault(h, target_pos);
    }
    // 5
    if (prop == nullptr) {
        // The slot's prop is still null here, so the slot stays free although the call reports 1.
        return 1;
    }
    // 6
    prop->type = PROP_TYPE_EXPLOSION;
    prop->explosion = e;
    prop->flags |= PROPFLAG_ONSCREEN;
    if (fixedrooms) {
        prop->flags |= PROPFLAG_FIXEDROOMS;
    }
    prop->stan = target_stan;
    prop->pos = *target_pos;
    s32 n = 0;
    // Stops one entry short of the array so that the end marker always fits; a null list gives an
    // empty one.
    for (; rooms != nullptr && n < kPropRoomsLen - 1 && rooms[n] != kPropRoomsEnd; n++) {
        prop->rooms[n] = rooms[n];
    }
    prop->rooms[n] = kPropRoomsEnd;
    // The prop's type, position and rooms are filled in before it is made active, so nothing that
    // walks the active props meets a half-built one.
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);
    // 7
    e->prop = prop;
    e->explosion_type = static_cast<s8>(explosion_type);
    e->unk3CD = static_cast<s8>(makescorch);
    e->age = 0;
    // Below any age, so the first damage call is let through.
    e->unk3CA = -1;
    e->source = source;
    e->player = static_cast<s8>(player);
    // 8
    e->pos.x = kNoScorch;
    if (makescorch) {
        // The scorch goes under the source when that stands on a tile, otherwise under the target.
        // In both cases the height is taken from the tile and raised by 4, not from the blast,
        // which may be in the air.
        if (source != nullptr && source->stan != nullptr) {
            e->pos = source->pos;
            e->pos.y = stanGetPositionYValue(source->stan, source->pos.x, source->pos.z) + 4.0f;
            e->room = static_cast<s16>(getTileRoom(source->stan));
        } else if (target_stan != nullptr) {
            e->pos = *target_pos;
            e->pos.y = stanGetPositionYValue(target_stan, target_pos->x, target_pos->z) + 4.0f;
            e->room = static_cast<s16>(getTileRoom(target_stan));
        }
        // With no tile at all there is no floor to scorch: the position stays "none".
    }
    // 9 to 11
    if (qolExplosionLimit()) {
        // Part 0 is left out because it is lit right after this anyway.
        for (s32 i = 1; i < kExplosionParts; i++) {
            e->parts[i].frame = 0;
        }
    }
    // This flame appears at the exact target at once; the tick adds none until the age has passed
    // 7.
    lightFlame(&e->parts[0], *target_pos, T.explosion_size);
    // 12
    for (s32 i = 0; i < T.numshrapnelbits; i++) {
        explosionInitFlyingParticles(target_pos, T.shrapnel_scatter_dist, T.shrapnel_hvel, T.shrapnel_vvel,
                                     T.shrapnel_size);
    }
    // 13
    if (getPlayerCount() > 1) {
        // With more than one player, active smokes get the duration of their table row again.
        // Types 7 to 9 keep what they have, and types outside the table are skipped before the
        // lookup.
        for (s32 i = 0; g_SmokeBuffer != nullptr && i < g_SmokeBufferLen; i++) {
            Smoke& s = g_SmokeBuffer[i];
            if (s.prop != nullptr && (s.smoke_type < 7 || s.smoke_type > 9) && s.smoke_type >= 0 &&
                s.smoke_type < kSmokeTypes) {
                s.duration = g_SmokeTypes[s.smoke_type].duration;
            }
        }
    }
    return 1;
}

// Spreading and damage run once per call, using the age before the call, while ageing runs once
// per elapsed tick. A paused clock (0 ticks) changes nothing.
s32 explosionTick(PropRecord* prop) {
    Explosion* e = prop->explosion;
    const s32 t = g_ClockTimer;
    if (e == nullptr || t <= 0) {
        return TICKOP_NONE;
    }
    const s32 n = t >= kMostSubSteps ? kMostSubSteps : t;
    const s_explosiontype& T = typeOf(e);
    // 1
    if (e->age > 7 && e->age < T.duration) {
        // In the 60 Hz table type 4 at age 60 has a box 1 * 60 + 60 = 120 wide and 0.3 * 60 + 80 =
        // 98 high.
        f32 hr = T.hchange * e->age + T.hrange;
        f32 vr = T.vchange * e->age + T.vrange;
        // Type 14 climbs 10 units per tick up to age 31, then spreads as a flat disc 20 high. The
        // disc is 139 wide at age 33 and stops growing at 300, from age 87 on.
        if (e->explosion_type == 14) {
            if (e->age <= 31) {
                prop->pos.y += 10.0f * n;
            } else if (e->age > 32) {
                hr = std::min(300.0f, 3.0f * e->age + 40.0f);
                vr = 20.0f;
            }
        }
        if (frameAdvances()) {
            // Integer division makes the rate climb in steps. Type 4 in the 60 Hz table (rate 2,
            // duration 120) gets k = 0 and lights one flame per pass up to age 59, then k = 1 and
            // two flames. As age stays below duration, a pass lights at most propagationrate
            // flames.
            const s32 k = T.propagationrate * e->age / T.duration;
            for (s32 i = 0; i <= k; i++) {
                ExplosionPart* part = nullptr;
                for (ExplosionPart& p : e->parts) {
                    if (p.frame == 0) {
                        part = &p;
                        break;
                    }
                }
                if (part == nullptr) {
                    break; // flames nobody has drawn yet hold every part
                }
                coord3d at = prop->pos;
                at.x += (rnd() - 0.5f) * hr;
                at.y += (rnd() - 0.5f) * vr;
                at.z += (rnd() - 0.5f) * hr;
                lightFlame(part, at, T.explosion_size);
            }
        }
        // Flame centres lie within half the box, and 1.5 times the base size is the largest radius
        // lightFlame picks, so these extents enclose the flames being lit. The room list must be
        // renewed before the damage call, which searches by it.
        const f32 hx = hr * 0.5f + 1.5f * T.explosion_size;
        const f32 vx = vr * 0.5f + 1.5f * T.explosion_size;
        coord3d lo = {{prop->pos.x - hx, prop->pos.y - vx, prop->pos.z - hx}};
        coord3d hi = {{prop->pos.x + hx, prop->pos.y + vx, prop->pos.z + hx}};
        chrpropUpdateRoomList(prop, &lo, &hi, hx);
        // Moves in a straight line from explosion_range to dmg_range. Type 4 at age 60 of 120
        // reaches 150 + 60 * 130 / 120 = 215.
        const f32 range =
            T.explosion_range + e->age * (T.dmg_range - T.explosion_range) / static_cast<f32>(T.duration);
        explosionInflictDamage(prop, range, range);
        // Damage may have set off a chain that released or reused this slot. The explosion is then
        // no longer this prop's, so nothing more is aged and no free is requested.
        if (prop->explosion != e || e->prop != prop) {
            return TICKOP_NONE;
        }
    }
    // 2
    const s32 smokeAge = e->explosion_type == 14 ? 15 : T.duration - 20;
    // Smoke and scorch are tied to one exact age. Stepping a tick at a time means a frame of
    // several ticks cannot jump over it, and each happens once. For types with a duration of 1
    // neither age is ever reached, since the age is at least 1 here.
    for (s32 step = 0; step < n; step++) {
        e->age++;
        for (ExplosionPart& p : e->parts) {
            if (p.frame > 0) {
                p.frame++;
            }
        }
        if (e->age == smokeAge) {
            startSmoke(e, T);
        }
        if (e->age == T.duration / 2 && e->unk3CD && e->pos.x != kNoScorch) {
            coord3d at = e->pos;
            explosionScorchTick(&at, 4.0f * T.explosion_size, e->room);
        }
    }
    // 3
    if (e->age >= T.duration + static_cast<s32>(16.0f * T.flareanimspeed)) {
        // The slot is released here, and the return value asks the caller to free the prop.
        e->prop = nullptr;
        return TICKOP_FREE;
    }
    return TICKOP_NONE;
}

s32 explosionChrpropExplosionTick(PropRecord* prop) {
    prop->zDepth = depthKey(prop->pos);
    return 0;
}

void explosionInflictDamage(PropRecord* prop, f32 hr, f32 vr) {
    Explosion* e = prop->explosion;
    const s_explosiontype& T = typeOf(e);
    // 1
    if (e->age < e->unk3CA) {
        return;
    }
    e->unk3CA = static_cast<s16>(e->age + T.duration / 4);
    // A range of 0 (the bullet puff) reaches nothing: closeness would divide by it.
    if (!(hr > 0.0f) || !(vr > 0.0f)) {
        return;
    }
    // 2: copied, since damage may start other explosions that search rooms themselves.
    s32 roomids[kPropRoomsLen];
    chraiGetPropRoomIds(prop, roomids);
    s16 rooms[kPropRoomsLen];
    // Narrows the ids and copies the negative end marker too, then stops; entries behind it are
    // never set. The last entry is forced to -1 below, so the list ends even when it is full.
    for (s32 i = 0; i < kPropRoomsLen; i++) {
        rooms[i] = static_cast<s16>(roomids[i]);
        if (roomids[i] < 0) {
            break;
        }
    }
    rooms[kPropRoomsLen - 1] = -1;
    // The result arrives in the shared array ptr_list_object_lookup_indices, which the next search
    // overwrites.
    roomGetProps(rooms);
    s16 found[kPropLookupEntries];
    s32 count = 0;
    while (count < kPropLookupEntries - 1 && ptr_list_object_lookup_indices[count] >= 0) {
        found[count] = ptr_list_object_lookup_indices[count];
        count++;
    }
    // Taken once, so that every victim of this round is measured from the same point even if the
    // prop changes in a chain reaction.
    const coord3d centre = prop->pos;
    for (s32 i = 0; i < count; i++) {
        PropRecord* p = &g_Props[found[i]];
        if (p == e->source || p->timetoregen != 0) {
            continue;
        }
        const bool object = isObjectProp(p);
        if (object && p->obj == nullptr) {
            continue;
        }
        // 3
        const coord3d at = object ? p->obj->runtime_pos : p->pos;
        const f32 d1 = at.x - centre.x, d2 = at.y - centre.y, d3 = at.z - centre.z;
        // The reach is a box, not a sphere: each axis is tested alone.
        if (std::fabs(d1) > hr || std::fabs(d2) > vr || std::fabs(d3) > hr) {
            continue;
        }
        // Closeness is 1 at the centre and 0 at the faces of the box, set by the worst axis. With
        // ranges of 200 and offsets of 50, 100 and 20 the axes give 0.75, 0.5 and 0.9, so c is
        // 0.5. Objects take damage in proportion to c plus up to half as much again at random;
        // characters and players take c squared, here 0.25.
        const f32 c =
            std::min({1.0f - std::fabs(d1) / hr, 1.0f - std::fabs(d2) / vr, 1.0f - std::fabs(d3) / hr});
        if (object) {
            // 4
            ObjectRecord* obj = p->obj;
            if ((obj->runtime_bitflags & kObjNoExplosionDamage) ||
                (obj->flags2 & kObjFlags2NoExplosionDamage)) {
                continue;
            }
            const f32 damage = c * T.damage * (1.0f + rnd() * 0.5f);
            // A copy is passed because the callee takes a pointer it could write through.
            coord3d pos = obj->runtime_pos;
            maybe_detonate_object_and_its_children(p, damage, &pos, kExplosionDamageItem, e->player);
        } else if (p->type == PROP_TYPE_CHR) {
            // 5
            if (p->chr != nullptr) {
                coord3d pos = centre;
                chrlvExplosionDamage(p->chr, &pos, c * c * T.damage, 1);
            }
        } else if (p->type == PROP_TYPE_VIEWER) {
            // 6
            const s32 victim = getPlayerPointerIndex(p);
            // Checked before set_cur_player, which needs a real player number.
            if (victim < 0) {
                continue;
            }
            f32 damage = c * c * T.damage;
            if (getPlayerCount() == 1) {
                damage *= g_SpExplosionDamageMult;
            }
            f32 x = d1, z = d3;
            const f32 len = std::sqrt(x * x + z * z);
            // Turns the offset into a horizontal unit direction away from the blast. A player
            // straight above or below keeps (0, 0), which avoids a division by zero.
            if (len != 0.0f) {
                x /= len;
                z /= len;
            }
            // The tank test and the damage call take no victim argument and work on the current
            // player, so the victim is made current for them. The old number must be put back,
            // since the tick goes on for whoever was current.
            const s32 was = get_cur_playernum();
            set_cur_player(victim);
            if (isTolvInTank()) {
                damage *= 2.0f;
            }
            record_damage_kills(damage, x, z, e->player, 1);
            set_cur_player(was);
        }
        if (e->prop != prop) {
            return; // the slot went with a chain reaction's teardown
        }
    }
}

Gfx_le* explosionRenderPart(ExplosionPart* part, Gfx_le* gdl, coord3d* roomorigin) {
    const coord3d* eye = tolvviewGetCurrentPlayersPosition();
    const Mtxf* v2w = currentPlayerGetViewToWorldMtxf();
    auto* v = static_cast<Vertex*>(dynAllocateVertices(4));
    if (eye == nullptr || v2w == nullptr || v == nullptr) {
        return gdl;
    }
    coord3d rel = {{part->pos.x - eye->x, part->pos.y - eye->y, part->pos.z - eye->z}};
    const f32 d = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    // Pulled towards the viewer so that near walls do not cut the flame.
    f32 f = 0.5f;
    // Halves the distance up to 200 units and beyond that moves the flame exactly 100 units
    // nearer. At 400 units f is 0.75, so it is placed at 300. Size shrinks by the same factor,
    // which keeps its size on screen. At distance 0 the flame collapses to a point.
    if (d == 0.0f) {
        f = 0.0f;
    } else if (d * 0.5f > 100.0f) {
        f = (d - 100.0f) / d;
    }
    const f32 size = part->size * f;
    const f32 rot = part->rot * f;
    const f32* r = v2w->m[0];
    const f32* u = v2w->m[1];
    coord3d e1, e2;
    // e1 and e2 are the view's right and up vectors turned by the flame's angle, at right angles
    // to each other and equally long. The corners below are e1, e2, -e1 and -e2, so the radius
    // runs from centre to corner.
    for (s32 a = 0; a < 3; a++) {
        e1.f[a] = r[a] * size + u[a] * rot;
        e2.f[a] = -r[a] * rot + u[a] * size;
    }
    const f32 sign[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const s16 st[4][2] = {{0, 0}, {kFlameTexels, 0}, {kFlameTexels, kFlameTexels}, {0, kFlameTexels}};
    const f32 scale = get_room_data_float1();
    for (s32 i = 0; i < 4; i++) {
        v[i] = {};
        for (s32 a = 0; a < 3; a++) {
            const f32 world = eye->f[a] + rel.f[a] * f + e1.f[a] * sign[i][0] + e2.f[a] * sign[i][1];
            const f32 local = world * scale - roomorigin->f[a];
            // Vertex coordinates are 16-bit. Clamping keeps a flame far from its room's origin
            // from wrapping round to the other side.
            v[i].coord.s[a] = static_cast<s16>(std::clamp(local, -32768.0f, 32767.0f));
        }
        v[i].s = st[i][0];
        v[i].t = st[i][1];
        v[i].r = v[i].g = v[i].b = v[i].a = 255;
    }
    gdl = put(gdl, 0x04300040u, hostAddr(v));
    return put(gdl, 0xB1000032u, 0x00002010u);
}

Gfx_le* explosionRenderPropExplosion(PropRecord* prop, Gfx_le* gdl, s32 withalpha) {
    if (!withalpha) {
        return gdl;
    }
    Explosion* e = prop->explosion;
    if (e == nullptr) {
        return gdl;
    }
    const s_explosiontype& T = typeOf(e);
    const s32 room = prop->rooms[0];
    const bool drawable =
        room != kPropRoomsEnd && g_BgRoomTable != nullptr && room < g_MaxNumRooms && room < bgRoomTableRows();
    // The room number indexes g_BgRoomTable below, so all bounds are tested first. A failed test
    // skips the drawing only; the clean-up at the end still runs.
    if (drawable) {
        // 1
        bbox2d box{};
        if (getPropCombinedRoomsBBox2D(prop, &box) && box.minx < box.maxx && box.miny < box.maxy) {
            gdl = bgScissorCurrentPlayerViewF(gdl, box.minx, box.miny, box.maxx, box.maxy);
        } else {
            gdl = bgScissorCurrentPlayerViewDefault(gdl);
        }
        gdl = put(gdl, 0xB7000000u, 0x2000u);
        // Replaces the projection matrix while the flames are drawn. Step 3 issues the same
        // command with the player's own matrix, so whatever is drawn next is not affected.
        gdl = put(gdl, 0x01030040u, hostAddr(get_TOLVdata_field_10E0()));
        gdl = applyRoomMatrixToDisplayList(gdl, room);
        // Must belong to the room whose matrix was just applied, because explosionRenderPart
        // subtracts it to make the vertices relative to that room.
        coord3d origin = g_BgRoomTable[room].pos;
        // 2: the oldest frames first.
        for (s32 k = kExplosionFlameFrames - 1; k >= 0; k--) {
            // Five images serve the fifteen frames, three frames each.
            sImageTableEntry* image =
                scattered_explosions != nullptr ? &scattered_explosions[k / 3] : nullptr;
            texSelect(&gdl, image, 4, ZBUF_SURFACE, 0);
            for (ExplosionPart& p : e->parts) {
                // At a speed of 5, flame ticks 1 to 5 give frame 0, tick 6 gives 1 and tick 75
                // gives 14. From tick 76 on no k matches and the flame is not drawn.
                if (p.frame > 0 && static_cast<s32>((p.frame - 1) / T.flareanimspeed) == k) {
                    gdl = explosionRenderPart(&p, gdl, &origin);
                }
            }
        }
        // 3
        gdl = put(gdl, 0x01030040u, hostAddr(currentPlayerGetProjectionMatrix()));
    }
    // 4
    const s32 life = static_cast<s32>(kExplosionFlameFrames * T.flareanimspeed);
    // Parts return to the pool here, not in the tick, so an explosion that is not rendered in the
    // alpha pass keeps its burnt-out parts taken.
    for (ExplosionPart& p : e->parts) {
        if (p.frame > life) {
            p.frame = 0;
        }
    }
    return gdl;
}
