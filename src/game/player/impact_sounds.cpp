// Impact sounds: the handle pool, the sound tables, hits on props, the ear whistle and the
// surface sounds of the textures hit.
#include "game/player/impact_sounds.h"

#include "audio/music.h"
#include "audio/sfx.h"
#include "base/random.h"
#include "game/player/items.h"
#include "game/prop/chrprop.h"
#include "game/prop/posvolume.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"

// Picks a sound number for a hit, from the item, the kind of prop or the texture, and plays it
// through a pool of four slots. Each caller first asks for a free slot and stays silent if there
// is none, so a burst of hits never cuts off a sound already playing. A hit on a prop can use two
// slots, one for the hit and one for the surface. The pool is shared by all these sounds.
ALSoundState* g_ImpactSfxStates[kImpactSfxStates] = {};

// Repeats are weights for an even pick: 27 to 30 appear three times each, so each has 3 chances in
// 20, against 1 in 20 for each of 35 to 42.
s16 ricochet_sounds_small[20] = {27, 28, 29, 30, 27, 28, 29, 30, 27, 28,
                                 29, 30, 35, 36, 37, 38, 39, 40, 41, 42};
s16 ricochet_sounds_large[36] = {19, 20, 21, 22, 23, 24, 25, 26, 23, 24, 25, 26, 23, 24, 25, 26, 31, 32,
                                 32, 33, 31, 32, 32, 33, 31, 32, 32, 33, 35, 36, 37, 38, 39, 40, 41, 42};
s16 punch_sounds[3] = {47, 48, 49};
s16 bullet_flesh_sounds[2] = {69, 69};
s16 laser_ricochet_sounds[2] = {92, 93};
s16 ear_whistle_sounds[5] = {164, 165, 166, 167, 168};

void (*g_ImpactSoundObserver)(s32 sound, s32 handle) = nullptr;

namespace {

// The remainder uses the array's own length, so a table can grow without a change here.
template <size_t N> s16 pick(const s16 (&table)[N]) {
    return table[randomGetNext() % N];
}

// Items whose hits on props make no impact sound: the watch laser, the mines and the like.
bool silentOnProps(s32 item) {
    switch (item) {
    case 23:
    case 27:
    case 28:
    case 29:
    case 33:
    case 34:
    case 47:
    case 48:
    case 60:
        return true;
    default:
        return false;
    }
}

bool validItem(s32 item) {
    return item >= 0 && item < ITEM_IDS_MAX;
}

} // namespace

// Returns the slot's address because sndPlaySfx takes it. Nothing is reserved: two calls with no
// sound started between them give the same slot.
ALSoundState** gunGetFreeSfxState(void) {
    for (ALSoundState*& s : g_ImpactSfxStates) {
        if (!s) {
            return &s;
        }
    }
    return nullptr;
}

ALSoundState* impactPlay(ALSoundState** slot, s32 sound, coord3d* pos) {
    if (g_ImpactSoundObserver) {
        // The subtraction gives the index 0 to 3, so `slot` must point into the pool. The observer
        // runs before the sound starts and also hears of sounds that then fail to start.
        g_ImpactSoundObserver(sound, static_cast<s32>(slot - g_ImpactSfxStates));
    }
    ALSoundState* s =
        sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), static_cast<s16>(sound), slot);
    if (s && pos) {
        chrobjSndCreatePostEventDefault(s, pos);
    }
    return s;
}

void impactPlaySurfaceSound(s32 texture, coord3d* pos) {
    // Also filters the -1 that stands for no texture.
    if (texture < 0 || !g_Textures || texture >= g_TexturesCount) {
        return;
    }
    // The nibble has 16 values and the table fewer types.
    const u32 type = imageEntryHitSound(g_Textures[texture]);
    if (type >= static_cast<u32>(HIT_TYPE_COUNT)) {
        return;
    }
    const image_sound* sounds = g_HitTypeSounds[type];
    if (!sounds || !sounds->sfx || sounds->sfx_len <= 0) {
        return;
    }
    ALSoundState** slot = gunGetFreeSfxState();
    if (!slot) {
        return;
    }
    impactPlay(slot, sounds->sfx[randomGetNext() % static_cast<u32>(sounds->sfx_len)], pos);
}

void recall_joy2_hits_edit_detail_edit_flag(s32 item, PropRecord* prop, s32 texture) {
    // A clock step of zero means no game time has passed, and then the hit is silent.
    if (!validItem(item) || silentOnProps(item) || g_ClockTimer <= 0 || !prop) {
        return;
    }
    if (ALSoundState** slot = gunGetFreeSfxState()) {
        s32 sound;
        if (prop->type == PROP_TYPE_CHR || prop->type == PROP_TYPE_PLAYER || prop->type == PROP_TYPE_VIEWER) {
            // Knife and fist have their own sounds on characters; all other items that get here,
            // the laser included, use the flesh table, whose two entries are both 69.
            sound = item == ITEM_KNIFE  ? kSfxKnifeHit
                    : item == ITEM_FIST ? pick(punch_sounds)
                                        : pick(bullet_flesh_sounds);
        } else {
            sound = item == ITEM_LASER ? kSfxLaserOnProp : pick(ricochet_sounds_small);
        }
        impactPlay(slot, sound, &prop->pos);
    }
    // Asks for its own slot after the hit sound, so the hit sound has first claim on a nearly full
    // pool.
    impactPlaySurfaceSound(texture, &prop->pos);
}

void sub_GAME_7F064720(coord3d* point) {
    if (ALSoundState** slot = gunGetFreeSfxState()) {
        impactPlay(slot, kSfxImpactAtPoint, point);
    }
}

void sub_GAME_7F064934(s32 item) {
    if (item == ITEM_LASER || item == ITEM_WATCHLASER) {
        return;
    }
    if (ALSoundState** slot = gunGetFreeSfxState()) {
        // Without a position no distance volume is set up.
        impactPlay(slot, pick(ear_whistle_sounds), nullptr);
    }
}
