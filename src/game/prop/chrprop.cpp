// Stand-in for the props, objects and effects.
#include "game/prop/chrprop.h"

#include "game/stage/standin_trace.h"

s32 g_NumExplosionEntries = 0;
ExplosionRecord* g_ExplosionBuffer = nullptr;
s32 g_ExplosionBufferLen = 0;
SmokeRecord* g_SmokeBuffer = nullptr;
s32 g_SmokeBufferLen = 0;

void propsTick(void) {
    standinNote("propsTick");
}
void propsTickPlayer(void) {
    standinNote("propsTickPlayer");
}
void chrpropTick(void) {
    standinNote("chrpropTick");
}
void chrpropUpdateAutoaimTarget(void) {
    standinNote("chrpropUpdateAutoaimTarget");
}
s32 tolv_interact_object(void) {
    standinNote("tolv_interact_object");
    return 1; // nothing to use
}
Gfx_le* weaponRenderTracers(Gfx_le* gdl) {
    standinNote("weaponRenderTracers");
    return gdl;
}
void explosionUpdateFlyingParticles(void) {
    standinNote("explosionUpdateFlyingParticles");
}
Gfx_le* explosionRenderFlyingParticles(Gfx_le* gdl) {
    standinNote("explosionRenderFlyingParticles");
    return gdl;
}
void init_ejected_cartridges(void) {
    standinNote("init_ejected_cartridges");
}
void chrpropCleanupForRemoval(PropRecord* /*prop*/) {
    standinNote("chrpropCleanupForRemoval");
}
void chrpropDelist(PropRecord* /*prop*/) {
    standinNote("chrpropDelist");
}
void chrpropDisable(PropRecord* /*prop*/) {
    standinNote("chrpropDisable");
}
void chrpropFree(PropRecord* /*prop*/) {
    standinNote("chrpropFree");
}
void alarmDeactivate(void) {
    standinNote("alarmDeactivate");
}
void check_deactivate_gas_sound(void) {
    standinNote("check_deactivate_gas_sound");
}
void objFreePermanently(ObjectRecord* obj, s32 freeprop) {
    // The record type, so a trace shows which records went.
    standinNoteArg("objFreePermanently", reinterpret_cast<const u8*>(obj)[3] * 10 + freeprop);
}
