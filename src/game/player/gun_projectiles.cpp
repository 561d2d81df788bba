// Stand-in for the thrown items and projectiles: calls are noted, nothing is made.
#include "game/player/gun_projectiles.h"

#include "game/stage/standin_trace.h"

void currentPlayerCreateRocket(s32 hand) {
    standinNoteArg("currentPlayerCreateRocket", hand);
}
void gunUpdateAttachedRocket(s32 hand) {
    standinNoteArg("gunUpdateAttachedRocket", hand);
}
void generate_player_thrown_grenade(s32 hand) {
    standinNoteArg("generate_player_thrown_grenade", hand);
}
void generate_player_thrown_knife(s32 hand) {
    standinNoteArg("generate_player_thrown_knife", hand);
}
void generate_player_thrown_object(s32 hand) {
    standinNoteArg("generate_player_thrown_object", hand);
}
void gunSpawnGLGrenade(s32 hand) {
    standinNoteArg("gunSpawnGLGrenade", hand);
}
