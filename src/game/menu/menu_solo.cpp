// The solo menus: mode, mission grid, difficulty and the custom difficulty's sliders.
#include "game/menu/menu_solo.h"

#include <cmath>
#include <cstdio>

#include "audio/music.h"
#include "audio/sfx.h"
#include "core/joy.h"
#include "core/vi.h"
#include "debug/debugmenu.h"
#include "game/lang/language.h"
#include "game/main/dyn.h"
#include "game/math/matrix.h"
#include "game/menu/frontend.h"
#include "game/menu/menu.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/menu/menu_fileselect.h"
#include "game/menu/menu_handlers.h"
#include "game/menu/menu_wallet.h"
#include "game/menu/mission_table.h"
#include "game/model/modelfile.h"
#include "game/model/modelmgr.h"
#include "game/player/blood.h"
#include "game/player/screen_image.h"
#include "game/stage/levelid.h"
#include "game/tex/texpool.h"
#include "game/tex/texselect.h"

// Runs four linked pages, each in three steps: an init clears the tab choices and asks for the
// folder model, an interface step turns the pointer and new button presses into a highlight and a
// choice, and a constructor draws from the same globals. A choice is stored first and acted on at
// the end of the interface step through frontChangeMenu. The grid passes its table row on in
// briefingpage and the difficulty page its result in selected_difficulty, so the later pages rely
// on the earlier ones. One look-up, get_highest_unlocked_difficulty_for_level, decides both what
// can be picked and what is drawn.
s32 mission_difficulty_highlighted = -1;
s32 is_cheat_menu_available = 0;
u8 cheat_available[75] = {};
s32 highlight_enemy_reaction = 0, highlight_enemy_health = 0, highlight_enemy_damage = 0,
    highlight_enemy_accuracy = 0;
const s32 cursor_xpos_table_mission_select[5] = {73, 142, 212, 282, 352};
const s32 cursor_ypos_table_mission_select[4] = {62, 131, 201, 270};

