#pragma once
// Region data of the first-person guns: the descriptor of each item's first-person model
// (indexed by item). The program does not carry these descriptors, so the region's rows are
// empty (no matrices): such a row loads nothing and its hand shows no model.
#include "game/model/modelfile.h"
#include "game/player/items.h"

extern ModelFileHeader gun_model_headers[ITEM_IDS_MAX];
