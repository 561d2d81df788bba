#pragma once
// The on-screen prop walk of the portal replay's snapshot: hands every model instance of the
// current player's on-screen props to the snapshot being written.
#include "types.h"

// At most this many on-screen props are walked; their position in the list (from 1) is the
// instances' group.
constexpr s32 kPropInterpMaxProps = 800;
// Children per level, and the levels walked below a top-level prop.
constexpr s32 kPropInterpMaxChildren = 64;
constexpr s32 kPropInterpChildLevels = 3;

// Game thread, inside a graphics-task send (the portal replay's prop walker): walks
// g_OnScreenPropList and adds each model through interpPortalAddInstance. Objects and weapons
// add their model and their children's as a rigid group; doors their own model unless flagged
// 4 or of type 6 or 7; characters their body, their two held weapons and their hat and their
// children, not rigid. Null links and records are skipped; a loop in the links ends the walk
// of that chain.
void propinterpWalkOnScreen(void);