namespace {

constexpr u16 kChoose = CONT_A | CONT_G | CONT_START;
// Leaves START out because the slider page gives that button its own meaning: it starts the stage
// wherever the pointer is.
constexpr u16 kDrag = CONT_A | CONT_G;
constexpr s32 kParts = 20;
// Right of this x the pointer is on the folder's tabs; below kTabsSplit there it is on the
// previous tab.
constexpr f32 kTabLeft = 390.0f;
constexpr f32 kTabsSplit = 223.0f;
constexpr u32 kBlack = 0x000000FF;
constexpr u32 kGrey = 112;
constexpr u32 kBox = 0x00000032;
constexpr u32 kFill = 100;
constexpr s32 kMusicTrack = 23;

enum : s16 {
    SFX_CHOOSE = 77,
    SFX_MODE = 197,
    SFX_TAB = 199,
};

void sfx(s16 id) {
    sndPlaySfx(reinterpret_cast<ALBankAlt_s*>(g_musicSfxBufferPtr), id, nullptr);
}

// Also false for a part whose table row has a negative stage id, so such a part is neither
// labelled nor selectable.
bool available(s32 part) {
    return get_highest_unlocked_difficulty_for_level(part) != -1;
}

// An out-of-range row, such as briefingpage at -1, becomes part -1, which the look-ups in turn
// answer with -1.
s32 partOfRow(s32 row) {
    return row >= 0 && row < kMissionRows ? mission_folder_setup_entries[row].mission_num : -1;
}

bool onPreviousTab() {
    return cursor_h_pos > kTabLeft && cursor_v_pos > kTabsSplit;
}

// x and y are this function's own copies, so whatever frontPrintText writes through the pointers
// does not reach the caller. With no string or no font the list comes back unchanged.
Gfx_le* text(Gfx_le* gdl, s32 x, s32 y, const char* s, u32 colour) {
    if (s == nullptr || ptrFontZurichBold == nullptr) {
        return gdl;
    }
    return frontPrintText(gdl, &x, &y, s, ptrFontZurichBoldChars, ptrFontZurichBold, static_cast<s32>(colour),
                          viGetX(), viGetY(), 0, 0);
}

// The default font is read at call time because the font globals can still be null; the result is
// then 0. A caller that passes its own font must pass the matching characters too, since c is
// replaced only when f is null.
s32 width(const char* s, font* f = nullptr, fontchar* c = nullptr) {
    if (f == nullptr) {
        f = ptrFontZurichBold;
        c = ptrFontZurichBoldChars;
    }
    s32 w = 0, h = 0;
    if (s != nullptr && f != nullptr) {
        textMeasure(&h, &w, s, c, f, 0);
    }
    return w;
}

Gfx_le* box(Gfx_le* gdl, s32 l, s32 t, s32 r, s32 b, u32 colour) {
    return microcode_constructor_related_to_menus(gdl, l, t, r, b, colour);
}

// Part p's grid pictures (four vertices a part) in the frame's copy, coloured by state.
void colourGridPictures(s32 highlighted) {
    Model* inst = walletinst[0];
    // The switch count must exceed GFXHIT0_PICS before Switches is indexed with it.
    if (inst == nullptr || inst->obj == nullptr || inst->obj->Switches == nullptr ||
        inst->obj->numSwitches <= GFXHIT0_PICS) {
        return;
    }
    ModelNode* node = inst->obj->Switches[GFXHIT0_PICS];
    if (node == nullptr || node->Data == nullptr || modelNodeKind(node) != MODELNODE_OPCODE_DLCOLLISION) {
        return;
    }
    const ModelRoData_DisplayList_CollisionRecord& ro = node->Data->DisplayListCollision;
    auto* rw = static_cast<ModelRwData*>(modelGetNodeRwData(inst, node));
    if (rw == nullptr || ro.Vertices == nullptr || ro.numVertices <= 0) {
        return;
    }
    const s32 count = ro.numVertices;
    auto* copy = static_cast<Vertex*>(dynAllocateVertices(count));
    if (copy == nullptr) {
        return;
    }
    for (s32 v = 0; v < count; v++) {
        // Copying the whole vertex keeps its position and texture data; only the four colour bytes
        // are replaced below.
        copy[v] = ro.Vertices[v];
        // Vertices 0 to 3 belong to part 0, 4 to 7 to part 1, and so on. From vertex 80 the part
        // is 20 or more, which fails the kParts test and keeps the dark default, as a locked part
        // does.
        const s32 part = v / 4;
        u8 c = 15, a = 255;
        if (part < kParts && available(part)) {
            c = part == highlighted ? 255 : 110;
            a = part == highlighted ? 245 : 255;
        }
        copy[v].r = copy[v].g = copy[v].b = c;
        copy[v].a = a;
    }
    // Only this instance's writable record is pointed at the copy; the model's own vertices stay
    // as loaded, so the next call starts from the original data. The copy is per-frame memory, so
    // this has to run again for each frame that draws the pictures.
    rw->DisplayListCollision.Vertices = copy;
}

} // namespace

// Switch states persist in the instance, so everything is hidden first; otherwise items shown by
// the page before would stay visible.
void frontShowFolder(std::initializer_list<s32> switches) {
    Model* inst = walletinst[0];
    disable_all_switches(inst);
    for (s32 sw : switches) {
        set_item_visibility_in_objinstance(inst, sw, 1);
    }
}

// The folder is drawn before microcode_constructor because the text and boxes that follow need the
// state set last.
Gfx_le* frontPageStart(Gfx_le* gdl) {
    gdl = clear_framebuffer_black(gdl);
    gdl = frontSetupMenuBackground(gdl);
    return microcode_constructor(gdl);
}

s32 pull_and_display_text_for_folder_a0(s32 part) {
    // The table ends at the first row with no folder text, or at kMissionRows if there is none.
    for (s32 row = 0; row < kMissionRows && mission_folder_setup_entries[row].folder_text_preset != 0;
         row++) {
        // The sign test keeps part -1 from matching a row that itself holds a negative mission
        // number.
        if (mission_folder_setup_entries[row].mission_num == part && part >= 0) {
            return row;
        }
    }
    return -1;
}

