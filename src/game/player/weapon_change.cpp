// What each hand holds: accessors, change requests, the immediate swap, cycling and the
// watch-menu item.
#include "game/player/weapon_change.h"

#include "game/player/ammo.h"
#include "game/player/hand_model.h"
#include "game/player/hand_state.h"
#include "game/player/player.h"
#include "game/player/tolvinv.h"
#include "game/player/weapon_stats.h"
#include "game/prop/prop_standins.h"
#include "region.h"

namespace {
// Keeps track of what each hand holds and is changing to. Most changes are only requests: they
// store the next item and an animation for the hand state machine to take up, while
// currentPlayerUnEquipWeaponWrapper swaps on the spot and settles ammunition. Cycling starts from
// where the hands are heading, picks a right and left pair, and requests both. A watch-menu item
// of zero or more overrides what a hand shows without changing what it holds. The per-hand
// functions reach their hand through handOf, which gives null without a player or for a hand other
// than 0 and 1.
hand* handOf(s32 h) {
    return g_CurrentPlayer && (h == 0 || h == 1) ? &g_CurrentPlayer->hands[h] : nullptr;
}
bool lowering(const hand& h) {
    return h.weapon_action_state == GUN_ANIM_STATE_SWITCH_LOWER ||
           h.weapon_action_state == GUN_ANIM_STATE_SWITCH_SWAP;
}
s32 changePoint() {
    // The second entry serves games with more than one player.
    return g_region.hands.switchPoint[getPlayerCount() > 1 ? 1 : 0];
}

// The weapon a hand is on for cycling forward (dir > 0) or backward.
s32 cyclingItem(const hand& h, s32 dir) {
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_SWAP) {
        return h.weapon_next_weapon;
    }
    // Repeated presses in one direction, or after a direct change, step on from the target; a
    // reversal starts from the held weapon. Lowering from 4 to 5 going forward, another forward
    // press starts at 5 and a backward one at 4.
    if (h.weapon_action_state == GUN_ANIM_STATE_SWITCH_LOWER &&
        (dir > 0 ? h.field_8B8 >= 0 : h.field_8B8 <= 0)) {
        return h.weapon_next_weapon;
    }
    return h.weaponnum;
}

bool holdsGadget(const player* p) {
    return p->hands[0].weaponnum > kItemLastWeapon || p->hands[1].weaponnum > kItemLastWeapon;
}

void request(s32 right, s32 left, s32 dir) {
    gunRequestHandWeaponChange(0, right, dir);
    gunRequestHandWeaponChange(1, left, dir);
}

void cycle(s32 dir) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    // With a gadget in either hand there is no step to take: both hands go back to their previous
    // weapons.
    if (holdsGadget(p)) {
        sub_GAME_7F05D690();
        return;
    }
    s32 right = cyclingItem(p->hands[0], dir), left = cyclingItem(p->hands[1], dir);
    if (dir > 0) {
        tolvinvCycleForward(&right, &left, 0);
    } else {
        tolvinvCycleBackward(&right, &left, 0);
    }
    request(right, left, dir);
}
} // namespace

s32 getCurrentPlayerWeaponId(s32 h) {
    const hand* x = handOf(h);
    return x ? x->weaponnum : ITEM_NOTHING;
}

s32 get_item_in_hand_or_watch_menu(s32 h) {
    const hand* x = handOf(h);
    if (!x) {
        return ITEM_NOTHING;
    }
    // Any negative value means no menu item, so item 0 counts as one being shown.
    return x->weaponnum_watchmenu >= 0 ? x->weaponnum_watchmenu : x->weaponnum;
}

s32 getCurrentWeaponOrItem(void) {
    return g_CurrentPlayer ? g_CurrentPlayer->cur_item_weapon_getname : ITEM_FIST;
}

f32 gunSetHorizontalOffset(s32 h) {
    // Without a hand the item would be ITEM_NOTHING, so this returns before the statistics lookup.
    if (!handOf(h)) {
        return 0;
    }
    const f32 x = get_ptr_item_statistics(get_item_in_hand_or_watch_menu(h))->PosX;
    return h == 1 ? -x : x;
}

f32 sub_GAME_7F05DCB8(s32 h) {
    const hand* x = handOf(h);
    return x ? x->field_A34 : 0;
}

