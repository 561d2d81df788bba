/*
 * Lays out the data that the character code shares; there are no methods here. `actiontype` in
 * ChrRecord says which member of the action union is valid, and starting another action reuses the
 * same bytes, so a reference into the old member must not be used afterwards. Patrol and course
 * travel each embed a WayData, which lets one steering routine serve both. Slots are reused, with
 * a null model marking a free one.
 */
#pragma once
// The character record: one guard, civilian or player body, paired with one prop of type
// PROP_TYPE_CHR. The action union holds the data of the current action only.
#include "game/math/matrix_types.h"
#include "game/player/beam.h"
#include "types.h"

struct PropRecord;
struct Model;
struct ModelHitEntry;
struct StandTile;
struct AIRecord;
struct ALSoundState;
struct waypoint;
struct PathRecord;

// Four corner points (x, z) of a collision shape.
struct rect4f {
    coord2d corner[4];
};

enum ACT_TYPE : u8 {
    ACT_INIT = 0,
    ACT_STAND = 1,
    ACT_KNEEL = 2,
    ACT_ANIM = 3,
    ACT_DIE = 4,
    ACT_DEAD = 5,
    ACT_ARGH = 6,
    ACT_PREARGH = 7,
    ACT_ATTACK = 8,
    ACT_ATTACKWALK = 9,
    ACT_ATTACKROLL = 10,
    ACT_SIDESTEP = 11,
    ACT_JUMPOUT = 12,
    ACT_RUNPOS = 13,
    ACT_PATROL = 14,
    ACT_GOPOS = 15,
    ACT_SURRENDER = 16,
    ACT_LOOKATTARGET = 17,
    ACT_SURPRISED = 18,
    ACT_STARTALARM = 19,
    ACT_THROWGRENADE = 20,
    ACT_TURNDIR = 21,
    ACT_TEST = 22,
    ACT_TOLVINTRO = 23,
    ACT_TOLVDIE = 24,
    ACT_TOLVMULTI = 25,
    ACT_NULL = 26, // background runners
    // The numbers run from 0 without a gap, so ACT_TYPE_MAX is also the count of actions; a new
    // action goes before it.
    ACT_TYPE_MAX = 27,
};

enum CHRFLAG : u32 {
    CHRFLAG_INIT = 0x1,
    CHRFLAG_CLONE = 0x2,
    CHRFLAG_NEAR_MISS = 0x4,
    CHRFLAG_HAS_BEEN_ON_SCREEN = 0x8,
    CHRFLAG_INVINCIBLE = 0x10,
    CHRSTART_FORCENOBLOOD = 0x20,
    CHRFLAG_CAN_SHOOT_CHRS = 0x40,
    CHRFLAG_00000080 = 0x80,
    CHRFLAG_WAS_DAMAGED = 0x100,
    CHRFLAG_00000200 = 0x200,
    CHRFLAG_HIDDEN = 0x400,
    CHRFLAG_NO_AUTOAIM = 0x800,
    CHRFLAG_LOCK_Y_POS = 0x1000,
    CHRFLAG_NO_SHADOW = 0x2000,
    CHRFLAG_IGNORE_ANIM_TRANSLATION = 0x4000,
    CHRFLAG_IMPACT_ALWAYS = 0x8000,
    CHRFLAG_00010000 = 0x10000,
    CHRFLAG_00020000 = 0x20000,
    CHRFLAG_00040000 = 0x40000,
    // A sprint in a straight line plays at 0.65 instead of 0.5.
    CHRFLAG_INCREASE_RUNNING_SPEED = 0x80000,
    CHRFLAG_COUNT_DEATH_AS_CIVILIAN = 0x100000,
    CHRFLAG_WAS_HIT = 0x200000,
    CHRFLAG_CULL_USING_HITBOX = 0x800000,
    CHRFLAG_01000000 = 0x1000000,
    CHRFLAG_02000000 = 0x2000000,
    CHRFLAG_04000000 = 0x4000000,
    CHRFLAG_08000000 = 0x8000000,
    CHRFLAG_10000000 = 0x10000000,
};

