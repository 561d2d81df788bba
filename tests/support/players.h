#pragma once
// Player records for tests of modules that work on the current player: `count` records (0 to
// 4; 0 leaves every slot empty) with a new record's defaults, player 0 current. Each has an
// empty inventory of kPlayerInvSlots slots and free held-time records, as a stage start gives.
#include <ostream>
#include <vector>

#include "game/math/matrix_types.h"
#include "types.h"

struct player;

namespace tst {

constexpr s32 kPlayerInvSlots = 30;

void usePlayers(s32 count);
// Zeroes what the PC input layer reads and turns on a record (view angles, aim, crosshair,
// crouch, zoom, menus, control style, health), so a case starts from a level view at rest.
void clearInputFields(player* p);
// Puts the current player's view at `eye` above `floor`, standing on a tile of `room` (the kit's
// own tile; one per player slot).
void placeCurrentPlayer(const coord3d& eye, const coord3d& floor, u8 room);

// One entry of the current player's inventory ring: a weapon (id, -1), a pair (right, left) or a
// carried prop (-1, -1, the prop).
struct InvEntry {
    s32 type;
    s32 right, left;
    const void* prop = nullptr;
    bool operator==(const InvEntry&) const = default;
};
void PrintTo(const InvEntry& e, std::ostream* os);
// The ring from its first entry, each entry once.
std::vector<InvEntry> inventoryRing();
// How many weapon entries the ring holds.
s32 inventoryWeaponCount();

} // namespace tst
