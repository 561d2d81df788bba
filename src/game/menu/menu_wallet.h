#pragma once
// The switches of the front end's folder model: each menu hides them all and shows its own
// set every frame.
#include "game/model/model.h"
#include "types.h"

// Folder-model switch numbers (the model's switch table).
enum WALLETTOLV_SWITCHNAMES : s32 {
    SW_TABS = 0,
    SW_PAPER = 1,
    SW_EYESONLY = 2,
    SW_TRISDAL = 3,
    SW_CONFIDENTIAL = 4,
    SW_CONFIDENTIAL2 = 5,
    SW_CLASSIFIED = 6,
    SW_PHOTOTOLV = 7,
    SW_FERRISH = 8,
    SW_QUARRICK = 9,
    SW_OSBARTH = 10,
    SW_VORLISH = 11,
    SW_PHOTOBRIEF = 12,
    SW_COVER = 13,
    SW_PHOTOCOVER = 14,
    SW_FERRISHCOVER = 15,
    SW_QUARRICKCOVER = 16,
    SW_OSBARTHCOVER = 17,
    SW_VORLISHCOVER = 18,
    SW_SLIDES = 19,
    SW_PICS = 20,
    GFXHIT0_PICS = 21,
    SW_BRIEF1 = 22,
    SW_BRIEF18 = 39,
};

// Every switch node (kind 18) of the model's tree hidden.
void disable_all_switches(Model* model);
// Switch `item` of the model's switch table shown (`mode` non-zero) or hidden, when the model
// has that switch.
void set_item_visibility_in_objinstance(Model* model, s32 item, s32 mode);
// One portrait and its cover shown, the others hidden (the portrait number is not used).
void select_load_tolv_picture(Model* model, s32 portrait);
