// The file select and the folder placement the folder pages share.
#include "game/menu/menu_fileselect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/frontend.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_solo.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_table.h"
#include "game/model/modeldraw.h"
#include "game/model/modelfile.h"
#include "game/model/modelmtx.h"
#include "game/player/blood.h"
#include "game/player/playerview.h"
#include "game/player/screen_image.h"
#include "game/prop/prop_standins.h"
#include "game/prop/propbounds.h"
#include "game/stage/lv.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"
#include "options/fileselect_label.h"
#include "region.h"

// Runs the page where the player picks, copies or erases one of four saves. Each frame the
// interface step places the folders and tests the pointer against their projected boxes; the
// constructor step draws folders, labels and options. Both read folder_selected_for_deletion,
// which swaps the page for the confirmation while it is not negative. A selected_folder_num of 0
// or more first names the folder to point at, is then set to -1, and becomes the player's choice
// when set again. The option boxes are written while drawing, so input tests those of the last
// draw.
coord3d folderpositions[4] = {{{-900.0f, 800.0f, 0.0f}},
                              {{1800.0f, 800.0f, 0.0f}},
                              {{-1800.0f, -200.0f, 0.0f}},
                              {{900.0f, -200.0f, 0.0f}}};
coord3d folderpositions_camspace[4] = {};
s32 folder_selected_for_deletion_choice = 1;
rectbbox folder_option_COPY_bound = {0.0f, 0.0f, 0.0f, 0.0f};
rectbbox folder_option_ERASE_bound = {0.0f, 0.0f, 0.0f, 0.0f};

namespace {

constexpr u16 kChoose = CONT_A | CONT_G | CONT_START; // 0xB000
constexpr u16 kLeft = 0x0222;
constexpr u16 kRight = 0x0111;
constexpr s32 kIdleStick = 5;
constexpr s32 kChoiceStick = 45;
constexpr f32 kFolderScale = 0.37f;
constexpr f32 kCameraZ = 4000.0f;
constexpr u32 kFolderText = 0xEBD879FF;
constexpr u32 kWhite = 0xFFFFFFFF;
constexpr u32 kBox = 0x00000032;
constexpr s32 kMusicTrack = 23;
constexpr u32 kBackdropOffset = WALLETTOLV_BUFFER_BYTES; // 94,208
constexpr u32 kBackdropBytes = 450560;
constexpr s32 kOptionY = 285;
constexpr s32 kCopyTextX = 207, kEraseTextX = 289;
constexpr s32 kCopyIconX = 185, kEraseIconX = 267, kThirdIconX = 95;

enum : s16 {
    SFX_CHOOSE = 77,
    SFX_COPY = 79,
    SFX_ERASE_OPTION = 18,
    SFX_ARM = 222,
    SFX_DISARM = 118,
};

void sfx(s16 id) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), id, nullptr);
}

// Both values start at -1 and both must come back non-negative, so a folder with only one of them
// counts as empty.
bool hasProgress(s32 folder) {
    s32 stage = -1, difficulty = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &stage, &difficulty);
    return stage >= 0 && difficulty >= 0;
}

// Reads the camera-space position that frontPlaceFolderInstance wrote, so the folder must have
// been placed before its screen point means anything.
coord2d project(s32 folder) {
    coord2d s{};
    transform3Dto2DCoords(&folderpositions_camspace[folder], &s);
    return s;
}

// The folder's screen box: its model's extents around its camera-space position.
bool cursorOnFolder(s32 folder) {
    Model* inst = walletinst[folder];
    if (inst == nullptr || inst->obj == nullptr) {
        return false;
    }
    f32 xmax = 0, xmin = 0, ymax = 0, ymin = 0;
    modelGetXYExtents(inst, &xmax, &xmin, &ymax, &ymin);
    // A model without boxes has no extents (largest below smallest): no box, not the whole screen.
    if (!(xmax >= xmin) || !(ymax >= ymin)) {
        // The tests are negated comparisons so that a NaN extent, for which every comparison is
        // false, also ends here.
        return false;
    }
    coord2d horiz{{xmin, xmax}}, vert{{ymin, ymax}}, a{}, b{};
    projectRectCornersTo2D(&folderpositions_camspace[folder], &horiz, &vert, &a, &b);
    // World y grows upward and screen y downward, so the corner made from ymin can hold the larger
    // screen y. Sorting both axes keeps the range tests below valid whichever way the corners come
    // out.
    const f32 left = std::fmin(a.x, b.x), right = std::fmax(a.x, b.x);
    const f32 top = std::fmin(a.y, b.y), bottom = std::fmax(a.y, b.y);
    return cursor_h_pos >= left && cursor_h_pos <= right && cursor_v_pos >= top && cursor_v_pos <= bottom;
}

