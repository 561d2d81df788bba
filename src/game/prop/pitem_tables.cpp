// Stand-in until the prop model table is built: no rows known.
#include "game/prop/pitem_tables.h"

ItemModelFileRecord* PitemZ_entries = nullptr;
