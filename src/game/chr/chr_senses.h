#pragma once
// Senses: sight of the player and the chance of noticing it, the vision cone and same-room test
// for positions, the player-to-guard line, the target memory (the player last seen or heard
// where and when), hearing of the player's noise, and the clearance tests over the stand tiles
// (corridors, free distance, the x/z intersections with the edge that blocked a line). Game
// thread only.
#include "game/math/matrix_types.h"
#include "types.h"

struct ChrRecord;
struct PropRecord;
struct StandTile;

// Collision kinds of the line tests.
enum CDTYPE : u32 {
    CDTYPE_OBJS = 0x1,
    CDTYPE_DOORS = 0x2,
    CDTYPE_PLAYERS = 0x4,
    CDTYPE_CHRS = 0x8,
    CDTYPE_PATHBLOCKER = 0x10,
    CDTYPE_AIOPAQUE = 0x100,
};

// Ticks within which a target seen once needs only the line of sight to be seen again.
#if TAMRO_REGION_PAL
constexpr s32 kSeenMemoryTicks = 500;
#else
constexpr s32 kSeenMemoryTicks = 600;
#endif

// A clear line of sight from the character to the current player that ends on the player's
// tile (false while guards may not see the player); success notes `seen_tolv_time`.
bool chrCanSeeTolv(ChrRecord* chr);
void setSeenTolvTimeToNow(ChrRecord* chr);
// The noticing check of the AI: range, field of view, fog and chance (skipped while the target
// was seen lately), then the line of sight. Success remembers the player as seen now.
bool chrCheckTargetInSight(ChrRecord* chr);
// A clear line from the character to `pos` that ends on tile `stan`.
bool check_if_position_in_same_room(ChrRecord* chr, coord3d* pos, StandTile* stan);
// The same, only for a position within the 200-degree cone in front of the character.
bool chrlvMaybeSameRoom(ChrRecord* chr, coord3d* pos, StandTile* stan);
// A clear line from the current player to the character that ends on the character's tile.
bool chrlvCurrentPlayerCall7F0B0E24(ChrRecord* chr);
// The corridor test: a lane 2.4 widths wide from the character along the unit x/z `dir` to
// 1.2 widths beyond `target`, clear of walls and of objects, doors, players, characters and
// path blockers.
bool chrlvCall7F0B0E24WithChrWidthHeight(PropRecord* prop, coord3d* target, coord3d* dir);
// The corridor to the point `distance` along `dir`.
bool chrlvCall7F02982C(PropRecord* prop, coord3d* dir, f32 distance);
// The corridor towards `target`; true at once for a target on the character.
bool chrlvCall7F0B0E24Normalized(PropRecord* prop, coord3d* target);
// The corridor `distance` across the direction to the player, on `side`.
bool sub_GAME_7F02A0EC(ChrRecord* chr, s32 side, f32 distance);
// The corridor `distance` across the character's facing, on `side`.
bool sub_GAME_7F02A1E8(ChrRecord* chr, s32 side, f32 distance);
// How far the character can go at heading `angle` (up to `distance`) before a line of the
// kinds `cdtypes` is blocked, measured in x/z to where the line meets the blocking edge.
f32 chrlvPathingCollisionRelated(PropRecord* prop, f32 angle, f32 distance, u32 cdtypes, f32 height1,
                                 f32 height2);
// The same for movement: every kind that blocks a character, at its clearance heights.
f32 chrlvPathingCollisionRelated7F0264B0(PropRecord* prop, f32 angle, f32 distance);

// The target memory: seen now, at the current player's position and stand tile.
void chrlvSetTargetToPlayer(ChrRecord* chr);
// Heard now: the alert bit, the hearing time and the player's position and tile.
void chrlvAlertGuardToPlayerPosition(ChrRecord* chr);
// Every live character nearer the current player than noise x 100 x its hearing scale hears it.
void chrCheckGuardsHeardSound(f32 noise);
// 3D distance from the character's prop to the current player's; 0 without either.
f32 chrGetDistanceToTolv(ChrRecord* chr);
// The unit x/z vector across the direction to the player: side 0 (-dz, 0, dx), side 1 the
// opposite; zero when the player stands on the character.
void chrlvNormDistanceToPlayer(ChrRecord* chr, s32 side, coord3d* out);
// The unit vector across the character's facing θ: side 0 (-cos θ, 0, sin θ), side 1 the
// opposite.
void chrlvModelRotyRelated(ChrRecord* chr, s32 side, coord3d* out);
// Where the line through p1 and p2 meets the ray from p3 along dir (x/z; y along the ray); p1
// when they are parallel, p3 when dir has no x/z part.
void chrlvLineLineIntersection(coord3d* p1, coord3d* p2, coord3d* p3, coord3d* dir, coord3d* out);
// Where the ray from p3 along dir meets the edge the last stand-tile query hit (x/z; y along
// the ray); on a parallel ray x and y come from the edge's first point; p3 with no edge.
void chrlvStanLineDirIntersection(coord3d* p3, coord3d* dir, coord3d* out);
// The point on the last hit edge where the line from `a` along `b` crosses it; the edge's first
// point when they are parallel, `a` when no edge was hit.
void chrlvStanPointPointIntersection(coord3d* a, coord3d* b, coord3d* out);
