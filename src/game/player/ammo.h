#pragma once
// The current player's ammunition: the reserve of each kind (capped by the kind's MaxAmmo),
// the magazine of each hand and the magazine fill of a reload. Kinds and items outside their
// tables answer 0 and change nothing.
#include "types.h"

void give_cur_player_ammo(s32 kind, s32 amount);
void add_ammo_to_weapon(s32 item, s32 amount);
void set_max_ammo_for_cur_player(void);
s32 check_cur_player_ammo_amount_in_inventory(s32 kind);
s32 get_ammo_count_for_weapon(s32 item);
// The reserve plus the magazine of each hand whose item uses that kind.
s32 currentPlayerGetAmmoCount(s32 kind);
s32 get_max_ammo_for_type(s32 kind);
s32 get_max_ammo_for_weapon(s32 item);
s32 get_ammo_in_hands_magazine(s32 hand);
// Rounds available to reload the hand: the reserve of its item's kind, less the other hand's
// shown shells when both hands hold shotguns.
s32 get_ammo_in_hands_weapon(s32 hand);
// 1 when the hand's item needs no ammunition or its magazine holds a round.
s32 gunCanUseWeapon(s32 hand);
// Puts rounds back into the reserve of a kind (a magazine given back), saturating.
void ammoReturnToReserve(s32 kind, s32 rounds);
// Fills the hand's magazine from the reserve.
void sub_GAME_7F0649D8(s32 hand);
