#pragma once
// The front end's models in the front-end buffer: the logo of the current logo screen, and the
// folder model, loaded by the first folder menu that finds it absent, its four instances kept
// from menu to menu; and the folder model's switches, which each menu hides all and shows its
// own set of every frame.
#include "PR/gbi_types.h"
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

// The front end's model buffer (logos, the folder model, the intro and cast models), allocated
// in the stage bank at every title-stage load; its size.
extern u8* ptr_logo_and_wallettolv_DL;
u32 frontBufferBytes(void);
// The four folder-model instances; empty slots are null.
extern Model* walletinst[4];

constexpr s32 WALLETTOLV_MODEL_ROW = 278;      // of the prop model table
constexpr u32 WALLETTOLV_BUFFER_BYTES = 94208; // the folder model's part of the front-end buffer

// Loads the folder model and makes its four instances, when the first slot is empty. Nothing
// when the table has no such row or the file is refused.
void load_wallettolv(void);
// Frees the four instances and empties the slots.
void frontCleanUpWalletTolv(void);
// Frees a front-end instance when there is one and empties its pointer.
void frontFreeInstance(Model*& inst);

constexpr u32 LOGO_BUFFER_BYTES = 0x3C000; // a logo model's part of the front-end buffer

// A logo model of the prop model table loaded into the front-end buffer, its instance at the
// origin with scale 1 in `logoinst`. Nothing when the table has no such row or the file is
// refused.
void titleLoadLogoModel(s32 row);
// The logo instance turned by `turnY` radians about y and seen from (0, 0, eyeZ) towards the
// origin, both passes, without the depth buffer; its matrices are in the frame's memory, in
// fixed point once drawn.
Gfx_le* titleDrawLogoModel(Gfx_le* gdl, f32 eyeZ, f32 turnY = 0.0f);
