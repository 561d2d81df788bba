#pragma once
// Each hand's first-person model slot: the hand's buffer (taken from the stage bank at stage
// start) holds the model of one item and its texture pool. A model replacing another loads on
// the third tick of waiting, so the frames still being drawn never see the buffer change.
#include "types.h"

struct ModelFileHeader;

// Bytes of each hand's buffer (mods may raise them).
extern u32 size_item_buffer[2];

// 1 when the slot is ready: loaded, or empty with nothing pending.
s32 Gun_hand_without_item(s32 hand);
s32 get_itemtype_in_hand(s32 hand);
// The hand's private copy of the item's model descriptor.
ModelFileHeader* get_ptr_itemheader_in_hand(s32 hand);
u8* getPlayerWeaponBufferForHand(s32 hand);
s32 getSizeBufferWeaponInHand(s32 hand);
// Empties the slot and locks it for this frame.
void remove_item_in_hand(s32 hand);
void place_item_in_hand_swap_and_make_visible(s32 hand, s32 item);
// Once per game tick per hand: carries out a pending load when its time has come.
void used_to_load_1st_person_model_on_demand(s32 hand);
// The model-area bytes of an item's split of the buffer.
s32 handModelAreaBytes(s32 item);

struct Model;
// 1 when the model is one of the current player's hand models (its header is the hand's copy)
// and that hand's launcher holds a round not yet fired.
s32 portGunRocketLoaded(Model* model);