// Walks back from the row itself, so a header row returns its own index. A negative row skips the
// loop and falls through to -1.
s32 get_chapter_briefing_entry(s32 row) {
    if (row >= kMissionRows) {
        return -1;
    }
    for (s32 r = row; r >= 0; r--) {
        if (mission_folder_setup_entries[r].type == MISSION_HEADER) {
            return r;
        }
    }
    return -1;
}

s32 check_if_stage_completed_on_difficulty(s32 row, s32 difficulty) {
    if (row < 0 || row >= kMissionRows || mission_folder_setup_entries[row].type == MISSION_HEADER) {
        return 0;
    }
    return fileIsStageUnlockedAtDifficulty(selected_folder_num, mission_folder_setup_entries[row].mission_num,
                                           difficulty);
}

s32 get_highest_unlocked_difficulty_for_level(s32 part) {
    const s32 row = pull_and_display_text_for_folder_a0(part);
    if (row < 0 || mission_folder_setup_entries[row].stage_id < 0) {
        return -1;
    }
    // The condition groups as (folder unlock or debug flag), so either one lets the search start
    // at the hardest difficulty; otherwise it starts one choice lower, at DIFFICULTY_TULMARN.
    s32 d = fileIsVexModeUnlocked(selected_folder_num) || get_debug_vex_unlock_flag() ? DIFFICULTY_VEX
                                                                                      : DIFFICULTY_TULMARN;
    // Searching downwards makes the first match the highest one. The difficulties below it are not
    // checked, so the result does not promise that they qualify as well.
    for (; d >= 0; d--) {
        const s32 status = fileIsStageUnlockedAtDifficulty(selected_folder_num, part, d);
        if (g_AppendCheatSinglePlayer ? status == STAGESTATUS_COMPLETED : status != STAGESTATUS_LOCKED) {
            return d;
        }
    }
    return -1;
}

// Modes 0, 1 and 2 give y 226, 258 and 290, which fall in the three bands that
// interface_menu06_modesel splits at 243 and 275. Move the two together.
void setCursorPOSforMode(s32 mode) {
    cursor_h_pos = 126.0f;
    cursor_v_pos = static_cast<f32>(226 + 32 * mode);
}

void set_cursor_to_stage_solo(s32 part) {
    if (part < 0 || part >= kParts) {
        part = 0;
    }
    // Part 7, for example, is column 2 and row 1, so the pointer goes to x 212, y 131.
    cursor_h_pos = static_cast<f32>(cursor_xpos_table_mission_select[part % 5]);
    cursor_v_pos = static_cast<f32>(cursor_ypos_table_mission_select[part / 5]);
}

// Difficulties 0 to 3 give y 186, 216, 246 and 276, one in each band that
// interface_menu08_difficulty splits at 211, 243 and 275. A value of -1 gives 156, which still
// lies in the first band.
void set_cursor_pos_difficulty(s32 difficulty) {
    cursor_h_pos = 106.0f;
    cursor_v_pos = static_cast<f32>(186 + 30 * difficulty);
}

Gfx_le* frontSetupMenuBackground(Gfx_le* gdl) {
    Model* inst = walletinst[0];
    if (inst == nullptr || inst->obj == nullptr) {
        return gdl;
    }
    s32 folder = selected_folder_num;
    // An index outside the four folders falls back to folder 0 so that folderpositions is not read
    // out of bounds.
    if (folder < 0 || folder > 3) {
        folder = 0;
    }
    const coord3d& at = folderpositions[folder];
    Mtxf camera;
    // Eye and target share the folder's x and a height 190 above it, so the view runs straight
    // along z and follows whichever folder is selected.
    matrix_4x4_set_lookat_target(&camera, at.x, at.y + 190.0f, 700.0f, at.x, at.y + 190.0f, 0.0f, 0.0f, 1.0f,
                                 0.0f);
    frontPlaceFolderInstance(inst, &camera, &at, 0.25f, nullptr);
    return frontDrawFolderInstance(gdl, inst);
}

