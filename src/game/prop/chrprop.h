#pragma once
// The prop pool: every prop of a stage is one record of g_Props, on the free list, the active
// list, a parent's child list, or none of them. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

struct ObjectRecord;
struct ChrRecord;
struct StandTile;
struct DoorRecord;
struct WeaponObjRecord;
struct Explosion;
struct Smoke;
struct Scorch;

enum PROP_TYPE : u8 {
    PROP_TYPE_NUL = 0,
    PROP_TYPE_OBJ = 1,
    PROP_TYPE_DOOR = 2,
    PROP_TYPE_CHR = 3,
    PROP_TYPE_WEAPON = 4,
    PROP_TYPE_PLAYER = 5, // skipped by every pass
    PROP_TYPE_VIEWER = 6, // the player's own prop
    PROP_TYPE_EXPLOSION = 7,
    PROP_TYPE_SMOKE = 8,
};
// The spellings other parts of the game use for the same types.
constexpr PROP_TYPE PROP_RECORD_OBJ = PROP_TYPE_OBJ;
constexpr PROP_TYPE PROP_RECORD_DOOR = PROP_TYPE_DOOR;
constexpr PROP_TYPE PROP_RECORD_CHR = PROP_TYPE_CHR;
constexpr PROP_TYPE PROP_RECORD_WEAPON = PROP_TYPE_WEAPON;

// PropRecord.flags.
enum PROPFLAG : u8 {
    PROPFLAG_RENDERPOSTBG = 0x01, // drawn in pass 2 instead of pass 0
    PROPFLAG_ONSCREEN = 0x02,
    PROPFLAG_ENABLED = 0x04,    // takes part in the on-screen list
    PROPFLAG_FIXEDROOMS = 0x08, // `rooms` was given by the creator, not searched from the tile
    PROPFLAG_KEEPROOMS = 0x10,  // leaving the room lists leaves `rooms` as it is
    PROPFLAG_OPAQUEINXLU = 0x20,
    PROPFLAG_DRAWNONLY = 0x80, // drawn for the raised draw distance only
};

constexpr u8 kPropRoomsEnd = 255;
constexpr s32 kPropRoomsLen = 8; // at most 7 rooms and the terminator

// One prop of the pool. Children hang off `child` through their `prev` links.
struct PropRecord {
    u8 type; // PROP_TYPE
    u8 flags;
    s16 timetoregen; // ticks until a regenerating object comes back; <= 0: not regenerating
    union {          // chosen by `type`
        ChrRecord* chr;
        ObjectRecord* obj;
        DoorRecord* door;
        WeaponObjRecord* weapon;
        Explosion* explosion;
        Smoke* smoke;
        Scorch* scorch;
        void* voidp;
    };
    coord3d pos;
    StandTile* stan; // null while carried or not placed
    f32 zDepth;      // the current view's sort key, largest first
    PropRecord* parent;
    PropRecord* child; // the newest child
    PropRecord* prev;
    PropRecord* next;
    u8 rooms[kPropRoomsLen]; // ended by 255
    s32 unk30;
};

// What a prop tick or an interaction asks of the pool.
enum TICKOP : s32 {
    TICKOP_NONE = 0,
    TICKOP_FREE = 1,    // release, or start regenerating
    TICKOP_DISABLE = 2, // out of the room and active lists, not freed
    TICKOP_RETICK = 3,  // the pass ticks the prop again (the pass handles it)
    TICKOP_GIVETOPLAYER = 4,
    TICKOP_CHANGEDLIST = 5, // the pass goes on from its saved neighbour (the pass handles it)
};

constexpr s32 kPropPoolLen = 4096;
extern PropRecord g_Props[kPropPoolLen]; // the first g_MaxProps are in use
extern PropRecord* g_FreeProps;          // linked through `prev`
extern PropRecord* g_ActivePropsHead;    // oldest end
extern PropRecord* g_ActivePropsTail;    // newest end; the passes walk from here through `prev`

// The current player's on-screen props in drawing order, ended by null.
constexpr s32 kOnScreenPropListLen = 4096;
extern PropRecord* g_OnScreenPropList[kOnScreenPropListLen + 1];
extern s32 g_OnScreenPropCount;
extern PropRecord** g_LastOnScreenProp; // the terminator slot

// Ticks a regenerating object stays away: 20 seconds.
s16 chrpropRegenTicks(void);

// The head of the free list with its links, stand tile, flags and regeneration cleared and
// `rooms` empty; null when the pool is empty. Type, record and position are the caller's.
PropRecord* chrpropAllocate(void);
// Pushes a prop on the free list. The caller has taken it out of every other list.
void chrpropFree(PropRecord* prop);
// Appends at the tail: a walk in progress does not reach it this frame.
void chrpropActivate(PropRecord* prop);
// Inserts at the head: a walk in progress still reaches it.
void chrpropActivateThisFrame(PropRecord* prop);
// Unlinks from the active list and clears the prop's links.
void chrpropDelist(PropRecord* prop);
void chrpropEnable(PropRecord* prop);
void chrpropDisable(PropRecord* prop);
PropRecord* chrpropGetActiveTail(void);
// Makes `child` the host's newest child. The caller has delisted it.
void chrpropReparent(PropRecord* child, PropRecord* host);
// Takes a prop off its parent's child list; nothing without a parent.
void chrpropDetach(PropRecord* prop);
// Draws one prop by its type; types without a renderer return `gdl` unchanged.
Gfx_le* chrpropRender(Gfx_le* gdl, PropRecord* prop, s32 withalpha);
// Applies FREE, DISABLE or GIVETOPLAYER; every other value does nothing.
void propExecuteTickOperation(PropRecord* prop, s32 op);

// The per-room lists, the passes, and the services of the parts not built yet, which callers
// of the pool reach through this header.
#include "game/prop/prop_standins.h"
#include "game/prop/proppasses.h"
#include "game/prop/roomblocks.h"
