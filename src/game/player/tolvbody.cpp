// The player's body prop tick: scripted and free-move views let the body act as a character,
// in a match another player's body is animated from that player's movement.
#include "game/player/tolvbody.h"

#include <cmath>

#include "base/random.h"
#include "debug/debugmenu.h"
#include "game/chr/chr_collision.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrai.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrrecord.h"
#include "game/chr/chrslots.h"
#include "game/model/animation_table.h"
#include "game/math/matrix.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"
#include "game/model/modelanim.h"
#include "game/model/modelmgr.h"
#include "game/model/modelmtx.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/playerview.h"
#include "game/player/tolvcollide.h"
#include "game/player/tolvintro.h"
#include "game/prop/chrprop.h"
#include "game/prop/objects.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propinteract.h"
#include "game/stage/stage_init.h"
#include "kernel/port_addr.h"

namespace {

constexpr f32 kDegToRad = 3.14159265358979f / 180.0f;
constexpr f32 kTwistStep = 15.0f;
constexpr f32 kTwistMax = 90.0f;
constexpr f32 kBlend = 16.0f;
constexpr s32 kHeadSwitch = 4;                       // the body file's switch that holds the head
constexpr f32 kEyeAhead = 7.0f;                      // the eye sits this far in front of the head joint
constexpr u16 kHiddenBodyDrawn = CHRHIDDEN_FREEZE;   // set once the body was ticked this frame
constexpr u16 kHiddenNoShoulderAim = CHRHIDDEN_0400; // the shoulders do not aim

PlayerBodyAnimSource s_source = nullptr;

// An offset resolves only through an entry of the character table, so an empty table (the
// programs carry none) or an offset the data lacks plays nothing.
ModelAnimation* tableAnimation(s32 offset) {
    if (offset < 0 || ptr_animation_table == nullptr ||
        static_cast<u32>(offset) >= ptr_animation_table_size) {
        return nullptr;
    }
    // The table holds 32-bit console addresses, so the offset is turned into one before the
    // comparison. A zero entry ends the list, and a match is converted back to a host pointer.
    const u32 addr = osVirtualToPhysical(ptr_animation_table) + static_cast<u32>(offset);
    for (s32 i = 0; animation_table_ptrs1[i] != 0; i++) {
        if (static_cast<u32>(animation_table_ptrs1[i]) == addr) {
            return static_cast<ModelAnimation*>(portConToHost(addr));
        }
    }
    return nullptr;
}

bool isFirstOfShuffle() {
    return get_player_position_in_shuffled(get_cur_playernum()) == 0;
}

// Each viewer ticks every other player's body, so the frame is counted at the lowest-numbered
// of them only: once a frame, however many players there are.
bool isFirstOtherBody(s32 playernum) {
    // With players 0, 1 and 2, viewer 0 counts at body 1, while viewers 1 and 2 count at body 0.
    // The viewer is skipped because its own body never reaches tickOtherBody.
    const s32 viewer = get_cur_playernum();
    for (s32 i = 0; i < kMaxPlayers; i++) {
        if (i != viewer && g_playerPointers[i] != nullptr) {
            return i == playernum;
        }
    }
    return false;
}

bool isDeathAnimation(const ModelAnimation* anim) {
    if (anim == nullptr) {
        return false;
    }
    for (s32 i = 0; i < g_tolvviewTolvDeathAnimationsCount; i++) {
        if (playerBodyAnimation(g_tolvviewTolvDeathAnimations[i]) == anim) {
            return true;
        }
    }
    return false;
}

// Called on every animated tick of a dead player, so a death animation already on the model must
// stop a new random pick from restarting it. A pick that resolves to null starts nothing, and the
// next tick draws again.
void startDeath(Model* model) {
    const s32 n = g_tolvviewTolvDeathAnimationsCount;
    if (n <= 0 || isDeathAnimation(model->anim)) {
        return;
    }
    const s32 i = static_cast<s32>(randomGetNext() % static_cast<u32>(n));
    ModelAnimation* anim = playerBodyAnimation(g_tolvviewTolvDeathAnimations[i]);
    if (anim != nullptr) {
        modelSetAnimation(model, anim, 0, 0, 0.5f, kBlend);
    }
}

void playEntry(Model* model, const firing_anim_struct& e, f32 speed, PlayerBodyState& st) {
    ModelAnimation* anim = e.aimtable ? e.aimtable->anim : playerBodyAnimation(e.animoffset);
    if (anim == nullptr) {
        return;
    }
    // The loop frame is compared too, so two entries that share an animation but loop over
    // different parts count as different. When both match, only a changed speed is passed on and
    // the animation does not start over each tick.
    if (model->anim == anim &&
        ((e.loopframe < 0 && !model->animlooping) || e.loopframe == model->animloopframe)) {
        if (st.field_1288 != speed) {
            modelSetAnimSpeed(model, speed, 0);
            st.field_1288 = speed;
        }
        return;
    }
    // No new animation starts while the model still has a second one. Nothing is recorded, so a
    // later tick can start its entry once anim2 is null.
    if (model->anim2 != nullptr) {
        return;
    }
    // The loop frame is also the start frame: an entry with 79 and 87 starts at 79, ends at 87 and
    // loops to 79. With -1 it starts at 0 and no loop is set.
    modelSetAnimation(model, anim, 0, e.loopframe >= 0 ? e.loopframe : 0, speed, kBlend);
    if (e.loopframe >= 0) {
        modelSetAnimLooping(model, e.loopframe, kBlend);
    }
    if (e.endframe >= 0) {
        modelSetAnimEndFrame(model, e.endframe);
    }
    st.players_cur_animation = anim;
    st.field_1288 = speed;
}

// The eye of a body that acts on its own: in front of its head, from this frame's matrices.
// A body whose file has no head switch or whose matrices were not computed leaves the eye alone.
void eyeFromHead(player* p, Model* model) {
    ModelFileHeader* file = model->obj;
    if (file == nullptr || file->Switches == nullptr || file->numSwitches <= kHeadSwitch ||
        file->Switches[kHeadSwitch] == nullptr) {
        return;
    }
    Mtxf* head = modelFindNodeMtx(model, file->Switches[kHeadSwitch], 0);
    Mtxf* toWorld = currentPlayerGetViewToWorldMtxf();
    if (head == nullptr || toWorld == nullptr) {
        return;
    }
    Mtxf world;
    matrix_4x4_multiply(toWorld, head, &world);
    // Row 3 is the head's world position and row 2 its third axis. The axis is not normalised, so
    // a matrix scaled to 0.1 moves the eye by 0.7 units, not 7.
    p->field_488.pos = {{world.m[3][0] + kEyeAhead * world.m[2][0], world.m[3][1] + kEyeAhead * world.m[2][1],
                         world.m[3][2] + kEyeAhead * world.m[2][2]}};
}

void placeBody(PropRecord* prop, const player* p) {
    prop->pos = p->field_488.collision_position;
    prop->stan = p->field_488.current_tile_ptr;
}

// Another player's body in a match: animated from that player's movement.
s32 tickOtherBody(PropRecord* prop, player* p, s32 playernum) {
    ChrRecord* chr = prop->chr;
    Model* model = p->bodyModel;
    PlayerBodyState& st = g_PlayerBodyState[playernum];
    // Both tests are needed: the first picks one viewer, the second one of the bodies that viewer
    // ticks.
    if (isFirstOfShuffle() && isFirstOtherBody(playernum)) {
        g_PlayerTickCount++;
    }
    // After a reset the first counted frame gives 1 and starts nothing; animations begin with the
    // second.
    const bool animate = g_PlayerTickCount >= 2;
    const s32 style = playerBodyCarryStyle(chr);
    const firing_anim_struct* entry = nullptr;
    if (p->tolvdead) {
        if (animate) {
            startDeath(model);
        }
    } else {
        f32 speed = 1.0f;
        const s32 action = playerBodyChooseAction(p, playerGetCrouchPos(playernum), &st.field_1280, &speed);
        entry = &firing_animation_groups[style][action];
        if (animate) {
            playEntry(model, *entry, speed * entry->speed, st);
        }
    }
    const weapon_firing_animation_table* aim = entry ? entry->aimtable : nullptr;
    // Without an aim table, as for a dead player, the shoulders are zeroed and the back takes the
    // player's pitch directly. Each branch writes the flag, so it follows the entry from tick to
    // tick.
    if (aim != nullptr) {
        chrlvUpdateAimendbackShoulders(chr, aim, 0, 1, p->field_2A08);
        chr->hidden &= static_cast<u16>(~kHiddenNoShoulderAim);
    } else {
        chr->aimendback = p->field_2A08;
        chr->aimendlshoulder = 0;
        chr->aimendrshoulder = 0;
        chr->hidden |= kHiddenNoShoulderAim;
    }
    chr->aimendcount = 10;
    chr->aimendsideback = p->field_2A0C;

    placeBody(prop, p);
    coord3d offset;
    getsuboffset(model, &offset);
    offset.x = prop->pos.x;
    offset.z = prop->pos.z;
    setsuboffset(model, &offset);
    // The heading is negated, the strafe twist added and the result brought into 0 to 360 degrees.
    // A vv_theta of 350 with a twist of -90 gives -80, which becomes 280.
    f32 turn = std::fmod(360.0f - p->vv_theta + st.field_1280, 360.0f);
    if (turn < 0) {
        turn += 360.0f;
    }
    setsubroty(model, turn * kDegToRad);
    chr->chrflags |= CHRFLAG_INIT;
    chr->actiontype = ACT_TOLVMULTI;
    chr->act_tolvmulti.unk2c = reinterpret_cast<f32*>(const_cast<weapon_firing_animation_table*>(aim));
    for (s32 h = 0; h < 2; h++) {
        chrSetFiring(chr, h, p->hands[h].weapon_firing_status != 0);
    }

    const s32 result = chrTick(prop);
    // A muzzle position read after the tick is stamped with the count. When the read fails, the
    // old one is kept for one more count before the hand's field_B58 replaces it: read at 20, kept
    // at 21, replaced at 22.
    for (s32 h = 0; h < 2; h++) {
        coord3d muzzle;
        if (sub_GAME_7F02D630(chr, h, &muzzle)) {
            p->field_2A18[h] = muzzle;
            st.field_2A30[h] = g_PlayerTickCount;
        } else if (g_PlayerTickCount - st.field_2A30[h] > 1) {
            p->field_2A18[h] = p->hands[h].field_B58;
        }
    }
    chr->hidden |= kHiddenBodyDrawn;
    // Repeated after chrTick so that the player's movement, not the character tick, decides where
    // the prop stands.
    placeBody(prop, p);
    return result;
}

} // namespace

