// Stand-in until the compiled-in model headers are built: no row has a header yet.
#include "mods/rommod_apply.h"

ModelFileHeader* rommod_header_slot[ROMMOD_HEADER_SLOTS] = {};
