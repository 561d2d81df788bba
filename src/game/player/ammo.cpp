// The current player's ammunition reserve and the hands' magazines.
#include "game/player/ammo.h"

#include "game/player/hand_state.h"
#include "game/player/player.h"
#include "game/player/weapon_stats.h"
#include "game/player/gun_projectiles.h"

namespace {
bool validKind(s32 kind) {
    return kind >= 0 && kind < kAmmoTypes;
}
bool validHand(s32 hand) {
    return hand == 0 || hand == 1;
}
bool isShotgun(s32 item) {
    return item == ITEM_SHOTGUN || item == ITEM_AUTOSHOT;
}
// MaxAmmo is unsigned; values above the signed maximum are cut to it, as they would otherwise turn
// negative and break the comparisons made with the cap.
s32 capOf(s32 kind) {
    const u32 cap = ammo_related[kind].MaxAmmo;
    return cap > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<s32>(cap);
}
} // namespace

// Sets the reserve to `amount`, cut to the cap, rather than adding to it. The exception is a
// magazine-only weapon of this kind in hand 0, whose magazine is added to instead.
void give_cur_player_ammo(s32 kind, s32 amount) {
    player* p = g_CurrentPlayer;
    if (!p || !validKind(kind)) {
        return;
    }
    const s32 right = p->hands[0].weaponnum;
    if (itemIsValid(right) && tolvwalkItemCheckBitflags(right, WEAPONFLAG_MAGAZINE_ONLY) &&
        get_ammo_type_for_weapon(right) == kind && kind != AMMO_NONE) {
        // The rounds go straight into the magazine and the reserve is emptied. With a magazine
        // size of 6, 4 rounds loaded and 5 given, the magazine ends at 6. The sum is 64-bit so
        // that a large amount cannot overflow before it is clamped.
        hand& h = p->hands[0];
        const s32 mag = itemGetMagSize(right);
        const s64 sum = static_cast<s64>(h.weapon_ammo_in_magazine) + amount;
        h.weapon_ammo_in_magazine = static_cast<s32>(sum > mag ? mag : (sum < 0 ? 0 : sum));
        p->ammoheldarr[kind] = 0;
        return;
    }
    const s32 cap = capOf(kind);
    p->ammoheldarr[kind] = amount < cap ? amount : cap;
}

// Follows give_cur_player_ammo for the item's kind, so for most weapons this replaces the reserve.
void add_ammo_to_weapon(s32 item, s32 amount) {
    if (!itemIsValid(item)) {
        get_ptr_item_statistics(item); // logs the bad number
        return;
    }
    give_cur_player_ammo(get_ammo_type_for_weapon(item), amount);
}

void set_max_ammo_for_cur_player(void) {
    if (!g_CurrentPlayer) {
        return;
    }
    // Passing through give_cur_player_ammo means a magazine-only weapon in hand 0 gets a full
    // magazine and no reserve.
    for (s32 kind = 0; kind < kAmmoTypes; kind++) {
        give_cur_player_ammo(kind, capOf(kind));
    }
}

s32 check_cur_player_ammo_amount_in_inventory(s32 kind) {
    return g_CurrentPlayer && validKind(kind) ? g_CurrentPlayer->ammoheldarr[kind] : 0;
}

s32 get_ammo_count_for_weapon(s32 item) {
    return itemIsValid(item) ? check_cur_player_ammo_amount_in_inventory(get_ammo_type_for_weapon(item)) : 0;
}

s32 currentPlayerGetAmmoCount(s32 kind) {
    player* p = g_CurrentPlayer;
    if (!p || !validKind(kind)) {
        return 0;
    }
    // Two hands sharing a kind both count: a reserve of 30 with magazines of 7 and 5 gives 42.
    s32 total = p->ammoheldarr[kind];
    for (const hand& h : p->hands) {
        if (itemIsValid(h.weaponnum) && get_ammo_type_for_weapon(h.weaponnum) == kind) {
            total += h.weapon_ammo_in_magazine;
        }
    }
    return total;
}

s32 get_max_ammo_for_type(s32 kind) {
    return validKind(kind) ? capOf(kind) : 0;
}