bool inBox(const rectbbox& b) {
    return cursor_h_pos >= b.left && cursor_h_pos <= b.right && cursor_v_pos >= b.up &&
           cursor_v_pos <= b.down;
}

// Handles input while no erase is being confirmed. Only the first folder under the pointer is
// looked at, so where boxes overlap the lower number wins. The folder's action depends on the
// armed option: 0 opens it, 1 copies it, 2 asks to erase it.
void folderPageButtons(u16 pressed) {
    for (s32 i = 0; i < 4; i++) {
        if (!cursorOnFolder(i)) {
            continue;
        }
        if (pressed & kChoose) {
            switch (folder_selection_screen_option_icon) {
            case 0:
                // This is the signal to leave: interface_menu05_fileselect sees a non-negative
                // number after this call and changes to the mode select.
                selected_folder_num = i;
                sfx(SFX_CHOOSE);
                break;
            case 1:
                fileCopyFolderToFirstFree(i);
                // Disarming here also keeps the last branch of the option test below from seeing
                // an armed option and playing the disarm sound for the same press.
                folder_selection_screen_option_icon = 0;
                sfx(SFX_COPY);
                break;
            case 2:
                // An empty folder has nothing to erase, so no confirmation opens, yet the option
                // is still disarmed and the sound still plays.
                if (hasProgress(i)) {
                    folder_selected_for_deletion = i;
                    // The confirmation starts on CANCEL, so a second press of the same button
                    // erases nothing.
                    folder_selected_for_deletion_choice = 1;
                }
                folder_selection_screen_option_icon = 0;
                sfx(SFX_ERASE_OPTION);
                break;
            default:
                break;
            }
        }
        break;
    }
    if (pressed & kChoose) {
        // With COPY or ERASE armed, a press on the other option switches to it directly; a press
        // away from both boxes drops the armed option.
        if (inBox(folder_option_COPY_bound)) {
            folder_selection_screen_option_icon = 1;
            sfx(SFX_ARM);
        } else if (inBox(folder_option_ERASE_bound)) {
            folder_selection_screen_option_icon = 2;
            sfx(SFX_ARM);
        } else if (folder_selection_screen_option_icon != 0) {
            folder_selection_screen_option_icon = 0;
            sfx(SFX_DISARM);
        }
    }
    if ((pressed & CONT_B) && folder_selection_screen_option_icon != 0) {
        folder_selection_screen_option_icon = 0;
        sfx(SFX_DISARM);
    }
    // The stick is applied last, so this frame's press was tested where the pointer stood before
    // the move.
    frontUpdateControlStickPosition();
}

// Handles input while folder_selected_for_deletion names a folder. The stick does not move the
// pointer here, only the highlight.
void eraseConfirmation(u16 pressed) {
    const s32 stick = joyGetStickX(0);
    // Each branch requires the other choice to be highlighted, so a stick held past 45 changes the
    // choice and plays the sound once. The highlight moves before the button is read: with CONFIRM
    // lit, left and A in one frame select CANCEL and erase nothing.
    if (((pressed & kLeft) && folder_selected_for_deletion_choice == 0) ||
        (stick < -kChoiceStick && folder_selected_for_deletion_choice != 1)) {
        folder_selected_for_deletion_choice = 1;
        sfx(SFX_ERASE_OPTION);
    } else if (((pressed & kRight) && folder_selected_for_deletion_choice == 1) ||
               (stick > kChoiceStick && folder_selected_for_deletion_choice != 0)) {
        folder_selected_for_deletion_choice = 0;
        sfx(SFX_ERASE_OPTION);
    }
    // A local copy is needed because the global is cleared before the pointer is put back on the
    // folder.
    const s32 folder = folder_selected_for_deletion;
    if (pressed & kChoose) {
        if (folder_selected_for_deletion_choice == 0) {
            fileDeleteSaveForFolder(folder);
        }
        sfx(SFX_DISARM);
        // Going back to -1 returns input to folderPageButtons on the next frame and lets the
        // constructor draw the pointer again.
        folder_selected_for_deletion = -1;
        toggle_deletion_menu_for_folder(folder);
    } else if (pressed & CONT_B) {
        sfx(SFX_DISARM);
        folder_selected_for_deletion = -1;
        toggle_deletion_menu_for_folder(folder);
    }
}

