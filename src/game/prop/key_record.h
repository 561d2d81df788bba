#pragma once
// The key object's setup record: an object and the key flags it stands for (a door opens for a
// player whose carried keys cover its own flags).
#include <cstddef>

#include "game/prop/objects.h"
#include "types.h"

struct KeyRecord {
    ObjectRecord base;
    u32 keyflags;
    u32 pad_;
};
static_assert(sizeof(KeyRecord) == kPropDefSizes[4] && offsetof(KeyRecord, keyflags) == 144);