// All sixteen bits are taken, so another flag needs a wider type here and in `hidden`. Clearing a
// bit with ~ yields an int, hence the cast back to u16 where that is done.
enum CHRHIDDEN : u16 {
    CHRHIDDEN_DROP_HELD_ITEMS = 0x1,
    CHRHIDDEN_ALERT_GUARD_RELATED = 0x2,
    CHRHIDDEN_FIRE_WEAPON_LEFT = 0x4,
    CHRHIDDEN_FIRE_WEAPON_RIGHT = 0x8,
    // While set, a travelling character opens doors without stopping for them and steers round
    // doors of every kind. A door check that finds none in the way clears it.
    CHRHIDDEN_OFFSCREEN_PATROL = 0x10,
    CHRHIDDEN_REMOVE = 0x20,
    CHRHIDDEN_TIMER_ACTIVE = 0x40,
    CHRHIDDEN_FIRE_TRACER = 0x80,
    CHRHIDDEN_MOVING = 0x100,
    CHRHIDDEN_BACKGROUND_AI = 0x200,
    CHRHIDDEN_0400 = 0x400,
    CHRHIDDEN_FREEZE = 0x800,
    CHRHIDDEN_RAND_FLINCH_1 = 0x1000,
    CHRHIDDEN_RAND_FLINCH_2 = 0x2000,
    CHRHIDDEN_RAND_FLINCH_4 = 0x4000,
    CHRHIDDEN_RAND_FLINCH_8 = 0x8000,
};

enum FLAGS2 : u8 {
    FLAGS2_DONT_POINT_AT_TOLV = 0x1,
};

enum GUNHAND : s32 {
    GUNRIGHT = 0,
    GUNLEFT = 1,
};

// `waydata`: travel along a route; `mode` 6 is off-screen travel.
struct WayData {
    // Steps of the steering search: 0 and 2 try the straight way, 1 and 3 a way round path
    // blockers, 4 the way to `pos` among all obstacles, 5 a way round those.
    s8 mode;
    // Failed tries in the current search; zeroed on entering mode 1, 3 or 5.
    s8 unk01;
    // 1 when `pos` came from a successful test, 0 when the target was taken for want of a way.
    s8 unk02;
    // 1 when `pos_copy` was found clear and is to be kept during the next search; 0 lets it follow
    // `pos`.
    s8 unk03;
    coord3d pos;
    // Corner to pass on side 1, with pos3 the one for side 0. Failed detours rewrite them to move
    // along the obstacle.
    coord3d pos2;
    coord3d pos3;
    // Ticks of travel, used for its remainder by 10 to spread door checks and looks ahead.
    s32 age;
    // The point the character actually turns and walks towards, and the end of the line checked
    // for doors.
    coord3d pos_copy;
    f32 segdistdone;
    f32 segdisttotal;
};

struct patrol_path {
    s32* data; // pad numbers, ended by a negative value
    u8 unk04;
    u8 flags;
    u16 len; // pads
};

