/*
 * Carves two fixed vertex arrays into counted blocks. The records of a pool form a chain linked by
 * index, starting at record 0 and covering the array without gaps; allocation splits a free block
 * and release merges it with free neighbours. sub_GAME_7F09B820 must set the pools up first, as
 * the lookups pass over a pool without records. freecount follows the vertices in free blocks, and
 * the per-frame pass uses it to decide whether to join duplicates.
 */
#include "game/model/vtxstore.h"

#include <cstdint>

#include "core/memp.h"
#include "game/player/player.h"
#include "game/prop/chrprop.h"
#include "game/prop/objdestroy.h"
#include "game/stage/lv.h"
#include "game/stage/frame_trace.h"
#include "kernel/port_addr.h"

VtxStorePool g_VtxStores[2] = {};

namespace {

// Record and vertex sizes in the stage bank, as the console lays them out.
constexpr u32 kRecordBytes = 32;
constexpr u32 kVertexBytes = 16;
static_assert(sizeof(Vertex) == kVertexBytes);
static_assert(sizeof(unk_09B7A0_struct_parent) <= kRecordBytes);

using Rec = unk_09B7A0_struct_parent;

// The stage bank hands out exact byte counts; records hold host pointers, so align them.
void* allocAligned(u32 bytes) {
    // The 15 extra bytes pay for the rounding: a raw address of 0x1001 becomes 0x1010, and the
    // block still ends inside the allocation.
    const auto raw = reinterpret_cast<uintptr_t>(mempAllocBytesInBank(bytes + 15, MEMPOOL_STAGE));
    return reinterpret_cast<void*>((raw + 15) & ~static_cast<uintptr_t>(15));
}

void setUp(VtxStorePool& pool, s32 type, s32 records, s32 vertices) {
    pool.type = type;
    pool.recordcount = static_cast<s16>(records);
    pool.vertexcount = static_cast<s16>(vertices);
    pool.freecount = static_cast<s16>(vertices);
    pool.records = static_cast<Rec*>(allocAligned(records * kRecordBytes));
    pool.vertices = static_cast<Vertex*>(allocAligned(vertices * kVertexBytes));
    for (s32 i = 0; i < records; i++) {
        // A use count of -1 marks a spare record, which vtxstore_allocate may take when it splits
        // a block.
        pool.records[i] = Rec{nullptr, nullptr, 0, 0, -1, -1, -1};
    }
    // Record 0 heads the chain for the pool's whole life. It has no predecessor, and a merge only
    // removes the later of two records, so walks can start at index 0.
    pool.records[0] = Rec{pool.vertices, nullptr, 0, static_cast<s16>(vertices), 0, -1, -1};
}

VtxStorePool* poolForTag(s32 tag) {
    for (VtxStorePool& pool : g_VtxStores) {
        if (pool.records && pool.type == tag) {
            return &pool;
        }
    }
    return nullptr;
}

// Accepts a pointer to any vertex in the array; the caller still has to match it to the start of a
// block.
VtxStorePool* poolHolding(const Vertex* v) {
    for (VtxStorePool& pool : g_VtxStores) {
        if (pool.records && v >= pool.vertices && v < pool.vertices + pool.vertexcount) {
            return &pool;
        }
    }
    return nullptr;
}

// Takes record `next` (the successor of `r`) out of the chain, its vertices going to `r`.
void absorbNext(VtxStorePool& pool, s32 r) {
    // The caller must have checked that `r` has a successor and that both blocks are free. Blocks
    // of 100 and 40 vertices become one of 140; freecount stays as it is because both were already
    // counted.
    Rec& rec = pool.records[r];
    Rec& nx = pool.records[rec.unk10];
    rec.unk0C = static_cast<s16>(rec.unk0C + nx.unk0C);
    rec.unk10 = nx.unk10;
    if (nx.unk10 >= 0) {
        pool.records[nx.unk10].unk12 = static_cast<s16>(r);
    }
    // Wiped last, since the links above are read from it; the -1 use count makes the record spare
    // again.
    nx = Rec{nullptr, nullptr, 0, 0, -1, -1, -1};
}

} // namespace

void sub_GAME_7F09B820(void) {
    frameTraceNote("sub_GAME_7F09B820"); // the stage load's order of steps
    const bool several = getPlayerCount() > 1;
    const s32 stage = lvlGetCurrentStageToLoad();
    // Several players or either of these stages shrink the deformation pool; the blood pool grows
    // with several players only.
    const bool small = several || stage == 29 || stage == 30;
    setUp(g_VtxStores[0], VTXSTORE_DEFORM, small ? 20 : 40, small ? 500 : 1500);
    setUp(g_VtxStores[1], VTXSTORE_BLOOD, several ? 80 : 20, several ? 3000 : 500);
}