void gunRequestHandWeaponChange(s32 h, s32 item, s32 direction) {
    hand* x = handOf(h);
    if (!x) {
        return;
    }
    if (!itemIsValid(item)) {
        get_ptr_item_statistics(item); // logs the bad number
        return;
    }
    if (lowering(*x)) {
        // Done even when the target is unchanged, so every further request during the lowering
        // delays the swap again.
        x->field_8B0 = x->field_890 + changePoint();
        if (item == x->weapon_next_weapon) {
            return;
        }
    } else {
        if (item == x->weaponnum) {
            return;
        }
        // Needed only from rest; a hand already lowering or swapping just gets the new target
        // below.
        x->weapon_current_animation = GUN_ANIM_STATE_SWITCH_LOWER;
    }
    x->weapon_next_weapon = item;
    x->weapon_animation_trigger = 1;
    x->field_8B8 = direction;
}

void currentPlayerEquipWeaponWrapper(s32 h, s32 item) {
    hand* x = handOf(h);
    if (!x) {
        return;
    }
    if (!itemIsValid(item)) {
        get_ptr_item_statistics(item);
        return;
    }
    // Unlike gunRequestHandWeaponChange, this compares nothing with the held item, so asking for
    // the same item still starts a lowering.
    x->weapon_current_animation = GUN_ANIM_STATE_SWITCH_LOWER;
    x->weapon_next_weapon = item;
    x->weapon_animation_trigger = 0;
}

void attempt_reload_item_in_hand(s32 h) {
    hand* x = handOf(h);
    // Only an idle hand may start a reload; another requested animation must not be overwritten.
    if (x && get_ammo_type_for_weapon(x->weaponnum) != AMMO_NONE && x->weapon_current_animation == 0) {
        x->weapon_current_animation = GUN_ANIM_STATE_RELOAD_START;
    }
}

void draw_item_in_hand(s32 h, s32 item) {
    hand* x = handOf(h);
    if (!x) {
        return;
    }
    if (!itemIsValid(item)) {
        get_ptr_item_statistics(item);
        return;
    }
    // Neither weaponnum nor weaponnum_watchmenu changes here, only the request.
    x->weapon_current_animation = GUN_ANIM_STATE_WATCH_LOWER;
    x->weapon_next_weapon = item;
}

void currentPlayerUnEquipWeaponWrapper(s32 h, s32 item) {
    hand* x = handOf(h);
    if (!x) {
        return;
    }
    if (!itemIsValid(item)) {
        get_ptr_item_statistics(item);
        return;
    }
    // While a menu item is shown its model keeps the slot; sub_GAME_7F05DAE4 loads the held item's
    // model afterwards.
    if (x->weaponnum_watchmenu < 0) {
        place_item_in_hand_swap_and_make_visible(h, item);
    }
    const s32 old = x->weaponnum;
    if (itemIsValid(old)) {
        // Must run before weaponnum and the magazine are overwritten, since both still describe
        // the old weapon: 12 rounds left go back to the reserve, then the count becomes zero.
        ammoReturnToReserve(get_ammo_type_for_weapon(old), x->weapon_ammo_in_magazine);
        // Gadgets aren't remembered, so going back from one leads to a weapon.
        if (old <= kItemLastWeapon) {
            x->previous_weapon = old;
        }
    }
    if (getPlayerCount() > 1) {
        sub_GAME_7F09B368(h);
    }
    if (x->rocket) {
        objFreePermanently(x->rocket, 1);
        // Cleared so the freed rocket isn't freed again at the next swap.
        x->rocket = nullptr;
    }
    x->weaponnum = item;
    x->weapon_ammo_in_magazine = 0;
    x->field_A4C = 0;
    tolvinvDetermineEquippedItem();
}

s32 get_next_weapon_in_cycle_for_hand(s32 h, s32 direction) {
    const hand* x = handOf(h);
    if (!x) {
        return ITEM_UNARMED;
    }
    if (x->weapon_action_state == GUN_ANIM_STATE_SWITCH_SWAP) {
        return x->weapon_next_weapon;
    }
    if (x->weapon_action_state == GUN_ANIM_STATE_SWITCH_LOWER) {
        // Only a clear reversal answers with the held weapon; a direct change, or direction 0,
        // gives the target.
        if ((direction < 0 && x->field_8B8 > 0) || (direction > 0 && x->field_8B8 < 0)) {
            return x->weaponnum;
        }
        return x->weapon_next_weapon;
    }
    return x->weaponnum;
}