// Carry styles: 0 one weapon with item flags 0x200 and 0x100, 1 one with 0x200 alone, 2 unarmed
// or an item without 0x200 (direct animations), 3 two weapons. The aim tables and the strafes of
// style 2 are data this program does not carry: left empty, they play nothing.
firing_anim_struct firing_animation_groups[kBodyCarryStyles][kBodyActions] = {
    {
        {nullptr, -1, 0.1f, 79, 87},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.1f, 56, 68},
    },
    {
        {nullptr, -1, 0.05f, 35, 40},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.1f, 45, 55},
    },
    {
        {nullptr, 33172, 0.25f, -1, -1},
        {nullptr, 33284, 0.5f, -1, -1},
        {nullptr, 30588, 0.5f, -1, -1},
        {nullptr, -1, 0.5f, -1, -1},
        {nullptr, -1, 0.5f, -1, -1},
        {nullptr, 27672, 0.05f, 28, 29},
    },
    {
        {nullptr, -1, 0.1f, 32, 42},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.5f, 0, -1},
        {nullptr, -1, 0.1f, 37, 47},
    },
};

s32 g_PlayerTickCount = 0;
PlayerBodyState g_PlayerBodyState[4] = {};

void playerBodySetAnimationSource(PlayerBodyAnimSource source) {
    s_source = source;
}

