#pragma once
// Forwards to the audio module's own headers for callers not yet moved to them.
#include "audio/mission.h"
#include "audio/music.h"
#include "audio/sfx.h"
