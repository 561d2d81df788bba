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
extern s32 D_800363F0; // shadow alpha; below 1 hides shadows

void set_vtxallocator(ModelVtxAllocator allocator);
void sub_GAME_7F073FC8(s32 alpha);

void dorottex(ModelRenderData* rd, ModelNode* node);              // kind 22
void dotube(ModelRenderData* rd, Model* inst, ModelNode* node);   // kind 7
void dogfnegx(ModelRenderData* rd, Model* inst, ModelNode* node); // kind 12
void doshadow(ModelRenderData* rd, Model* inst, ModelNode* node); // kind 13