// ---- the action union's members (`act_stand` is an ActStand, and so on) ----
struct ActPlaceholder {
    u32 words[30];
};
struct ActStand {
    s32 prestand;
    s32 face_entitytype;
    s32 face_entityid;
    s32 reaim;
    s32 turning;
    // Set to 1 after a travel action has ended in standing.
    u32 checkfacingwall;
    s32 wallcount;
    f32 mergetime;
    s8 face_target;
};
struct ActAnim {
    u32 unk02c;
    u32 holdLastFrame;
    u32 playSfx;
    u32 idleOnEnd;
    u32 noTranslate; // the animation does not move the character
    u8 unk040;
    u8 unk041;
    u16 unk042;
    u16 unk044;
    u16 unk046;
    s16 animnum;
    u8 flip;
    f32 startframe;
    f32 endframe;
    f32 unk054;
    f32 unk058;
};
struct ActDie {
    s32 notifychrindex;
    f32 thudframe1;
    f32 thudframe2;
    f32 timeextra;
    f32 elapseextra;
    coord3d extraspeed;
    s16 dristerbyimagedelay;
};
struct ActDead {
    s32 allowfade; // read as a signed fade counter
    s32 allowreap;
    s32 reaptimer;
    s32 fadetimer;
    s32 notifychrindex;
};
struct ActArgh {
    s32 notifychrindex;
    s32 unk30;
};
struct ActPreArgh {
    coord3d pos;
    f32 unk038;
    s32 unk03c;
    s32 unk040;
    u32 unk044;
};
struct ActAttack {
    void* animfloats; // firing-animation entry
    s8 unk30, unk31, unk32, unk33, unk34, unk35, unk36, unk37;
    s8 unk38[2];
    s8 unk3a[2];
    s8 unk3c[2];
    s8 unk3e;
    s8 unk3f;
    u32 unk40;
    s32 unk44;
    s32 attack_time;
    u32 attacktype;
    u32 entityid;
    u32 unk54;
    s32 type_of_motion;
    u32 unk5C, unk60, unk64, unk68, unk6C, unk70, unk74, unk78, unk7c;
    s8 attack_item;
    u8 unk81, unk82, unk83;
};
struct ActAttackWalk {
    u32 unk02c;
    s32 clock_timer30;
    s32 clock_timer34;
    u32 unk038;
    void* animfloats;
    s32 timer40;
    s32 unk044;
    s8 unk48[2];
    s8 unk4a[2];
    s8 unk4C[2];
    u8 flip;
    s8 unk4f;
    s32 unk50;
    f32 speed;
    u32 unk58, unk5C, unk60, unk64, unk68, unk6C, unk70, unk74, unk78, unk7c;
    s8 attack_item;
    u8 unk81, unk82, unk83;
};
// The same offsets as ActAttack, with two arrays in place of the four words after attack_time.
// attack_item lies at the same offset in these two and in ActAttackWalk.
struct ActAttackRoll {
    void* animfloats;
    s8 unk30, unk31, unk32, unk33, unk34, unk35, unk36, unk37;
    s8 unk38[2];
    s8 unk3a[2];
    s8 unk3c[2];
    s8 unk3e;
    s8 unk3f;
    u32 unk40;
    s32 unk44;
    s32 attack_time;
    s32 unk4c[2];
    s32 unk54[2];
    u32 unk5C, unk60, unk64, unk68, unk6C, unk70, unk74, unk78, unk7c;
    s8 attack_item;
    u8 unk81, unk82, unk83;
};
struct ActSideStep {
    bool side;
};
struct ActJumpOut {
    bool side;
};
struct ActRunPos {
    coord3d pos;
    // Arrival radius; it starts to grow once eta60 is used up.
    f32 neardist;
    s32 eta60;
    f32 turnspeed;
};
struct ActPatrol {
    PathRecord* path; // entries are waypoint indices
    s32 nextstep;
    bool forward;
    WayData waydata;
    s32 lastvisible60; // global time last on screen
    f32 speed;
    s32 unk80, unk84, unk88, unk8c, unk90, unk94, unk98, unk9c, unka0;
};
struct ActGoPos {
    coord3d targetpos;
    StandTile* target;
    waypoint* target_path;
    // A window on the route rather than the whole of it. A null entry, or curindex at 6, means
    // that only targetpos is left.
    waypoint* waypoints[6];
    u8 curindex;
    // The pace as a SPEED value; kept when a stuck character plots its course again.
    u8 unk59;
    u16 unk5a;
    WayData waydata;
    s32 unk9c; // global time last on screen
    f32 speed;
};
struct ActSurprised {
    u32 type;
};
struct ActThrowGrenade {
    u32 entitytype;
    u32 entityid;
    u32 hand;
    bool needsequip;
};
struct ActTolvMulti {
    f32* unk2c;
    s32 unk30;
    s32 unk34;
    s32 unk38;
    s32 unk3c;
    u32 unk40[25];
};

