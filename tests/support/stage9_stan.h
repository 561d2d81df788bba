#pragma once
// Stage 9's stand tiles in the synthetic data library ("Tbg_sev_all_p_stanZ"): the floors of
// the synthetic background's two rooms in file units (world x 0.5393143).
#include <string>

namespace synth {

// Room 1 (world x -200..200, z -200..200) as tiles p1a..p1l, room 2 (x -200..200, z
// 200..600) as p2a..p2l, its back row (from z = 400) 20 higher, room 3 (x -200..200, z
// 600..1000) as p3a..p3l at that height: 3 x 2 cells of two triangles each. Rooms 1 and 2 are
// linked only across the doorway x -50..50 at z = 200 (p1i to p2d), rooms 2 and 3 across the
// door's doorway x -50..50 at z = 600 (p2i to p3d); every other outer edge is a wall. The
// origin lies inside the ordered triple of p1c.
std::string synthStage9StanFile();

// The name of the room 1 or 2 tile holding file point (x, z).
std::string synthStage9TileAt(float x, float z);

} // namespace synth
