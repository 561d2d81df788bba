// The cheats' button sequences: this program carries none, so no cheat can be keyed in and
// the front end's options are the only way to switch one on.
#include "game/player/cheat.h"

extern const u16 g_CheatButtons[CHEAT_INVALID][kCheatSequenceLength] = {};