void advance_through_inventory(void) {
    cycle(1);
}

void backstep_through_inventory(void) {
    cycle(-1);
}

void autoadvance_on_deplete_all_ammo(void) {
    player* p = g_CurrentPlayer;
    if (!p) {
        return;
    }
    if (holdsGadget(p)) {
        sub_GAME_7F05D690();
        return;
    }
    // Checked before the search for another loaded weapon, so the trigger takes precedence after
    // remote mines.
    if (p->hands[0].weaponnum == ITEM_REMOTEMINE && tolvinvItemAvailable(ITEM_TRIGGER)) {
        request(ITEM_TRIGGER, ITEM_UNARMED, 1);
        return;
    }
    const s32 startRight = cyclingItem(p->hands[0], 1), startLeft = cyclingItem(p->hands[1], 1);
    s32 right = startRight, left = startLeft;
    tolvinvCycleForward(&right, &left, 1);
    // Pairs compare by right hand, then left, and an unmoved pair counts as wrapped. From (8, 0) a
    // forward result of (3, 0) has wrapped, so the search restarts backward from (8, 0).
    if (right < startRight || (right == startRight && left <= startLeft)) {
        // Wrapped past the start: take the nearest weapon with rounds behind it instead.
        right = startRight;
        left = startLeft;
        tolvinvCycleBackward(&right, &left, 1);
    }
    request(right, left, 1);
}

s32 sub_GAME_7F05D334(s32 item, s32 steps) {
    const s32 count = kItemLastWeapon + 1;
    s32 at = itemIsValid(item) && item < count ? item : 0;
    const s32 dir = steps < 0 ? -1 : 1;
    for (s32 left = steps < 0 ? -steps : steps; left > 0; left--) {
        s32 tries = count;
        do {
            // Adding count keeps the remainder from going negative: with 33 weapons, one step back
            // from 0 is 32. The try limit ends the walk after a full circle, back where the step
            // began, when nothing is available.
            at = (at + dir + count) % count;
        } while (--tries > 0 && !tolvinvItemAvailable(at));
    }
    return at;
}

void sub_GAME_7F05D610(s32 h) {
    const hand* x = handOf(h);
    if (x) {
        // Starting from the target of a change under way lets repeated calls move further along.
        gunRequestHandWeaponChange(
            h, sub_GAME_7F05D334(lowering(*x) ? x->weapon_next_weapon : x->weaponnum, 1), 0);
    }
}

void sub_GAME_7F05D650(s32 h) {
    const hand* x = handOf(h);
    if (x) {
        gunRequestHandWeaponChange(
            h, sub_GAME_7F05D334(lowering(*x) ? x->weapon_next_weapon : x->weaponnum, -1), 0);
    }
}

void sub_GAME_7F05D690(void) {
    for (s32 h = 0; h < 2; h++) {
        hand* x = handOf(h);
        if (x) {
            x->weapon_current_animation = GUN_ANIM_STATE_SWITCH_LOWER;
            // A hand with no valid previous weapon ends up unarmed.
            x->weapon_next_weapon = itemIsValid(x->previous_weapon) ? x->previous_weapon : ITEM_UNARMED;
            x->weapon_animation_trigger = 0;
        }
    }
}

void sub_GAME_7F05DA8C(s32 h, s32 item) {
    hand* x = handOf(h);
    if (!x || !itemIsValid(item)) {
        return;
    }
    // A locked hand model is left alone, but the menu item is still recorded.
    if (!g_CurrentPlayer->lock_hand_model[h]) {
        place_item_in_hand_swap_and_make_visible(h, item);
    }
    x->weaponnum_watchmenu = item;
}

void sub_GAME_7F05DAE4(s32 h) {
    hand* x = handOf(h);
    if (x && x->weaponnum_watchmenu >= 0) {
        // weaponnum is read now and not saved earlier, because the held item may have been swapped
        // while the menu item was shown.
        place_item_in_hand_swap_and_make_visible(h, x->weaponnum);
        x->weaponnum_watchmenu = ITEM_NOTHING;
    }
}