Gfx_le* put(Gfx_le* g, u32 w0, u32 w1) {
    g->w0 = w0;
    g->w1 = w1;
    return g + 1;
}

Gfx_le* callList(Gfx_le* g, const Gfx_le* list) {
    g->w0 = 0x06000000u;
    // The address is stored at pointer width instead of going through put, whose u32 argument
    // would cut a 64-bit pointer.
    g->w1 = reinterpret_cast<uintptr_t>(list);
    return g + 1;
}

// x and y are this call's own copies, so anything frontPrintText writes back through them does not
// reach the caller. A missing text or an unloaded font leaves the list unchanged.
Gfx_le* text(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

void measure(const char* s, s32* w, s32* h) {
    *w = *h = 0;
    if (s != nullptr && ptrFontZurichBold != nullptr) {
        // textMeasure takes the height before the width, the reverse of this helper's own order.
        // Without a text or font both stay 0.
        textMeasure(h, w, s, ptrFontZurichBoldChars, ptrFontZurichBold, 0);
    }
}

// A choice of the erase confirmation; white on a box when highlighted.
Gfx_le* choice(Gfx_le* gdl, s32 x, s32 y, const char* s, bool lit) {
    if (lit) {
        s32 w, h;
        measure(s, &w, &h);
        if (s != nullptr) {
            // The box goes into the list before the text so that the text is drawn over it.
            gdl = microcode_constructor_related_to_menus(gdl, x - 1, y - 1, x + w + 3, y + h, kBox);
        }
    }
    return text(gdl, x, y, s, lit ? kWhite : kFolderText);
}

Gfx_le* centredLine(Gfx_le* gdl, s32 fx, s32 y, const char* s) {
    // An empty line is skipped; `s` is read without a null test, so callers must pass a real
    // string, as the FolderLabel arrays do.
    if (s[0] == '\0') {
        return gdl;
    }
    s32 w, h;
    measure(s, &w, &h);
    // Half the width is taken off with whole-number division: for fx 220 and a 61-pixel text, x is
    // 220 - 30 - 1 = 189.
    return text(gdl, fx - w / 2 - 1, y, s, kFolderText);
}

Gfx_le* folderTexts(Gfx_le* gdl, s32 i) {
    const coord2d s = project(i);
    // Floor rounds down on both sides of zero, where a plain cast would move a negative coordinate
    // the other way.
    const s32 fx = static_cast<s32>(std::floor(s.x));
    const s32 fy = static_cast<s32>(std::floor(s.y));
    // While this folder awaits confirmation, the question and its two choices take the place of
    // its progress label; the other folders keep theirs.
    if (folder_selected_for_deletion == i) {
        gdl = microcode_constructor_related_to_menus(gdl, fx - 49, fy + 25, fx + 50, fy + 67, kBox);
        gdl = text(gdl, fx - 47, fy + 30, frontGetTitleText(23), kFolderText);
        gdl = choice(gdl, fx - 47, fy + 50, frontGetTitleText(24), folder_selected_for_deletion_choice == 1);
        const s32 confirmX = j_text_trigger ? fx + 22 : fx - 2;
        return choice(gdl, confirmX, fy + 50, frontGetTitleText(25),
                      folder_selected_for_deletion_choice == 0);
    }
    FolderLabel label;
    fileselectFolderLabel(i, &label);
    gdl = centredLine(gdl, fx, fy + 21, label.difficulty);
    return centredLine(gdl, fx, fy + 45, label.mission);
}

// An option's text vertically centred on the option row. The box's right edge follows it, and
// its other edges are the text's lines until the option's icon gives them: a cartridge without
// the icons still has boxes to point at.
Gfx_le* optionText(Gfx_le* gdl, s32 x, const char* s, rectbbox* bound) {
    s32 w, h;
    measure(s, &w, &h);
    // A text without a line break measures h = 0, so y is 285 and its box reaches from 285 to 285
    // plus one line height.
    const s32 y = kOptionY - h / 2;
    // A text measures only its line breaks: its last line adds one line height.
    s32 lineW, lineH;
    measure(s != nullptr ? "\n" : nullptr, &lineW, &lineH);
    bound->left = static_cast<f32>(x);
    bound->up = static_cast<f32>(y);
    bound->right = static_cast<f32>(x + w);
    bound->down = static_cast<f32>(y + h + lineH);
    return text(gdl, x, y, s, kWhite);
}

// Option icon `entry` centred at (x, 285); its box's left, top and bottom when `bound` is given
// and the icon has a size.
Gfx_le* optionIcon(Gfx_le* gdl, s32 entry, s32 x, rectbbox* bound) {
    if (mainfolderimages == nullptr) {
        return gdl;
    }
    sImageTableEntry* image = &mainfolderimages[entry];
    f32 at[2] = {static_cast<f32>(x), static_cast<f32>(kOptionY)};
    f32 half[2] = {image->width * 0.5f, image->height * 0.5f};
    // An icon without a size keeps the edges optionText set, instead of shrinking the box to a
    // line through the icon's centre. The right edge is left alone in either case.
    if (bound != nullptr && image->width > 0 && image->height > 0) {
        bound->left = at[0] - half[0];
        bound->up = at[1] - half[1];
        bound->down = at[1] + half[1];
    }
    texSelect(&gdl, image, 4, ZBUF_OFF, 0);
    return display_image_at_position(&gdl, at, half, image->width, image->height, 0, 0, 1, 255, 255, 255, 255,
                                     image->level > 1, 0);
}

} // namespace