Vertex* vtxstore_allocate(s32 count, s32 tag, void* owner, s32 ownertag) {
    VtxStorePool* pool = poolForTag(tag);
    if (!pool || count <= 0) {
        return nullptr;
    }
    s32 r = 0;
    // The visit count bounds the walk, so even a chain linked into a loop ends after recordcount
    // steps.
    for (s32 visited = 0; r >= 0 && visited < pool->recordcount; visited++) {
        Rec& rec = pool->records[r];
        if (rec.unk0E == 0 && rec.unk0C >= count) {
            rec.unk04 = owner;
            rec.unk08 = ownertag;
            rec.unk0E = 1;
            // Splits off the surplus: 120 vertices from a free block of 500 leave a new free block
            // of 380, linked directly behind. With no spare record the block is handed out at its
            // full length.
            if (rec.unk0C > count) {
                for (s32 k = 0; k < pool->recordcount; k++) {
                    Rec& rest = pool->records[k];
                    if (rest.unk0E != -1) {
                        continue;
                    }
                    // Built before `rec` changes, because it needs the old length and the old
                    // successor.
                    rest =
                        Rec{rec.unk00 + count,  nullptr, 0, static_cast<s16>(rec.unk0C - count), 0, rec.unk10,
                            static_cast<s16>(r)};
                    if (rec.unk10 >= 0) {
                        pool->records[rec.unk10].unk12 = static_cast<s16>(k);
                    }
                    rec.unk10 = static_cast<s16>(k);
                    rec.unk0C = static_cast<s16>(count);
                    break;
                }
            }
            // Uses the block's final length, which is also what the release adds back, so an
            // unsplit block stays balanced.
            pool->freecount = static_cast<s16>(pool->freecount - rec.unk0C);
            return rec.unk00;
        }
        r = rec.unk10;
    }
    return nullptr;
}

void sub_GAME_7F09C044(Vertex* vertices) {
    VtxStorePool* pool = poolHolding(vertices);
    if (!pool) {
        return;
    }
    s32 r = 0;
    for (s32 visited = 0; r >= 0 && visited < pool->recordcount; visited++) {
        Rec& rec = pool->records[r];
        if (rec.unk00 == vertices) {
            // A block already free has no use to give back: counting it down would mark a
            // chained record as out of the chain, to be handed out again while still linked.
            if (rec.unk0E <= 0) {
                return;
            }
            // Only the last use frees the block; until then the chain and freecount stay
            // unchanged.
            if (--rec.unk0E == 0) {
                pool->freecount = static_cast<s16>(pool->freecount + rec.unk0C);
                // The successor goes first. Merging into the predecessor wipes record `r`, so its
                // own link forward has to be settled by then.
                if (rec.unk10 >= 0 && pool->records[rec.unk10].unk0E == 0) {
                    absorbNext(*pool, r);
                }
                if (rec.unk12 >= 0 && pool->records[rec.unk12].unk0E == 0) {
                    absorbNext(*pool, rec.unk12);
                }
            }
            return;
        }
        r = rec.unk10;
    }
}

void sub_GAME_7F09BBBC(void) {
    frameTraceNote("sub_GAME_7F09BBBC"); // the stage tick's order of steps
    VtxStorePool& pool = g_VtxStores[0];
    // The quarter is an integer division: 125 of 500 vertices, or 375 of 1,500.
    if (!pool.records || pool.freecount >= pool.vertexcount / 4) {
        return;
    }
    bool joined = false;
    for (s32 i = 0; i < pool.recordcount; i++) {
        Rec& a = pool.records[i];
        // Blocks count as identical when owner and tag agree. A block already joined has a use
        // count of 0 and is skipped from then on.
        for (s32 j = i + 1; j < pool.recordcount && a.unk0E > 0; j++) {
            Rec& b = pool.records[j];
            if (b.unk0E > 0 && b.unk04 == a.unk04 && b.unk08 == a.unk08) {
                sub_GAME_7F09BAC4(static_cast<s32>(osVirtualToPhysical(b.unk00)),
                                  static_cast<s32>(osVirtualToPhysical(a.unk00)));
                // The kept block takes over both counts: 2 uses and 1 use make 3, so it takes
                // three releases to free it.
                a.unk0E = static_cast<s16>(a.unk0E + b.unk0E);
                // Only marked free here; the merge waits for the chain walk below, so records keep
                // their places during the index loops.
                b.unk0E = 0;
                pool.freecount = static_cast<s16>(pool.freecount + b.unk0C);
                joined = true;
            }
        }
    }
    if (joined) {
        s32 r = 0;
        for (s32 visited = 0; r >= 0 && visited < pool.recordcount; visited++) {
            Rec& rec = pool.records[r];
            // Swallows a whole run of free blocks before moving on, leaving no two free
            // neighbours.
            while (rec.unk0E == 0 && rec.unk10 >= 0 && pool.records[rec.unk10].unk0E == 0) {
                absorbNext(pool, r);
            }
            r = rec.unk10;
        }
    }
    // Tested again with the joined blocks counted, so this call is made only when joining did not
    // free enough.
    if (pool.freecount < pool.vertexcount / 4) {
        sub_GAME_7F056690();
    }
}

// Stand-in: the active props carry no object models yet, so there is no node to repoint.
void sub_GAME_7F09BAC4(s32 /*find*/, s32 /*replacement*/) {}

void null_init_main_1(void) {}
void sub_GAME_7F09B7A8(void) {}
void sub_GAME_7F09B7E4(void) {}
