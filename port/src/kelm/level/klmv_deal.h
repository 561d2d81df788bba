#pragma once
// Dealing HD triangles into the game's rooms by nearness to the rooms' own triangles, the far
// backdrop pictures split off first, and the rooms the HD level left empty (hidden rooms).
#include "kelm/level/klm_tri.h"
#include "types.h"

// The game's own rooms of a stage, as read from its background file.
struct KlmvFile {
    s32 nrooms;      // index 0 is not a room
    f32 (*pos)[3];   // room positions; room vertices are relative to them
    f32 (*bbmin)[3]; // box of the room's triangles; empty rooms keep 1e30
    f32 (*bbmax)[3]; // and -1e30
    s32* ntris;      // triangles per room
    KlmGrid grid;    // every file triangle, tagged with its room
};

// Triangles for the far backdrop: backdrop pictures and triangles that fit no room.
struct KlmvBackdrop {
    KlmTri* tris;
    s32 num, cap;
    f32 mid[3]; // centre of the level's footprint, y = 0
};

struct KlmvDeal {
    s32* listlen; // per room
    s32** lists;  // per room: its triangles' indices, in triangle order
    u16* pre;     // per triangle: the room first chosen
    s32 moved, farOff, nofogs;
};

s32 klmvFileInit(KlmvFile* f, s32 nrooms);
void klmvFileAddTri(KlmvFile* f, s32 room, const f32* corners);
void klmvFileFinish(KlmvFile* f);
void klmvFileFree(KlmvFile* f);
void klmvBackdropFree(KlmvBackdrop* bd);
void klmvDealFree(KlmvDeal* d, s32 nrooms);

// Moves the triangles of backdrop pictures to the backdrop; returns the new count.
s32 klmvTakeBackdrop(KlmTri* tris, s32 count, const KlmvFile* f, KlmvBackdrop* bd);
// Sets every triangle's room and fills d; 0 when the first arrays cannot be allocated.
s32 klmvDeal(KlmTri* tris, s32 count, const KlmvFile* f, KlmvBackdrop* bd, KlmvDeal* d);

typedef void (*KlmvTriFn)(void* cbctx, const f32* corners);
// Calls cb for every file triangle of a room (its primary and secondary lists).
typedef void (*KlmvFileTrisFn)(void* ctx, s32 room, KlmvTriFn cb, void* cbctx);
// Writes hidden[room] (0 or 1) for rooms 0 .. nrooms - 1; grid holds the HD triangles.
s32 klmvHidden(const KlmvFile* f, const KlmvDeal* d, const KlmGrid* grid, KlmvFileTrisFn fileTris, void* ctx,
               u8* hidden);