s32 fileselectIdleTicks(void) {
    // Thirty seconds in both cases: 1500 ticks at 50 a second on PAL, 1800 at 60 elsewhere.
    return kRegion.pal ? 1500 : 1800;
}

const char* get_ptr_difficulty_name(s32 difficulty) {
    // Without this test a difficulty of 4 would return title text 23, which heads the erase
    // confirmation.
    if (difficulty < 0 || difficulty > 3) {
        return nullptr;
    }
    return frontGetTitleText(19 + difficulty);
}

// Changes no deletion state; callers clear folder_selected_for_deletion themselves. The point
// comes from the folder's last placement, and a number outside 0 to 3 leaves the pointer where it
// is.
void toggle_deletion_menu_for_folder(s32 folder) {
    if (folder < 0 || folder > 3) {
        return;
    }
    const coord2d s = project(folder);
    cursor_h_pos = s.x - 1.0f;
    cursor_v_pos = s.y + 20.0f;
}

void fileselectFolderLabel(s32 folder, FolderLabel* out) {
    // Both lines are emptied first, so each early return below leaves strings that can be drawn as
    // they are.
    out->difficulty[0] = '\0';
    out->mission[0] = '\0';
    s32 stage = -1, difficulty = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &stage, &difficulty);
    if (stage < 0 || difficulty < 0) {
        return;
    }
    const char* name = get_ptr_difficulty_name(difficulty);
    if (name != nullptr) {
        std::snprintf(out->difficulty, sizeof out->difficulty, "%s\n", name);
    }
    if (difficulty == DIFFICULTY_VEX) {
        return;
    }
    // A stage number outside the mission parts (a damaged record) names no mission.
    const s32 row = pull_and_display_text_for_folder_a0(stage);
    const s32 header = get_chapter_briefing_entry(row);
    const char* word = frontGetTitleText(26);
    if (row < 0 || header < 0 || word == nullptr) {
        return;
    }
    // The mission line joins the word, the chapter's text, a dot and the part's text. The format
    // adds no space after the word, so any gap there comes from title text 26 itself. Overlong
    // text is cut to the buffer.
    std::snprintf(out->mission, sizeof out->mission, "%s%s.%s\n", word,
                  mission_folder_setup_entries[header].string_ptr,
                  mission_folder_setup_entries[row].string_ptr);
}

