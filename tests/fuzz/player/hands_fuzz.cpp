// The hands: the input first rewrites a few weapon rows and ammunition caps as the mod layer
// writes them (any value of each field's type), then drives both hands for a few hundred frames
// of 0 to 6 ticks with fuzzed triggers, change requests, reloads, ammunition gifts and
// immediate changes, items and kinds in and out of range. Every state must stay within its
// tables; the rows are put back afterwards.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/player/ammo.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/items.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/weapon_change.h"
#include "game/player/weapon_stats.h"
#include "game/stage/lv.h"
#include "players.h"
#include "../fuzz_reader.h"

namespace {

struct Reader : fz::Reader {
    using fz::Reader::Reader;
    int16_t s16() {
        const uint16_t hi = byte();
        return static_cast<int16_t>((hi << 8) | byte());
    }
    int32_t s32() { return static_cast<int32_t>(u32()); }
};

// Items and kinds mostly in range, sometimes just outside or far out.
s32 anyItem(Reader& r) {
    const uint8_t b = r.byte();
    return b < 240 ? b % ITEM_IDS_MAX : static_cast<s32>(b) - 250 + (b & 1 ? 0 : 100000);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<WeaponStats> saved;
    static AmmoStats savedAmmo[kAmmoTypes];
    if (saved.empty()) {
        saved.push_back(default_weaponstats);
        for (const GunModelFileRecord& row : gitem_structs) {
            saved.push_back(row.item_weapon_stats ? *row.item_weapon_stats : default_weaponstats);
        }
        std::memcpy(savedAmmo, ammo_related, sizeof savedAmmo);
    }
    Reader r{data, size};
    tst::usePlayers(1);
    tolvinvReinitInv();
    player* p = g_CurrentPlayer;
    p->hands[0] = p->hands[1] = hand{};
    p->hands[0].weaponnum_watchmenu = p->hands[1].weaponnum_watchmenu = ITEM_NOTHING;
    for (s32 i = 0, n = r.byte() % 5; i < n; i++) {
        WeaponStats* ws = get_ptr_item_statistics(r.byte() % ITEM_IDS_MAX);
        ws->MagSize = r.s16();
        ws->AutomaticFiringRate = r.byte();
        ws->SingleFiringRate = static_cast<s8>(r.byte());
        ws->ObjectsShootThrough = r.byte();
        ws->AmmoType = r.s32();
        for (s8& b : ws->b44) {
            b = static_cast<s8>(r.byte());
        }
        ws->SoundTriggerRate = r.byte();
        ws->BitFlags = static_cast<u32>(r.s32());
    }
    for (s32 i = 0, n = r.byte() % 3; i < n; i++) {
        ammo_related[r.byte() % kAmmoTypes].MaxAmmo = static_cast<u32>(r.s32());
    }
    for (s32 i = 0, n = r.byte() % 6; i < n; i++) {
        tolvinvAddInvItem(anyItem(r));
    }
    g_GlobalTimer = 0;
    for (s32 frame = 0; frame < 400 && r.n > 0; frame++) {
        const uint8_t op = r.byte();
        const s32 h = (op >> 4) & 1;
        switch (op & 0x0F) {
        case 1:
            gunRequestHandWeaponChange(h, anyItem(r), static_cast<s8>(r.byte()) % 2);
            break;
        case 2:
            attempt_reload_item_in_hand(h);
            break;
        case 3:
            give_cur_player_ammo(static_cast<s8>(r.byte()), r.s16());
            break;
        case 4:
            currentPlayerUnEquipWeaponWrapper(h, anyItem(r));
            break;
        case 5:
            currentPlayerEquipWeaponWrapper(h, anyItem(r));
            break;
        case 6:
            draw_item_in_hand(h, anyItem(r));
            break;
        case 7:
            advance_through_inventory();
            break;
        case 8:
            autoadvance_on_deplete_all_ammo();
            break;
        case 9:
            p->hands[h].weapon_ammo_in_magazine = r.s16();
            break;
        default:
            break;
        }
        g_ClockTimer = (op >> 5) % 7;
        g_GlobalTimer += g_ClockTimer;
        gunTickGameplay((op >> 7) & 1);
        for (const hand& x : p->hands) {
            if (x.weapon_action_state < 0 || x.weapon_action_state > GUN_ANIM_STATE_USE_ITEM) {
                __builtin_trap();
            }
        }
    }
    size_t i = 0;
    default_weaponstats = saved[i++];
    for (const GunModelFileRecord& row : gitem_structs) {
        if (row.item_weapon_stats) {
            *row.item_weapon_stats = saved[i];
        }
        i++;
    }
    std::memcpy(ammo_related, savedAmmo, sizeof savedAmmo);
    return 0;
}
