// The prop model table: its rows' descriptors are data this program does not carry, so it has
// no rows and no prop model is loaded.
#include "game/prop/pitem_tables.h"

ItemModelFileRecord* PitemZ_entries = nullptr;
s32 g_PitemZCount = 0;
