#pragma once
// Stage 27 of the synthetic data library, the busiest stage the kit builds: 20 rooms of 400 x
// 400 world units in a grid of 5 along x by 4 along z, 40 guards patrolling (two a room) and
// 100 props (five a room). Its background ("bg/bg_sevb_all_p.seg"), stand tiles
// ("Tbg_sevb_all_p_stanZ") and setup ("UsetupsevbZ"); the guards are stage 9's (body 0, head 42)
// and the props the kit's box models (synth_props_a.h) and door model (synth_prop.h).
//
// File units throughout (world x 0.5393143, stage 9's scale): room (i, j) spans x i x 216 ..
// (i + 1) x 216 and z j x 216 .. (j + 1) x 216, room number 1 + i + 5j; each floor is 6 x 6
// square tiles of 36 ("p<n>a", n = row x 30 + column of the whole grid). Neighbouring rooms share
// a doorway 144 wide (from 36 to 180 along the wall) and 108 high, its floor tiles linked and a
// portal across it; every other edge is a wall 130 high. Each room has a floor and a ceiling
// of 6 x 6 quads and, inset by 2 from its edges, walls of 3 x 3-quad pieces (a doorway's two
// jambs and lintel, or a whole wall of two pieces); each piece and each 3 x 3 block of floor
// or ceiling is one load of 16 vertices and 18 triangles in five four-triangle commands,
// untextured, in the room's own colour.
//
// The guards of room r walk its patrol paths 2r - 1 and 2r back and forth across the room
// (z 140 and 190 of the room, x 40 to 176): list 1100 + guard starts the patrol, then runs the
// kit's patrol-and-watch loop with that path (ai_asm.h); they see no farther than 100 world units and hear
// nothing, so the player standing still is never noticed. The props stand at z 60 of the room
// (x 40, 108, 176: a box, a table, the door model at half its size) and on both sides at z 100
// (x 20 and 196: a box and a table). The player spawns in room 1's corner at (18, 0, 18)
// looking across the grid toward room 20.
#include <cstdint>
#include <string>

namespace synth {

inline constexpr int kBusyStage = 27;
inline constexpr int kBusyRoomsAcross = 5, kBusyRoomsDeep = 4;
inline constexpr int kBusyRooms = kBusyRoomsAcross * kBusyRoomsDeep;
inline constexpr int kBusyGuards = 2 * kBusyRooms;
inline constexpr int kBusyProps = 5 * kBusyRooms;
inline constexpr int16_t kBusyRoomSize = 216; // file units: 400 world
inline constexpr float kBusyScale = 0.5393143f;
inline constexpr int kBusyFirstList = 1100; // guard g (0-based) runs list 1100 + g

std::string synthBusyStageBackground();
std::string synthBusyStageStanFile();
std::string synthBusyStageSetupFile();

} // namespace synth