ModelAnimation* playerBodyAnimation(s32 offset) {
    return s_source ? s_source(offset) : tableAnimation(offset);
}

// Count and body states are cleared together: a field_2A30 of 500 against a count of 0 would give
// a negative age and hold an old muzzle position for hundreds of frames. The animation source is
// kept.
void playerBodyReset(void) {
    g_PlayerTickCount = 0;
    for (PlayerBodyState& st : g_PlayerBodyState) {
        st = {};
    }
}

s32 playerBodyCarryStyle(ChrRecord* chr) {
    PropRecord* right = chrGetEquippedWeaponProp(chr, 0);
    PropRecord* left = chrGetEquippedWeaponProp(chr, 1);
    if (right && left) {
        return 3;
    }
    PropRecord* one = right ? right : left;
    if (one == nullptr || one->weapon == nullptr) {
        return 2;
    }
    const s32 item = one->weapon->weaponnum;
    if (!tolvwalkItemCheckBitflags(item, 0x200)) {
        return 2;
    }
    return tolvwalkItemCheckBitflags(item, 0x100) ? 0 : 1;
}

// Crouch wins over strafing, and strafing over walking. Crouching leaves the twist alone; without
// crouch or strafe it eases to 0 without passing it, so 10 goes to 0, not -5.
s32 playerBodyChooseAction(const player* p, s32 crouchpos, f32* twist, f32* speed) {
    if (crouchpos == 0 || crouchpos == 1) {
        *speed = 1.0f;
        return BODY_ACTION_CROUCH;
    }
    const f32 t = p->speedsideways;
    // Sideways -0.5 gives speed 0.5 and adds 15 degrees, so a held strafe gets from 0 to the limit
    // of 90 in six steps.
    if (t < 0) {
        *speed = -t;
        *twist = std::fmin(*twist + kTwistStep, kTwistMax);
        return BODY_ACTION_STRAFE_NEG;
    }
    if (t > 0) {
        *speed = t;
        *twist = std::fmax(*twist - kTwistStep, -kTwistMax);
        return BODY_ACTION_STRAFE_POS;
    }
    s32 action = BODY_ACTION_IDLE;
    const f32 v = std::fabs(p->speedtheta);
    const f32 f = p->speedforwards;
    *speed = 1.0f;
    // Backward movement keeps the speed negative, and g has the larger size of moving and turning.
    // With f -0.3 and v 0.1 the walk runs at -0.6; f -0.7 without headanim is limited to -1.
    if (f < -0.05f) {
        const f32 g = std::fmin(f, -v);
        if (p->headanim && f <= -0.4f) {
            action = BODY_ACTION_RUN;
            *speed = g;
        } else {
            action = BODY_ACTION_WALK;
            *speed = std::fmax(-1.0f, 2 * g);
        }
    } else if (f > 0.05f || v > 0.05f) {
        // Turning on the spot also counts as walking: f 0 and v 0.3 give a walk at 0.6. Whether to
        // run depends on f and headanim, though the running speed may come from v.
        const f32 g = std::fmax(f, v);
        if (p->headanim && f >= 0.4f) {
            action = BODY_ACTION_RUN;
            *speed = g;
        } else {
            action = BODY_ACTION_WALK;
            *speed = std::fmin(1.0f, 2 * g);
        }
    }
    *twist = *twist > 0 ? std::fmax(*twist - kTwistStep, 0.0f) : std::fmin(*twist + kTwistStep, 0.0f);
    return action;
}

