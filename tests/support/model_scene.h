#pragma once
// A model file built with the kit, placed in console memory and relocated as the loader does,
// without the file table (its lists hold no texture commands, so they are used where they
// lie); model_quad.h gives the pieces of a list that draws a flat-coloured quad. Header-only: it calls the
// program's model code, which the includer links (a test or a benchmark); the kit library itself does not.
#include <cstdint>
#include <cstring>
#include <string>

#include "game/model/modelload.h"
#include "gfx_builder.h"
#include "model_builder.h"
#include "model_quad.h"

namespace tst {

// Copies `bytes` into `arena` and relocates it for `h` (whose switch, texture and matrix
// counts the caller set); afterwards the descriptor is loaded and counted.
inline u8* placeModel(const std::string& bytes, ModelFileHeader* h, GfxArena& arena) {
    const u32 at = arena.putBytes(bytes.data(), bytes.size());
    u8* start = static_cast<u8*>(arena.host(at));
    h->Switches = reinterpret_cast<ModelNode**>(start);
    h->Textures = reinterpret_cast<ModelFileTextures*>(start + 8 * h->numSwitches);
    h->RootNode = reinterpret_cast<ModelNode*>(start + 8 * h->numSwitches + 12 * h->numtextures);
    sub_GAME_7F075A90(h, MODEL_SEGMENT_BASE, start);
    modelCalculateRwDataLen(h);
    return start;
}

} // namespace tst
