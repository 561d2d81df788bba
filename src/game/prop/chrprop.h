#pragma once
// Stand-in for the props, objects and effects: the prop calls of the frame, the explosion
// and smoke slots the teardown walks, and the release of props and objects. No prop exists.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "types.h"

// A prop: only the fields the stage code reads.
struct PropRecord {
    u8 type;
    coord3d pos;
};
struct ObjectRecord;

struct ExplosionRecord {
    PropRecord* prop;
};
struct SmokeRecord {
    PropRecord* prop;
};

extern s32 g_NumExplosionEntries; // the explosion screen-shake countdown
extern ExplosionRecord* g_ExplosionBuffer;
extern s32 g_ExplosionBufferLen;
extern SmokeRecord* g_SmokeBuffer;
extern s32 g_SmokeBufferLen;

void propsTick(void);
void propsTickPlayer(void);
void chrpropTick(void);
void chrpropUpdateAutoaimTarget(void);
// The current player's use action: nonzero when nothing was found to use.
s32 tolv_interact_object(void);
Gfx_le* weaponRenderTracers(Gfx_le* gdl);
void explosionUpdateFlyingParticles(void);
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl);
void init_ejected_cartridges(void);

void chrpropCleanupForRemoval(PropRecord* prop);
void chrpropDelist(PropRecord* prop);
void chrpropDisable(PropRecord* prop);
void chrpropFree(PropRecord* prop);
void alarmDeactivate(void);
void check_deactivate_gas_sound(void);
void objFreePermanently(ObjectRecord* obj, s32 freeprop);
