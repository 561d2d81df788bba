#pragma once
// Geometry the model walk generates per draw: rotating-texture flicker, muzzle flashes, ground
// shadows and the bent strips of tube joints, with the frame's vertex allocator they take
// vertices from. Region code (reads the file layout).
#include "game/math/matrix_types.h"
#include "game/model/model.h"
#include "game/model/modelfile.h"

// The frame's vertex allocator: vertex count -> vertices for this frame, or null when full.
using ModelVtxAllocator = Vertex* (*)(s32 count);

extern ModelVtxAllocator vtxallocator;
extern s32 D_800363F0;    // shadow alpha; below 1 hides shadows
extern Vertex D_800363E0; // flash vertex template: white, opaque
extern Vertex D_800363F8; // shadow vertex template: white, alpha set per draw

void set_vtxallocator(ModelVtxAllocator allocator);
void sub_GAME_7F073FC8(s32 alpha);

// Each appends to rd->gdl. A step whose vertices the allocator refuses (or whose node the file
// does not let it draw: no matrix, counts or indexes out of their tables) leaves its node out.
//
// Kind 22: the list over 4 x numVertices vertices whose texture turns and corners jitter.
void dorottex(ModelRenderData* rd, ModelNode* node);
// Kind 7, opaque pass: the strips of the picture index, the first two vertices of each pinned
// to the partner tube's strip. Nothing when NumChildren is 0 or the index is not below it; a
// child entry of unknown type, or a strip of fewer than 2 or more than 16 vertices, ends the list.
void dotube(ModelRenderData* rd, Model* inst, ModelNode* node);
// Kind 12, translucent pass, while the flash slot is visible: a quad facing the eye.
void dogfnegx(ModelRenderData* rd, Model* inst, ModelNode* node);
// Kind 13, translucent pass, while the shadow alpha is 1 or more: a quad on the ground under
// the Header node, smaller the higher the model stands.
void doshadow(ModelRenderData* rd, Model* inst, ModelNode* node);
