#pragma once
// The two vertex stores: stage-lifetime pools of console vertices from which deformed objects
// and blood stains take private copies of a model's vertices. First fit over a chain of block
// records in address order; freed neighbours merge; the deformation pool is compacted once a
// frame while it runs low.
#include "game/math/matrix_types.h"
#include "types.h"

constexpr s32 VTXSTORE_DEFORM = 0x0B0B; // deformed objects
constexpr s32 VTXSTORE_BLOOD = 0xCCCC;  // blood stains on characters

// One block of a pool.
struct unk_09B7A0_struct_parent {
    Vertex* unk00; // first vertex of the block
    void* unk04;   // owner (a deformed object's model file; null for blood stains)
    s32 unk08;     // owner's tag (which deformation; 0 for blood stains)
    s16 unk0C;     // vertices in the block
    s16 unk0E;     // use count: 0 free, 1 or more in use, -1 not in the chain
    s16 unk10;     // next record along the pool, -1 at the end
    s16 unk12;     // previous record, -1 at the start
};

struct VtxStorePool {
    s32 type; // VTXSTORE_DEFORM or VTXSTORE_BLOOD
    unk_09B7A0_struct_parent* records;
    Vertex* vertices;
    s16 recordcount;
    s16 vertexcount;
    s16 freecount;
};

extern VtxStorePool g_VtxStores[2]; // deformation pool, blood pool

// Stage load: sizes both pools by player count and stage and makes each one free block.
void sub_GAME_7F09B820(void);
// A block of `count` vertices from the pool `tag` names, or null (unknown tag, nothing fits).
Vertex* vtxstore_allocate(s32 count, s32 tag, void* owner, s32 ownertag);
// Gives back one use of the block that starts at `vertices`; anything else changes nothing.
void sub_GAME_7F09C044(Vertex* vertices);
// Per frame: joins identical deformed copies while the deformation pool is below a quarter.
void sub_GAME_7F09BBBC(void);
// Points every object model whose collision nodes use the vertex buffer `find` at `replacement`.
void sub_GAME_7F09BAC4(s32 find, s32 replacement);

void null_init_main_1(void);
void sub_GAME_7F09B7A8(void);
void sub_GAME_7F09B7E4(void);