// Finds the nearest cell, then settles on an available part: up to a row that has one, left along
// that row, and last anywhere in it. With the pointer at (300, 140) the cell is column 3, row 1,
// part 8; if only parts 5 and 6 are available in that row, 8 and 7 fail and 6 is returned.
s32 missionGridPartAtCursor(void) {
    const s32* xs = cursor_xpos_table_mission_select;
    const s32* ys = cursor_ypos_table_mission_select;
    s32 col = 4;
    for (s32 i = 0; i < 4; i++) {
        // The border lies halfway between two cell centres: 73 and 142 give 107.5. Dividing as a
        // float keeps the half. A pointer beyond the last border keeps the preset last column.
        if (cursor_h_pos < static_cast<f32>(xs[i] + xs[i + 1]) / 2.0f) {
            col = i;
            break;
        }
    }
    s32 row = 3;
    for (s32 j = 0; j < 3; j++) {
        if (cursor_v_pos < static_cast<f32>(ys[j] + ys[j + 1]) / 2.0f) {
            row = j;
            break;
        }
    }
    // Row 0 is accepted without a test, so the scans below can still come up empty there.
    for (; row > 0; row--) {
        bool any = false;
        for (s32 c = 0; c < 5; c++) {
            any = any || available(row * 5 + c);
        }
        if (any) {
            break;
        }
    }
    for (s32 c = col; c >= 0; c--) {
        if (available(row * 5 + c)) {
            return row * 5 + c;
        }
    }
    // Reached when nothing at or left of the pointer's column is available; it picks the leftmost
    // available part, which then lies to the right.
    for (s32 c = 0; c < 5; c++) {
        if (available(row * 5 + c)) {
            return row * 5 + c;
        }
    }
    return -1;
}

// Mode select.

void init_menu06_modeselect(void) {
    // Serves as "nothing chosen yet". The interface step leaves the page as soon as gamemode is
    // solo, multi or cheats, so a value kept from an earlier visit would skip the page at once.
    gamemode = GAMEMODE_INTRO;
    tab_next_selected = tab_prev_selected = 0;
    load_wallettolv();
    fileUpdateTolvInCurrentFolder();
}

void interface_menu06_modesel(void) {
    is_cheat_menu_available = 0;
    // Starts at 1, so entry 0 is left alone. The flag was cleared just above and ends up non-zero
    // if at least one cheat is unlocked, which opens the third line.
    for (s32 cheat = 1; cheat < 75; cheat++) {
        cheat_available[cheat] = static_cast<u8>(frontCheckIfCheatIsUnlocked(cheat));
        is_cheat_menu_available |= cheat_available[cheat];
    }
    menuSet3DView();
    Model* inst = walletinst[0];
    disable_all_switches(inst);
    select_load_tolv_picture(inst, fileGetTolvForFolder(selected_folder_num));
    for (s32 sw : {SW_TABS, SW_PAPER, SW_TRISDAL, SW_PHOTOTOLV, SW_EYESONLY}) {
        set_item_visibility_in_objinstance(inst, sw, 1);
    }
    tab_prev_highlight = 0;
    if (cursor_h_pos <= kTabLeft) {
        // The lowest band is tested first. Without cheats a pointer at y 280 falls through to
        // multi, and with fewer than two controllers on to solo, so an unusable line is not
        // highlighted.
        if (is_cheat_menu_available && cursor_v_pos >= 275.0f) {
            mission_difficulty_highlighted = GAMEMODE_CHEATS;
        } else if (cursor_v_pos >= 243.0f && joyGetControllerCount() > 1) {
            mission_difficulty_highlighted = GAMEMODE_MULTI;
        } else {
            mission_difficulty_highlighted = GAMEMODE_SOLO;
        }
    } else if (cursor_v_pos > kTabsSplit) {
        mission_difficulty_highlighted = -1;
        tab_prev_highlight = 1;
    } else {
        // The upper part of the tab column has no tab of its own here and counts as the solo line.
        mission_difficulty_highlighted = GAMEMODE_SOLO;
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    if (pressed & kChoose) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
            sfx(SFX_TAB);
        } else {
            gamemode = mission_difficulty_highlighted;
            sfx(SFX_MODE);
        }
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx(SFX_TAB);
    }
    // The pointer moves after the press has been handled, so a press acts on the line worked out
    // from the position before this frame's movement.
    frontUpdateControlStickPosition();
    // A chosen mode is tested before the previous tab, and GAMEMODE_INTRO matches none of the
    // three, so the page stays open until something is picked.
    if (gamemode == GAMEMODE_SOLO) {
        frontChangeMenu(MENU_MISSION_SELECT, 0);
        set_cursor_to_stage_solo(0);
    } else if (gamemode == GAMEMODE_MULTI) {
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    } else if (gamemode == GAMEMODE_CHEATS) {
        frontChangeMenu(MENU_CHEAT, 0);
    } else if (tab_prev_selected) {
        frontChangeMenu(MENU_FILE_SELECT, 0);
    }
}

