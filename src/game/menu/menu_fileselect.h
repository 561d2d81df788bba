#pragma once
// The file select (menu 5): the four save folders on the folder-screen backdrop with their
// progress labels, choosing a folder, copying one into the first empty folder and erasing one
// after a confirmation; left idle it returns to the legal screen. Also the folder placement
// and drawing the other folder pages share.
#include "PR/gbi_types.h"
#include "game/math/matrix_types.h"
#include "game/menu/menu.h"
#include "types.h"

struct Model;

extern coord3d folderpositions[4];              // world positions of folders 0-3
extern coord3d folderpositions_camspace[4];     // after the camera, rebuilt every frame
extern s32 folder_selected_for_deletion_choice; // 1 CANCEL highlighted, 0 CONFIRM
extern rectbbox folder_option_COPY_bound;

// Idle ticks after which the page returns to the legal screen (30 seconds).
s32 fileselectIdleTicks(void);

// Title texts 19-22 for difficulties 0-3; null for any other value (or a bank without them).
const char* get_ptr_difficulty_name(s32 difficulty);
// Puts the pointer just below folder `folder`'s projected position.
void toggle_deletion_menu_for_folder(s32 folder);

// The progress label of a folder: the difficulty line and, unless that difficulty is the
// hardest, the mission line (e.g. "MISSION 2.ii\n"). Both empty for a folder without progress;
// the mission line stays empty when the highest stage lies outside the mission parts.
struct FolderLabel {
    char difficulty[64];
    char mission[128];
};
void fileselectFolderLabel(s32 folder, FolderLabel* out);

// Sets `inst`'s frame matrices to camera · T(pos) · S(scale) and writes the camera-space
// position; the matrices come from the frame's memory. `camspace` may be null.
void frontPlaceFolderInstance(Model* inst, Mtxf* camera, const coord3d* pos, f32 scale, coord3d* camspace);
// Draws a placed folder instance (both passes, no depth buffer) from a fixed-point copy of its
// matrices in the frame's memory; its own matrices stay floats.
Gfx_le* frontDrawFolderInstance(Gfx_le* gdl, Model* inst);