void frontPlaceFolderInstance(Model* inst, Mtxf* camera, const coord3d* pos, f32 scale, coord3d* camspace) {
    Mtxf model;
    matrix_4x4_set_identity(&model);
    model.m[0][0] = model.m[1][1] = model.m[2][2] = scale;
    // The translation sits in the fourth row, which is also where the camera-space position is
    // read from the product below.
    model.m[3][0] = pos->x;
    model.m[3][1] = pos->y;
    model.m[3][2] = pos->z;
    Mtxf base;
    matrix_4x4_multiply(camera, &model, &base);
    // Written before the model is checked, so labels and pointer placement still work for a folder
    // whose model is not loaded.
    if (camspace != nullptr) {
        camspace->x = base.m[3][0];
        camspace->y = base.m[3][1];
        camspace->z = base.m[3][2];
    }
    if (inst == nullptr || inst->obj == nullptr || inst->obj->numMatrices <= 0) {
        return;
    }
    auto* mtx = static_cast<RenderPosView*>(
        dynAllocate(inst->obj->numMatrices * static_cast<s32>(sizeof(RenderPosView))));
    if (mtx == nullptr) {
        // Clearing the pointer makes frontDrawFolderInstance skip this model; otherwise it would
        // draw from matrices in an earlier frame's memory.
        inst->render_pos = nullptr;
        return;
    }
    ModelRenderData rd{};
    rd.basemtx = &base;
    rd.zbufferenabled = 0;
    rd.flags = 3;
    rd.mtxlist = mtx;
    subcalcmatrices(&rd, inst);
}

// Needs frontPlaceFolderInstance to have run for this instance in the same frame, because the
// matrices it copies live in the frame's memory. When no room is left for the copy, the folder is
// left out and the list returned unchanged.
Gfx_le* frontDrawFolderInstance(Gfx_le* gdl, Model* inst) {
    if (inst == nullptr || inst->obj == nullptr || inst->render_pos == nullptr ||
        inst->obj->numMatrices <= 0) {
        return gdl;
    }
    // The list reads a fixed-point copy, so the float matrices stay for the next hit test and a
    // second draw of the same frame.
    const s32 count = inst->obj->numMatrices;
    auto* fixed = static_cast<RenderPosView*>(dynAllocate(count * static_cast<s32>(sizeof(RenderPosView))));
    if (fixed == nullptr) {
        return gdl;
    }
    RenderPosView* const floats = inst->render_pos;
    std::memcpy(fixed, floats, static_cast<size_t>(count) * sizeof(RenderPosView));
    // The instance points at the copy only during subdraw, so the list is built with the copy's
    // addresses; the float matrices are put back before returning.
    inst->render_pos = fixed;
    ModelRenderData rd{};
    rd.zbufferenabled = 0;
    rd.flags = 3;
    rd.gdl = gdl;
    rd.mtxlist = fixed;
    subdraw(&rd, inst);
    for (s32 i = 0; i < count; i++) {
        // Source and destination share the same storage, so the floats are first taken into a
        // local; converting in place would overwrite values not yet read.
        Mtxf f = fixed[i].mtx;
        matrix_4x4_f32_to_s32(f.m, fixed[i].mtx.l);
    }
    inst->render_pos = floats;
    return rd.gdl;
}

void init_menu05_fileselect(void) {
    prev_keypresses = 0;
    // A non-negative number makes the first interface frame put the pointer on that folder; with
    // none chosen before, it starts on folder 0.
    if (selected_folder_num < 0) {
        selected_folder_num = 0;
    }
    tab_next_selected = tab_prev_selected = 0;
    folder_selected_for_deletion = -1;
    folder_selected_for_deletion_choice = 1;
    if (ptr_logo_and_wallettolv_DL != nullptr) {
        // The backdrop starts 94,208 bytes into the buffer and may fill 450,560 more, so the
        // buffer must hold at least 544,768 bytes.
        sub_GAME_7F008DE4(ptr_logo_and_wallettolv_DL + kBackdropOffset, kBackdropBytes);
    }
    load_wallettolv();
    // The flag is used up here, so coming back to this page does not restart the track unless the
    // flag has been set again.
    if (maybe_is_in_menu) {
        musicTrack1Play(kMusicTrack);
        maybe_is_in_menu = 0;
    }
    g_MenuTimer = 0;
    // Switches off cheats 1 to 74, the range frontCheckIfCheatIsUnlocked accepts; entry 0 is not
    // touched.
    for (s32 cheat = 1; cheat < 75; cheat++) {
        g_CheatActivated[cheat] = 0;
    }
    g_AppendCheatSinglePlayer = 0;
    g_AppendCheatMultiPlayer = 0;
}

