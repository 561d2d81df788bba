#pragma once
// The program's weapon rows made neutral for a test (damage 1, nothing else set) and put back
// after it. Header-only: it calls the program's weapon table, which the includer links.
#include "game/player/items.h"
#include "game/player/weapon_stats.h"

namespace tst {

namespace weapon_rows_detail {
inline WeaponStats saved[kItemStatsCount];
inline bool isSaved = false;
} // namespace weapon_rows_detail

// The rows as they were are kept on the first call until restoreWeaponRows.
inline void neutralWeaponRows() {
    using namespace weapon_rows_detail;
    for (s32 i = 0; i < kItemStatsCount; i++) {
        if (WeaponStats* r = get_ptr_item_statistics(i)) {
            if (!isSaved) {
                saved[i] = *r;
            }
            *r = {};
            r->DestructionAmount = 1.0f;
        }
    }
    isSaved = true;
}

inline bool weaponRowsNeutral() {
    return weapon_rows_detail::isSaved;
}

inline void restoreWeaponRows() {
    using namespace weapon_rows_detail;
    for (s32 i = 0; isSaved && i < kItemStatsCount; i++) {
        if (WeaponStats* r = get_ptr_item_statistics(i)) {
            *r = saved[i];
        }
    }
    isSaved = false;
}

} // namespace tst
