#pragma once
// Blood stains on characters: the nearest collision vertex of the hit part's display lists
// takes a paint value in the alpha of its drawn vertices, which the renderer blends toward the
// environment's blood colour. Each stained node gets the instance's own copy of its vertices
// from the blood vertex store first. Game thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct Model;
struct ModelNode;

// Stains the vertex nearest `localpos` (in the hit node's own space) among the collision
// display lists of the joint that owns `node`. Nothing when no list has collision vertices or
// the store has no room for a copy.
void chrCreateBloodStain(Model* model, s32 hitpart, ModelNode* node, coord3d* localpos);
// The paint value of a stain on `hitpart` for a random draw.
s32 chrBloodStainPaint(s32 hitpart, u32 random);
