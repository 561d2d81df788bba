// Stand-in for the standing and kneeling attacks: notes the calls.
#include "game/chr/chr_attack.h"

#include "game/stage/standin_trace.h"

s32 g_AttackStandInAnswer = 0;

s32 actor_aim_at_actor(ChrRecord* /*chr*/, u32 attacktype, s32 targetid) {
    standinNoteArg("actor_aim_at_actor", static_cast<s32>(attacktype));
    standinNoteArg("actor_aim_at_actor target", targetid);
    return g_AttackStandInAnswer;
}

s32 actor_kneel_aim_at_actor(ChrRecord* /*chr*/, u32 attacktype, s32 targetid) {
    standinNoteArg("actor_kneel_aim_at_actor", static_cast<s32>(attacktype));
    standinNoteArg("actor_kneel_aim_at_actor target", targetid);
    return g_AttackStandInAnswer;
}
