#pragma once
// Bullet impacts: the ring of 100 decals shots leave on room surfaces and on props, each a
// quad laid on the surface by its normal, sized and coloured by its impact type; the oldest
// ten fade as new ones come. Room decals are kept in room units and drawn by the room
// renderer; prop decals in the frame of one model node, drawn with that node's matrix by the
// object and character renderers. Game thread only.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/stage/stage_init.h" // the pool the stage load allocates
#include "types.h"

struct PropRecord;

// One decal; the pool is g_BulletImpactBuffer (kImpactCount of them, null before a stage).
struct BulletImpact {
    s16 room; // -1: free; a room decal's room; a prop decal: any value >= 0 is in use
    s16 impact_type;
    u32 unk04;
    Vertex vertex_list[4]; // room units for a room decal, the node's frame for a prop decal
    PropRecord* prop;      // null: a room decal
    s8 model_render_pos_index;
    s8 room_clear_flag; // decals of one prop made with the same flag are cleared together
    s16 unk4E;
};
static_assert(sizeof(BulletImpact) == kImpactBytes && offsetof(BulletImpact, vertex_list) == 8 &&
              offsetof(BulletImpact, prop) == 72 && offsetof(BulletImpact, model_render_pos_index) == 80 &&
              offsetof(BulletImpact, room_clear_flag) == 81);

struct s_impacttype {
    f32 width, height; // half-sizes in world units
    u8 apptype;        // corner colours: 0 dark grey, 1 light grey, 2 random primaries
    u8 unk1, unk2;     // the texture selection's render kind and depth mode
};
constexpr s32 kImpactTypeCount = 20;
extern const s_impacttype g_ImpactTypes[kImpactTypeCount];
constexpr s32 kImpactPaintballType = 16;
constexpr s32 kImpactFadeCount = 10;

// The pool as decals, null while the stage has none.
BulletImpact* bulletImpactSlots(void);
// Whether the type is drawn in the translucent pass (render kind 2 with depth mode below 2).
bool bulletImpactIsTranslucent(s32 type);

// A decal of `impactType` (16 under the paintball cheat) at `pos` facing `normal`, in the
// next ring slot: a room decal in `room` (world units in) when `prop` is null, else in the
// frame of node matrix `modelRenderPosIndex` of the prop's model. Advancing the ring fades the
// ten oldest and frees the slot after the new one, so at most 99 are shown. A type outside the
// table, a room outside the stage or a prop without that node matrix makes no decal.
void explosionCreateBulletImpact(coord3d* pos, coord3d* normal, s16 impactType, s16 room, PropRecord* prop,
                                 s8 modelRenderPosIndex, s8 roomClearFlag);
// Draws the decals of `prop` (null: the room decals of the rooms drawn this frame) of pass 0
// (opaque types) or 1 (translucent); a prop with none of that pass loses its object state
// bit (1 << pass).
Gfx_le* explosionRenderBulletImpactOnProp(Gfx_le* gdl, PropRecord* prop, s32 pass);
// The room decals of the opaque pass, for the room renderer.
Gfx_le* explosionCallRenderBulletImpactOnProp(Gfx_le* gdl);
// Frees the prop's decals made with `flag`.
void explosionClearBulletImpactRoomByFlag(PropRecord* prop, s32 flag);
// Frees the prop's decals of every type whose render kind is 2 (the whole table).
void explosionClearBulletImpactRoom(PropRecord* prop);
// Sets the alpha of the ten decals from `index` on (wrapping) to 0, 25, 51, ... 229.
void explosionSetBulletImpactAlpha(s32 index);