struct ChrRecord {
    s16 chrnum; // -1 in a released slot
    s8 accuracyrating;
    s8 speedrating;
    u8 firecount[2];
    s8 headnum;
    u8 actiontype; // ACT_TYPE
    s8 sleep;
    s8 invalidmove;
    s8 numclosearghs;
    s8 numarghs;
    u8 fadealpha;
    s8 arghrating;
    s8 aimendcount;
    s8 bodynum;
    u8 grenadeprob;
    s8 flinchcnt;
    u16 hidden;   // CHRHIDDEN
    u32 chrflags; // CHRFLAG
    PropRecord* prop;
    Model* model; // null: the slot is free
    ModelHitEntry* field_20;
    // The steering distances scale with this: a detour keeps 1.26 widths from a corner, 37.8 units
    // for a width of 30.
    f32 chrwidth;
    f32 chrheight;
    // With 4-byte pointers and 12-byte coordinates ActGoPos fills exactly 120 bytes (12 + 4 + 4 +
    // 24 + 4 + 64 + 8). Wider pointers make the union larger than its two byte arrays, so its size
    // has to be taken from the union itself.
    union {
        ActPlaceholder act_init;
        ActStand act_stand;
        ActPlaceholder act_kneel;
        ActAnim act_anim;
        ActDie act_die;
        ActDead act_dead;
        ActArgh act_argh;
        ActPreArgh act_preargh;
        ActAttack act_attack;
        ActAttackWalk act_attackwalk;
        ActAttackRoll act_attackroll;
        ActSideStep act_sidestep;
        ActJumpOut act_jumpout;
        ActRunPos act_runpos;
        ActPatrol act_patrol;
        ActGoPos act_gopos;
        ActPlaceholder act_surrender;
        ActPlaceholder act_lookattarget;
        ActSurprised act_surprised;
        ActPlaceholder act_startalarm;
        ActThrowGrenade act_throwgrenade;
        ActPlaceholder act_turndir;
        ActPlaceholder act_test;
        ActPlaceholder act_tolvintro;
        ActPlaceholder act_tolvdie;
        ActTolvMulti act_tolvmulti;
        ActPlaceholder act_null;
        s8 act_bytes[120];
        u8 act_ubytes[120];
    };
    f32 sumground;
    f32 manground;
    f32 ground;
    coord3d fallspeed;
    // Taken together with the prop's present position when testing for arrival at a point.
    coord3d prevpos;
    s32 lastwalk60;
    // Compared with the global timer to tell that a traveller is stuck; also renewed while it
    // waits for a door.
    s32 lastmoveok60;
    f32 visionrange;
    s32 lastseetarget60;
    coord3d lastknowntargetpos;
    StandTile* targetTile;
    // One word with two readings: writing seen_tolv_time overwrites both lastshooter and
    // timeshooter.
    union {
        s32 seen_tolv_time;
        struct {
            s16 lastshooter;
            s16 timeshooter;
        };
    };
    f32 hearingscale;
    s32 lastheartarget60;
    rgba_u8 shadecol;
    rgba_u8 nextcol;
    f32 damage; // taken; negative is armour
    f32 maxdamage;
    AIRecord* ailist;
    u16 aioffset;
    s16 aireturnlist; // -1 none
    u8 morale;
    u8 alertness;
    u8 flags2; // FLAGS2
    u8 random;
    s32 timer60;
    s16 padpreset1;
    s16 chrpreset1;
    s16 chrseeshot;
    s16 chrseedie;
    rect4f collision_bounds;
    f32 shottolvsum;
    f32 aimuplshoulder, aimuprshoulder, aimupback, aimsideback;
    f32 aimendlshoulder, aimendrshoulder, aimendback, aimendsideback;
    PropRecord* weapons_held[2]; // GUNRIGHT, GUNLEFT
    struct {
        ALSoundState* ptr_SEbuffer1;
        ALSoundState* ptr_SEbuffer2;
    } field_160[2];
    s32 field_178[2];
    BeamRecord beams[2];
    PropRecord* handle_positiondata_hat;
};
