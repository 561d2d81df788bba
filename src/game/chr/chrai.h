#pragma once
// Stand-in for the character services not built yet that the stage and player code call. The
// slots themselves are chrslots.h, the AI lists ailist.h, their sound channels aisound.h, the
// tick and drawing chr_tick.h, bodies and heads chr_body.h.
#include "types.h"

#include "PR/gbi_types.h"
#include "game/chr/ailist.h"
#include "game/chr/aiservices.h"
#include "game/chr/aisound.h"
#include "game/chr/chr_body.h"
#include "game/chr/chr_muzzle.h"
#include "game/chr/chr_senses.h"
#include "game/chr/chr_spawn.h"
#include "game/chr/chrlv_fire.h"
#include "game/chr/chrlv_start.h"
#include "game/chr/chr_tick.h"
#include "game/chr/chrslots.h"
#include "game/math/matrix_types.h"

struct PropRecord;
struct Model;
struct ModelFileHeader;
struct ALSoundState;
struct AIRecord;
struct StandTile;