void interface_menu05_fileselect(void) {
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    const s32 sx = joyGetStickX(0), sy = joyGetStickY(0);
    // Stick readings within ±5 count as rest, the same dead zone the pointer uses, so a slightly
    // off-centre stick does not hold off the idle return.
    if (pressed == 0 && sx >= -kIdleStick && sx <= kIdleStick && sy >= -kIdleStick && sy <= kIdleStick) {
        g_MenuTimer += g_ClockTimer;
    } else {
        g_MenuTimer = 0;
    }
    menuSet3DView();
    Mtxf camera;
    matrix_4x4_set_lookat_target(&camera, 0.0f, 0.0f, kCameraZ, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // All four folders are placed before any input is handled, since the hit tests and the pointer
    // placement use this frame's camera-space positions.
    for (s32 i = 0; i < 4; i++) {
        Model* inst = walletinst[i];
        frontPlaceFolderInstance(inst, &camera, &folderpositions[i], kFolderScale,
                                 &folderpositions_camspace[i]);
        // Everything is switched off first, then the folder's picture and its cover parts are
        // switched on; in the other order the picture and cover would vanish.
        disable_all_switches(inst);
        select_load_tolv_picture(inst, fileGetTolvForFolder(i));
        set_item_visibility_in_objinstance(inst, SW_PHOTOCOVER, 1);
        set_item_visibility_in_objinstance(inst, SW_COVER, 1);
    }
    if (selected_folder_num >= 0) {
        // 100 stands for the folder kept in selected_folder_num_copy: with a copy of 2 the pointer
        // goes to folder 2. A number still above 3 falls back to folder 0.
        if (selected_folder_num == 100) {
            selected_folder_num = selected_folder_num_copy;
        }
        if (selected_folder_num > 3) {
            selected_folder_num = 0;
        }
        toggle_deletion_menu_for_folder(selected_folder_num);
        // From here a non-negative value can only be a choice made in this frame, which the test
        // after the input handling relies on.
        selected_folder_num = -1;
    }
    if (folder_selected_for_deletion < 0) {
        folderPageButtons(pressed);
    } else {
        eraseConfirmation(pressed);
    }
    if (selected_folder_num < 0) {
        if (g_MenuTimer > fileselectIdleTicks()) {
            frontChangeMenu(MENU_LEGAL_SCREEN, 1);
        }
    } else {
        frontChangeMenu(MENU_MODE_SELECT, 0);
        // Sets where the pointer stands when the mode select opens, replacing its place on the
        // chosen folder.
        cursor_h_pos = 126.0f;
        cursor_v_pos = 226.0f;
    }
}

Gfx_le* constructor_menu05_fileselect(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    gdl = put(gdl, 0xFC167E2C, 0x33FDF6FB);
    gdl = put(gdl, 0xFB000000, 0xFFFFFF14);
    const FolderSelectColour top = {20, 20, 20}, bottom = {50, 50, 50};
    // The shift follows the screen width: at 440 it is -35200 / 1280, cut to -27.
    gdl = titleRenderFolderMenuBackground(gdl, viGetX() * -80 / 1280, top, bottom);
    gdl = callList(gdl, dlBasicGeometry);
    gdl = callList(gdl, dlFastPipelineSetup);
    // Without a depth buffer the later folder covers the earlier one, so drawing from 3 down to 0
    // leaves folder 0 on top.
    for (s32 i = 3; i >= 0; i--) {
        gdl = frontDrawFolderInstance(gdl, walletinst[i]);
    }
    gdl = microcode_constructor(gdl);
    setTextSpacingInverted(0);
    // The labels come after all the folders, so no folder is drawn over another's text.
    for (s32 i = 0; i < 4; i++) {
        gdl = folderTexts(gdl, i);
    }
    setTextSpacingInverted(0);
    gdl = optionText(gdl, kCopyTextX, frontGetTitleText(27), &folder_option_COPY_bound);
    gdl = optionText(gdl, kEraseTextX, frontGetTitleText(28), &folder_option_ERASE_bound);
    gdl = optionsFileSelectLabel(gdl);
    // The icons must follow the texts, which write the whole box. A 32 by 32 COPY icon then moves
    // its left edge from 207 to 169 and its top and bottom to 269 and 301, so icon and text form
    // one target.
    gdl = optionIcon(gdl, 0, kCopyIconX, &folder_option_COPY_bound);
    gdl = optionIcon(gdl, 1, kEraseIconX, &folder_option_ERASE_bound);
    gdl = optionIcon(gdl, 2, kThirdIconX, nullptr);
    // Drawn last so that it lies over everything else, and left out during the confirmation, where
    // the stick moves the highlight instead.
    if (folder_selected_for_deletion < 0) {
        gdl = frontDrawCursor(gdl);
    }
    return gdl;
}