s32 get_max_ammo_for_weapon(s32 item) {
    return itemIsValid(item) ? get_max_ammo_for_type(get_ammo_type_for_weapon(item)) : 0;
}

s32 get_ammo_in_hands_magazine(s32 hand) {
    return g_CurrentPlayer && validHand(hand) ? g_CurrentPlayer->hands[hand].weapon_ammo_in_magazine : 0;
}

s32 get_ammo_in_hands_weapon(s32 hand) {
    player* p = g_CurrentPlayer;
    if (!p || !validHand(hand)) {
        return 0;
    }
    const s32 item = gunHandItem(hand);
    if (!itemIsValid(item)) {
        return 0;
    }
    s32 n = p->ammoheldarr[get_ammo_type_for_weapon(item)];
    // Shells shown on the other shotgun are held back from this hand: a reserve of 8 with 5 shown
    // there leaves 3. The result drops below zero when the reserve is smaller than that, which
    // sub_GAME_7F0649D8 allows for.
    if (isShotgun(item) && isShotgun(gunHandItem(1 - hand))) {
        n -= p->hands[1 - hand].numvisibleshells;
    }
    return n;
}

s32 gunCanUseWeapon(s32 hand) {
    if (!g_CurrentPlayer || !validHand(hand)) {
        return 0;
    }
    const s32 item = gunHandItem(hand);
    return get_ammo_type_for_weapon(item) == AMMO_NONE ||
           g_CurrentPlayer->hands[hand].weapon_ammo_in_magazine > 0;
}

void ammoReturnToReserve(s32 kind, s32 rounds) {
    if (!g_CurrentPlayer || !validKind(kind) || kind == AMMO_NONE || rounds <= 0) {
        return;
    }
    // Mods may make magazines and caps of any size.
    s32& reserve = g_CurrentPlayer->ammoheldarr[kind];
    // Compares before adding, so the sum cannot overflow; `rounds` is positive here, which keeps
    // the subtraction in range too. The kind's MaxAmmo is not applied.
    reserve = reserve > 0x7FFFFFFF - rounds ? 0x7FFFFFFF : reserve + rounds;
}

// Tops the magazine up and charges the reserve for the rounds moved. With size 7, 2 rounds loaded
// and 20 in reserve, the magazine goes to 7 and the reserve to 15.
void sub_GAME_7F0649D8(s32 hand) {
    player* p = g_CurrentPlayer;
    if (!p || !validHand(hand)) {
        return;
    }
    struct hand& h = p->hands[hand];
    const s32 item = gunHandItem(hand);
    if (!itemIsValid(item)) {
        return;
    }
    const s32 kind = get_ammo_type_for_weapon(item);
    const s32 old = h.weapon_ammo_in_magazine;
    // 64-bit, since the sum with the old magazine may pass the 32-bit range.
    const s64 available = get_ammo_in_hands_weapon(hand);
    const s64 mag = itemGetMagSize(item);
    s64 fill = available + old;
    fill = fill < mag ? fill : mag;
    // A magazine already above the size (a mod shrank it) is not emptied into nothing.
    fill = fill > old ? fill : old;
    h.weapon_ammo_in_magazine = static_cast<s32>(fill < 0 ? 0 : fill);
    // Whatever did not fit in the magazine is dropped, as such weapons keep no reserve.
    if (tolvwalkItemCheckBitflags(item, WEAPONFLAG_MAGAZINE_ONLY)) {
        p->ammoheldarr[kind] = 0;
    } else if (kind != AMMO_NONE) {
        // Only the increase is charged, so a magazine that was already full costs nothing.
        const s64 left = static_cast<s64>(p->ammoheldarr[kind]) - (h.weapon_ammo_in_magazine - old);
        p->ammoheldarr[kind] = static_cast<s32>(left < 0 ? 0 : left);
    }
    if (item == ITEM_ROCKETLAUNCH) {
        currentPlayerCreateRocket(hand);
    }
    if (isShotgun(item)) {
        // Asked again after the reserve was charged, so it counts the rounds left over: 12 left
        // shows 5 shells, 3 shows 3, and a negative count shows none.
        const s32 shells = get_ammo_in_hands_weapon(hand);
        h.numvisibleshells = shells < 5 ? (shells < 0 ? 0 : shells) : 5;
    }
}
