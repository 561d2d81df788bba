#pragma once
// What the player throws and launches: grenades, knives, mines and gadgets, launcher rounds,
// rockets and tank shells become flying objects; the launcher shows its loaded rocket; and the
// keyframe editor used while tuning the throw and melee poses. Game thread only; works on the
// current player.
#include "game/math/matrix_types.h"
#include "types.h"

struct ObjectRecord;
struct PropRecord;
struct StandTile;
struct Model;

// Prop models of the thrown items 27 to 61 (item - 27); the others throw a remote mine.
inline constexpr s32 kThrownModelFirstItem = 27;
inline constexpr s32 kThrownModelCount = 35;
extern const s16 g_ThrownItemModels[kThrownModelCount];
// The prop model an item is thrown as (the remote mine's outside 27..61).
s32 gunThrownItemModel(s32 item);

// Places the object at `pos` on `tile` with `matrix` (scaled here by the model's scale) and,
// when it has a projectile, sends it off with `velocity` and `spinmatrix` for `owner`.
void gunInitProjectileObject(ObjectRecord* obj, coord3d* pos, StandTile* tile, Mtxf* matrix,
                             coord3d* velocity, Mtxf* spinmatrix, PropRecord* owner);
// Launches the object from the current player towards `target`: there when the floor walk
// reaches it, else at the player with the target kept for the flight (flag 0x100). The
// projectile's rooms are those the segment ends in, walked from the player's rooms (his body
// prop's list, or the room he is registered in when that list is empty).
void gunInitProjectileFromPlayer(ObjectRecord* obj, coord3d* target, Mtxf* matrix, coord3d* velocity,
                                 Mtxf* spinmatrix);

// The launches of a hand, called by the first-person gun when it fires. When no object can
// be made, the round the hand took goes back into its magazine.
void generate_player_thrown_grenade(s32 hand);
void generate_player_thrown_knife(s32 hand);
void generate_player_thrown_object(s32 hand);
// A grenade-launcher round, flare or piton.
void gunSpawnGLGrenade(s32 hand);
// A rocket from the launcher (the loaded one when there is one) or a tank shell.
void gunFireTankShell(s32 hand);

// Loads a rocket into the launcher of the hand when it has none and its magazine is not empty.
void currentPlayerCreateRocket(s32 hand);
// Places the launcher's loaded rocket at the gun each frame.
void gunUpdateAttachedRocket(s32 hand);
// Frees the hand's rocket object for good.
void sub_GAME_7F05FB00(s32 hand);

// Called with every sound a launch starts; tests watch it.
extern void (*g_GunLaunchSoundObserver)(s32 sound);

// ---- keyframe editor (a tuning aid) ----
// Arms (1) the editor's pose for the next frame; also the casing counter.
extern s32 cartridges_eject;
extern s32 g_gunDebKeyframeIndex; // the key of sniperMeleeKeyframes2 being edited
void set_cartridges_eject(s32 v);
s32 get_cartridges_eject(void);
// The next key, or the first after the final one.
void gunDebAdvanceKeyframe(void);
// Moves the key by `delta`.
void sub_GAME_7F05C540(coord3d* delta);
// Turns the key by the rotation of `matrix`.
void sub_GAME_7F05C594(Mtxf* matrix);
// When armed: shows the key on the right hand this frame and disarms.
void sub_GAME_7F05C614(s32 y);
void nullsub_73(void);
