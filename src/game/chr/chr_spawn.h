#pragma once
// Stand-in for the guard spawn's slot initialisation: binds the prop and the model to the
// first free slot and gives the record its starting values; the model's root, the floor
// settle and the floor colour come with the spawn module.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct Model;
struct StandTile;
struct AIRecord;

// Fills the first free slot for a prop just taken from the pool and returns the prop; the
// caller has made sure a slot is free.
PropRecord* init_GUARDdata_with_set_values(PropRecord* prop, Model* model, coord3d* pos, f32 angle,
                                           StandTile* stan, AIRecord* ailist);