Gfx_le* constructor_menu06_modesel(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    const bool multiOk = joyGetControllerCount() >= 2;
    const char* names[3] = {frontGetTitleText(g_AppendCheatSinglePlayer ? 117 : 29),
                            frontGetTitleText(g_AppendCheatMultiPlayer ? 276 : 30), frontGetTitleText(31)};
    const s32 lines = is_cheat_menu_available ? 3 : 2;
    for (s32 m = 0; m < lines; m++) {
        const s32 y = 220 + 32 * m;
        if (m == mission_difficulty_highlighted) {
            // The text starts at x 170, so the box reaches 5 past its measured end.
            gdl = box(gdl, 148, y - 2, 175 + width(names[m]), y + 14, kBox);
        }
        // Greyed under the same two-controller condition that keeps the interface step from
        // highlighting this line.
        const u32 colour = m == GAMEMODE_MULTI && !multiOk ? kGrey : kBlack;
        char number[16];
        std::snprintf(number, sizeof number, "%d.\n", m + 1);
        gdl = text(gdl, 150, y, number, colour);
        gdl = text(gdl, 170, y, names[m], colour);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// Mission select.

void init_menu07_missionselect(void) {
    selected_stage = -1;
    briefingpage = -1;
    tab_next_selected = tab_prev_selected = 0;
    // The flag is cleared once the track has been started, so coming back to the grid does not
    // restart the music.
    if (maybe_is_in_menu) {
        musicTrack1Play(kMusicTrack);
        maybe_is_in_menu = 0;
    }
    load_wallettolv();
}

void interface_menu07_missionsel(void) {
    menuSet3DView();
    frontShowFolder({SW_TABS, SW_SLIDES, SW_PICS});
    tab_prev_highlight = onPreviousTab();
    mission_difficulty_highlighted = tab_prev_highlight ? -1 : missionGridPartAtCursor();
    // Has to follow the line above, as the picture brightness depends on the part just
    // highlighted.
    colourGridPictures(mission_difficulty_highlighted);
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    if (pressed & kChoose) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
            sfx(SFX_TAB);
        } else if (mission_difficulty_highlighted >= 0) {
            // The row is valid here: a highlight of 0 or more comes from an available part, and
            // availability already requires a table row. Without that the next line would index
            // with -1.
            briefingpage = pull_and_display_text_for_folder_a0(mission_difficulty_highlighted);
            selected_stage = mission_folder_setup_entries[briefingpage].stage_id;
            tab_next_selected = 1;
            sfx(SFX_TAB);
        }
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx(SFX_TAB);
    }
    frontUpdateControlStickPosition();
    if (tab_next_selected) {
        frontChangeMenu(MENU_DIFFICULTY, 0);
        if (j_text_trigger) {
            set_cursor_pos_difficulty(0);
        } else {
            // Starts the pointer on the hardest difficulty open for the chosen part, found from
            // the row stored at the press.
            set_cursor_pos_difficulty(get_highest_unlocked_difficulty_for_level(partOfRow(briefingpage)));
        }
    } else if (tab_prev_selected) {
        frontChangeMenu(MENU_MODE_SELECT, 0);
        setCursorPOSforMode(0);
    }
}

