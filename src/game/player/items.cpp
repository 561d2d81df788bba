// Lookups into the per-item weapon table and the ammunition table.
#include "game/player/items.h"

#include "base/system.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"

// Answers what an item does, which model it shows and how much of each ammunition kind may be
// held. The handling queries go through get_ptr_item_statistics, which checks the item number and
// falls back to default_weaponstats, so they can read a field without testing for null. The model
// queries first pass through itemModelRow, which may swap the fist for another row, and can return
// null. The ammunition rows below are positional by AMMOTYPE: row 1, AMMO_9MM, has a cap of 800.
AmmoStats ammo_related[kAmmoTypes] = {
    {0, 0, 0},
    {800, 0x02000C84, 0},
    {200, 0, 0},
    {400, 0x02000C90, -2},
    {100, 0x02000C9C, 0},
    {12, 0x02000CD8, 0},
    {3, 0x02000CC0, -2},
    {10, 0x02000CFC, 1},
    {10, 0x02000D14, 1},
    {10, 0x02000D08, 1},
    {10, 0x02000CA8, 0},
    {12, 0x02000CB4, 0},
    {200, 0x02000CE4, 0},
    {100, 0x02000CF0, 0},
    {50, 0, 0},
    {10, 0, 0},
    {2, 0, 0},
    {8, 0, 0},
    {6, 0, 0},
    {10, 0, 0},
    {10, 0, 0},
    {10, 0, 0},
    {1, 0, 0},
    {10, 0, 0},
    {1000, 0, 0},
    {10, 0, 0},
    {10, 0, 0},
    {10, 0, 0},
    {50, 0x02000D20, -1},
    {1, 0, 0},
};

namespace {
// Items come from setup files, AI lists and mods: one line per bad number, not per frame.
s32 s_lastBadItem = 0x7FFFFFFF;
void logBadItem(s32 item) {
    // Compares with the latest bad number alone: 200, 200, 89 logs two lines.
    if (item != s_lastBadItem) {
        s_lastBadItem = item;
        sysLogPrintf(LOG_WARNING, "items: %d is not an item", item);
    }
}
} // namespace

bool itemIsValid(s32 item) {
    // 0 and 88 pass; ITEM_NOTHING (-1) and 89 do not.
    return item >= 0 && item < ITEM_IDS_MAX;
}

// Never returns null. The pointer leads to the shared record itself, so a write through it changes
// the item for all later queries.
WeaponStats* get_ptr_item_statistics(s32 item) {
    if (!itemIsValid(item)) {
        logBadItem(item);
        return &default_weaponstats;
    }
    const GunModelFileRecord& r = gitem_structs[item];
    if (r.has_no_model || !r.item_weapon_stats) {
        return &default_weaponstats;
    }
    return r.item_weapon_stats;
}

f32 gunItemGetDestructionAmount(s32 item) {
    return get_ptr_item_statistics(item)->DestructionAmount;
}
f32 tolvwalkItemGetForceOfImpact(s32 item) {
    return get_ptr_item_statistics(item)->ForceOfImpact;
}
s32 tolvwalkItemGetAutomaticFiringRate(s32 item) {
    return get_ptr_item_statistics(item)->AutomaticFiringRate;
}
s32 tolvwalkItemGetSoundTriggerRate(s32 item) {
    return get_ptr_item_statistics(item)->SoundTriggerRate;
}
s32 tolvwalkItemGetSound(s32 item) {
    return get_ptr_item_statistics(item)->Sound;
}
s32 tolvwalkItemGetObjectsShootThrough(s32 item) {
    return get_ptr_item_statistics(item)->ObjectsShootThrough;
}

s32 get_ammo_type_for_weapon(s32 item) {
    const s32 kind = get_ptr_item_statistics(item)->AmmoType;
    // A mod may write any number here; it indexes the reserve.
    return kind >= 0 && kind < kAmmoTypes ? kind : AMMO_NONE;
}

s32 itemGetMagSize(s32 item) {
    const s32 n = get_ptr_item_statistics(item)->MagSize;
    // A magazine size of -5 reads as 0, so callers need not handle negative sizes.
    return n > 0 ? n : 0;
}

s32 tolvwalkItemCheckBitflags(s32 item, u32 mask) {
    return (get_ptr_item_statistics(item)->BitFlags & mask) != 0;
}

// Tests the cycle flag first, so an item without it gives 0 however much ammunition is held. An
// AmmoType outside the table has already become AMMO_NONE and counts as needing none; that answer
// does not need a player, while the reserve test gives 0 without one.
s32 tolvwalkItemHasAmmo(s32 item) {
    if (!tolvwalkItemCheckBitflags(item, WEAPONFLAG_CYCLE_WITH_AMMO)) {
        return 0;
    }
    const s32 kind = get_ammo_type_for_weapon(item);
    if (kind == AMMO_NONE) {
        return 1;
    }
    return g_CurrentPlayer && g_CurrentPlayer->ammoheldarr[kind] > 0;
}

s32 itemModelRow(s32 item) {
    // If the player's melee number is not a valid item, the fist keeps its own row 1. Other
    // numbers pass through unchecked, so callers must validate the result.
    if (item == ITEM_FIST && g_CurrentPlayer && itemIsValid(g_CurrentPlayer->cur_item_weapon_getname)) {
        return g_CurrentPlayer->cur_item_weapon_getname;
    }
    return item;
}

const char* get_ptr_item_text_call_line(s32 item) {
    const s32 row = itemModelRow(item);
    // Checks the row after the fist swap, not the item passed in. A valid row can still give null,
    // as ITEM_TANKSHELLS does.
    if (!itemIsValid(row)) {
        logBadItem(row);
        return nullptr;
    }
    return gitem_structs[row].item_file_name;
}

ModelFileHeader* get_ptr_weapon_model_header_line(s32 item) {
    const s32 row = itemModelRow(item);
    if (!itemIsValid(row)) {
        logBadItem(row);
        return nullptr;
    }
    return gitem_structs[row].item_header;
}
