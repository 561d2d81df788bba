#pragma once
// Drawing objects, doors and dropped weapons: fog and regeneration fade, the pass a prop goes
// into, the room scissor, damage darkening, monitor screens, door culling, the shading of a
// deformed model, the prop's impact decals and its on-screen children. Game thread, in the
// current player's render pass.
#include "PR/gbi_types.h"
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct ModelNode;
struct ModelRenderData;

// What every object draw starts from: z-buffered, both passes, everything else 0.
extern const ModelRenderData D_80031FD0;

// Draws an object, door or weapon prop in the opaque (pass 0) or translucent (any other) pass.
Gfx_le* chrobjRenderProp(PropRecord* prop, Gfx_le* gdl, s32 withalpha);
// Draws the prop's model into rd's list and, with the same data, its on-screen children;
// nothing when the prop is not on screen.
void sub_GAME_7F04AC20(PropRecord* prop, ModelRenderData* rd, s32 pass);
// The object model's first node with collision (depth first from the root), with the head,
// distance and toggle relations applied to the nodes passed on the way; null when it has none.
ModelNode* sub_GAME_7F04B478(ObjectRecord* obj);
