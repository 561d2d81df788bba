#pragma once
// Region data of the first-person guns: the descriptor of each item's first-person model
// (indexed by item), the skeletons the model build tells guns apart by, and the switch slots
// of the parts it moves. The program does not carry these, so the region's rows are empty (no
// matrices, no joints, no slots): such a row loads nothing and its hand shows no model, and a
// part without a slot is not moved.
#include "PR/gbi_types.h"
#include "game/model/modelfile.h"
#include "game/player/items.h"

extern ModelFileHeader gun_model_headers[ITEM_IDS_MAX];

// Revolvers (cylinder and hammer) and the rifles that show a second flash sprite.
extern ModelSkeleton skeleton_gun_revolver;
extern ModelSkeleton skeleton_gun_kf7;

// Switch slots of the parts the model build moves; -1: the model has no such part.
struct GunModelParts {
    s16 cylinder;
    s16 hammer;
    s16 sight;
    s16 slide;
    s16 cuff;       // the first of the six consecutive sleeves
    s16 shells[10]; // two sets of five
};
extern GunModelParts gun_model_parts;

// The lights of the guns drawn with an environment map: the directional light, then the
// ambient one. Not carried by the program, so zero.
extern Light g_WeaponEnvmapLight[2];
