#pragma once
// The flight record an object borrows while it moves on its own: its layout and flag bits. The
// pools and the operations on them are in projectiles.h.
#include "game/math/matrix_types.h"
#include "types.h"

struct PropRecord;
struct ObjectRecord;
struct ALSoundState;

enum PROJECTILEFLAG : u32 {
    PROJECTILEFLAG_AIRBORNE = 0x1,
    PROJECTILEFLAG_STICKY = 0x4,
    PROJECTILEFLAG_POWERED = 0x10,
    PROJECTILEFLAG_LAUNCHING = 0x80,
    PROJECTILEFLAG_FALLING = 0x400,
    PROJECTILEFLAG_SLIDING = 0x800,
    PROJECTILEFLAG_NOTIMELIMIT = 0x4000,
    PROJECTILEFLAG_INROOM = 0x8000,
    PROJECTILEFLAG_LIGHTWEIGHT = 0x40000000,
    PROJECTILEFLAG_FREE = 0x80000000,
};

struct Projectile {
    u32 flags; // PROJECTILEFLAG
    coord3d speed;
    coord3d unk10;
    f32 unk1C;
    Mtxf mtx;
    f32 unk60;
    f32 unk64;
    f32 unk68[4];
    f32 unk78[4];
    PropRecord* ownerprop;
    f32 unk8C;
    u32 unk90;
    f32 unk94;
    ALSoundState* sounds[2];
    u32 lastSfxTimer;
    u32 soundSlot;
    u32 unkA8;
    u32 unkAC;
    f32 unkB0, unkB4;
    s32 droptype;
    s32 refreshrate;
    f32 unkC0, unkC4, unkC8;
    u8 unkCC[8]; // rooms, ended by 255
    f32 unkd4;
    u32 unkD8, unkDC;
    u32 age;
    ObjectRecord* obj;
    s32 unkE8;
};