s32 playerTick(PropRecord* prop) {
    ChrRecord* chr = prop->chr;
    // The mark is dropped only at the first viewer's tick, so one set by tickOtherBody lasts
    // through the later viewers of the frame.
    if (chr != nullptr && isFirstOfShuffle()) {
        chr->hidden &= static_cast<u16>(~kHiddenBodyDrawn);
    }
    const s32 playernum = getPlayerPointerIndex(prop);
    player* p = playernum >= 0 ? g_playerPointers[playernum] : nullptr;
    // A body prop without its character has nothing to tick either.
    if (p == nullptr || p->bodyModel == nullptr || chr == nullptr) {
        prop->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
        return TICKOP_NONE;
    }
    if (get_debug_render_raster() == 0 || p->cameramode != 0) {
        sub_GAME_7F03D058(prop, 0);
        const s32 result = chrTick(prop);
        sub_GAME_7F03D058(prop, 1);
        // Here the character leads and the player follows, the reverse of placeBody. The height is
        // the character's ground, not the prop's own y.
        p->field_488.collision_position = {{prop->pos.x, chrGetChrGround(prop), prop->pos.z}};
        p->field_488.current_tile_ptr = prop->stan;
        tolvviewUpdatePlayerRoom(p);
        // The head matrix must belong to this frame, so the eye moves only when the tick left the
        // body on screen.
        if (prop->flags & PROPFLAG_ONSCREEN) {
            eyeFromHead(p, p->bodyModel);
        }
        return result;
    }
    if (getPlayerCount() > 1 && playernum != get_cur_playernum()) {
        return tickOtherBody(prop, p, playernum);
    }
    // The viewer's own body, or the body in a game with one player, is not ticked here and must
    // not keep an on-screen flag from an earlier tick.
    prop->flags &= static_cast<u8>(~PROPFLAG_ONSCREEN);
    return TICKOP_NONE;
}