Gfx_le* constructor_menu07_missionsel(Gfx_le* gdl) {
    // One display list command is written by hand as its two words, then the pointer steps past
    // it. This page does not go through frontPageStart, so the folder and the 2D state are set up
    // separately below.
    gdl->w0 = 0xF8000000u;
    gdl->w1 = 0xFFFFFFFFu;
    gdl++;
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    for (s32 col = 0; col < 5; col++) {
        for (s32 row = 0; row < 4; row++) {
            const s32 part = row * 5 + col;
            const s32 r = pull_and_display_text_for_folder_a0(part);
            if (r < 0 || !available(part) || ptrFontBankGothic == nullptr) {
                continue;
            }
            const mission_folder_setup& e = mission_folder_setup_entries[r];
            // The short icon text wins when the row has one; otherwise the folder text is used.
            const char* name =
                frontGetTitleText(e.icon_text_preset ? e.icon_text_preset : e.folder_text_preset);
            if (name == nullptr) {
                continue;
            }
            // A local copy, since the loop below edits the letters in place; names longer than 127
            // characters are cut.
            char label[128];
            std::snprintf(label, sizeof label, "%s", name);
            if (!j_text_trigger) {
                for (char* c = label; *c; c++) {
                    if (static_cast<u8>(*c) >= 'a') {
                        *c = static_cast<char>(*c - 32);
                    }
                }
            }
            s32 w = 0, h = 0;
            textMeasure(&h, &w, label, ptrFontBankGothicChars, ptrFontBankGothic, 0);
            const s32 x = cursor_xpos_table_mission_select[col] - 31;
            // The bottom edge is fixed at 29 below the cell's y and the text grows upwards. In the
            // top row (62) a label 20 high starts at 71 and ends at 91.
            const s32 y = cursor_ypos_table_mission_select[row] - h + 29;
            gdl = box(gdl, x, y, x + w, cursor_ypos_table_mission_select[row] + 29, 0);
            const bool lit = part == mission_difficulty_highlighted;
            // The label is drawn twice at the same spot in two colours. px and py are set afresh
            // for each pass because textRender receives them by pointer.
            for (u32 colour : {lit ? 0xFFFFFFFFu : 0x969696FFu, lit ? 0xFFFFFF64u : 0x96969664u}) {
                s32 px = x, py = y;
                gdl = textRender(gdl, &px, &py, label, ptrFontBankGothicChars, ptrFontBankGothic, colour,
                                 viGetX(), viGetY(), 0, 0);
            }
        }
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// Difficulty.

void init_menu08_difficultyselect(void) {
    // briefingpage is left untouched here, because both steps of this page still need the row
    // chosen on the grid.
    selected_difficulty = -1;
    tab_next_selected = tab_prev_selected = 0;
    load_wallettolv();
}

void interface_menu08_difficulty(void) {
    const s32 part = partOfRow(briefingpage);
    const s32 u = get_highest_unlocked_difficulty_for_level(part);
    menuSet3DView();
    frontShowFolder({SW_TABS, SW_PAPER, SW_TRISDAL, SW_CONFIDENTIAL});
    tab_prev_highlight = onPreviousTab();
    if (tab_prev_highlight) {
        mission_difficulty_highlighted = -1;
    } else {
        s32 d = 0;
        for (f32 t : {211.0f, 243.0f, 275.0f}) {
            // Each border passed adds one: y 250 is past 211 and 243, so d is 2.
            d += cursor_v_pos >= t;
        }
        // Limits the choice to the highest open difficulty: d 3 with u 1 gives 1. With u at -1 it
        // gives 0, the row that the constructor draws in any case.
        mission_difficulty_highlighted = d > u ? (u < 0 ? 0 : u) : d;
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    if (pressed & kChoose) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
            sfx(SFX_TAB);
        } else {
            selected_difficulty = mission_difficulty_highlighted;
            tab_next_selected = 1;
            sfx(SFX_CHOOSE);
        }
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx(SFX_TAB);
    }
    frontUpdateControlStickPosition();
    if (tab_next_selected) {
        // The hardest difficulty goes through the slider page first; the others go straight to the
        // briefing.
        frontChangeMenu(selected_difficulty == DIFFICULTY_VEX ? MENU_VEX_OPTIONS : MENU_BRIEFING, 0);
        frontSetCursorPositionToNextTab();
    } else if (tab_prev_selected) {
        frontChangeMenu(MENU_MISSION_SELECT, 0);
        set_cursor_to_stage_solo(part);
    }
}

Gfx_le* constructor_menu08_difficulty(Gfx_le* gdl) {
    const s32 u = get_highest_unlocked_difficulty_for_level(partOfRow(briefingpage));
    gdl = frontPageStart(gdl);
    char header[3000];
    gdl = print_current_solo_briefing_stage_name(gdl, header);
    gdl = text(gdl, 55, 143, frontGetTitleText(35), kBlack);
    const s32 d0 = mission_difficulty_highlighted;
    if (d0 >= 0 && d0 <= 3) {
        gdl = box(gdl, j_text_trigger ? 76 : 126, 178 + 30 * d0, 240, 195 + 30 * d0, kBox);
    }
    for (s32 d = 0; d <= 3; d++) {
        // Difficulty 0 is listed even when u is -1, which matches the highlight falling back to 0.
        if (d != 0 && d > u) {
            continue;
        }
        const s32 y = 180 + 30 * d;
        if (j_text_trigger) {
            const char* n = frontGetTitleText(265 + d);
            // Right-aligned so that the label ends at x 140, whatever its width.
            gdl = text(gdl, 140 - width(n), y, n, kBlack);
        } else {
            char n[16];
            std::snprintf(n, sizeof n, "%d.\n", d + 1);
            gdl = text(gdl, 130, y, n, kBlack);
        }
        gdl = text(gdl, 150, y, frontGetTitleText(36 + d), kBlack);
    }
    gdl = frontAddPreviousTabText(gdl);
    // Ticks exist for difficulties 0 to 2 only, and a row must be both listed and completed to get
    // one. A missing image table ends the loop before its first pass.
    for (s32 d = 0; d <= 2 && mainfolderimages != nullptr; d++) {
        if ((d != 0 && d > u) ||
            check_if_stage_completed_on_difficulty(briefingpage, d) != STAGESTATUS_COMPLETED) {
            continue;
        }
        sImageTableEntry* tick = &mainfolderimages[4];
        // The centre of the tick, on the same y that set_cursor_pos_difficulty uses for this row.
        f32 at[2] = {280.0f, static_cast<f32>(186 + 30 * d)};
        f32 half[2] = {tick->width * 0.5f, tick->height * 0.5f};
        texSelect(&gdl, tick, 4, ZBUF_OFF, 0);
        gdl = display_image_at_position(&gdl, at, half, tick->width, tick->height, 0, 0, 1, 180, 0, 0, 255,
                                        tick->level > 1, 0);
    }
    return frontDrawCursor(gdl);
}

// Custom difficulty.

namespace {

// Ties a setting to its highlight flag and its place on the page, so that dragging, drawing and
// clearing can share one loop. Both pointers refer to globals, so the chosen values outlive the
// page.
struct Slider {
    f32* value;
    s32* highlight;
    s32 labelY;
    s32 text;
    bool squared; // 0-10 along t²; the reaction runs 0-1 along t
    s32 percent;  // the shown value is ⌊percent × value⌋
};

// The labelY values reappear as fixed borders in interface_menu09_vexoptions, so moving a slider
// means changing both. At full scale health and damage show 1000%, accuracy and reaction 100%.
Slider sliders[4] = {
    {&slider_vex_mode_health, &highlight_enemy_health, 164, 42, true, 100},
    {&slider_vex_mode_damage, &highlight_enemy_damage, 197, 43, true, 100},
    {&slider_vex_mode_accuracy, &highlight_enemy_accuracy, 230, 44, true, 10},
    {&slider_vex_mode_reaction, &highlight_enemy_reaction, 263, 41, false, 100},
};

void clearHighlights() {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    for (Slider& s : sliders) {
        *s.highlight = 0;
    }
}

} // namespace

// The slider values are not reset, so the page opens with the settings last chosen.
void init_menu09_vexdifficultyselect(void) {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    clearHighlights();
    load_wallettolv();
}

void interface_menu09_vexoptions(void) {
    menuSet3DView();
    // The highlights are frozen while A or G is held, so a drag stays with the slider it began on
    // even if the pointer strays over another one or a tab.
    if (!joyGetButtons(0, kDrag)) {
        clearHighlights();
        if (cursor_h_pos > kTabLeft) {
            if (cursor_v_pos > kTabsSplit) {
                tab_prev_highlight = 1;
            } else if (cursor_v_pos > 130.5f) {
                tab_next_highlight = 1;
            } else {
                tab_start_highlight = 1;
            }
        } else {
            const s32 y = static_cast<s32>(cursor_v_pos);
            if (y > 262) {
                highlight_enemy_reaction = 1;
            } else if (y >= 230) {
                highlight_enemy_accuracy = 1;
            } else if (y >= 197) {
                highlight_enemy_damage = 1;
            } else if (y >= 164) {
                highlight_enemy_health = 1;
            } else {
                // Above the first slider, the left side of the page counts as the next tab.
                tab_next_highlight = 1;
            }
        }
    }
    const u16 pressed = joyGetButtonsPressedThisFrame(0, 0xFFFF);
    if (pressed & CONT_START) {
        tab_start_selected = 1;
        sfx(SFX_TAB);
    } else if (pressed & kDrag) {
        // Only a highlighted tab is taken over; a press on a slider leaves all three selections as
        // they were.
        tab_next_selected |= tab_next_highlight;
        tab_prev_selected |= tab_prev_highlight;
        tab_start_selected |= tab_start_highlight;
        sfx(SFX_TAB);
    } else if (pressed & CONT_B) {
        tab_prev_selected = 1;
        sfx(SFX_TAB);
    }
    if (joyGetButtons(0, kDrag)) {
        // The bar runs from x 55 to 355. At x 205 t is 0.5, which stores 2.5 for a squared slider
        // and 0.5 for the reaction; positions beyond the ends are clamped.
        f32 t = (cursor_h_pos - 55.0f) / 300.0f;
        t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
        for (Slider& s : sliders) {
            if (*s.highlight) {
                *s.value = s.squared ? 10.0f * t * t : t;
            }
        }
    }
    frontShowFolder({SW_TABS, SW_PAPER, SW_TRISDAL, SW_CLASSIFIED});
    frontUpdateControlStickPosition();
    // Start wins over next, and next over previous, when more than one is set in the same frame.
    if (tab_start_selected) {
        frontChangeMenu(MENU_RUN_STAGE, 1);
    } else if (tab_next_selected) {
        frontChangeMenu(MENU_BRIEFING, 0);
    } else if (tab_prev_selected) {
        frontChangeMenu(MENU_DIFFICULTY, 0);
        set_cursor_pos_difficulty(selected_difficulty);
    }
}

Gfx_le* constructor_menu09_vexoptions(Gfx_le* gdl) {
    gdl = frontPageStart(gdl);
    char header[3000];
    gdl = print_current_solo_briefing_stage_name(gdl, header);
    gdl = text(gdl, 55, 143, frontGetTitleText(40), kBlack);
    for (const Slider& s : sliders) {
        const s32 y = s.labelY;
        // Undoes the square from the drag, so the bar ends under the pointer: a stored 2.5 gives
        // 0.5, a fill of 150 and an end at x 205.
        const f32 f = s.squared ? std::sqrt(*s.value / 10.0f) : *s.value;
        gdl = box(gdl, 55, y + 17, 355, y + 28, kBox);
        gdl = box(gdl, 55, y + 17, 55 + static_cast<s32>(std::floor(f * 300.0f)), y + 28, kFill);
        if (*s.highlight) {
            gdl = box(gdl, 55, y - 1, 199, y + 14, kBox);
        }
        gdl = text(gdl, 57, y, frontGetTitleText(s.text), kBlack);
        char value[16];
        // A stored 2.5 reads 250% for health but 25% for accuracy, whose factor is 10.
        std::snprintf(value, sizeof value, "%d%%\n", static_cast<s32>(std::floor(s.percent * *s.value)));
        gdl = text(gdl, 285 - width(value), y, value, kBlack);
    }
    gdl = frontAddStartTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    gdl = frontAddNextTabText(gdl);
    return frontDrawCursor(gdl);
}
