// Stand-in for the menus of later issues: their handlers keep the menu on a black screen
// (the constructors draw nothing) and change nothing; the title services they use only note
// the call, and the cast display never makes its models.
#include "game/menu/menu_handlers.h"
#include "game/menu/menu.h"

#include "game/lang/language.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/stage/standin_trace.h"
#include "options/fileselect_label.h"

Model* cast_model = nullptr;
rectbbox folder_option_ERASE_bound = {0.0f, 0.0f, 0.0f, 0.0f};
Model* cast_model_weapon = nullptr;

void setupWendmarkLogoData(u8* /*buffer*/) {
    standinNote("setupWendmarkLogoData");
}
void initializeGunBarrelIntro(u8* /*buffer*/) {
    standinNote("initializeGunBarrelIntro");
}

void init_menu01_palvaron(void) {}
void interface_menu01_palvaron(void) {}
Gfx_le* constructor_menu01_palvaron(Gfx_le* gdl) {
    return gdl;
}
void interface_menu02_wendmark(void) {}
Gfx_le* constructor_menu02_wendmark(Gfx_le* gdl) {
    return gdl;
}
void interface_menu03_eye(void) {}
Gfx_le* constructor_menu03_eye(Gfx_le* gdl) {
    return gdl;
}
void init_menu04_quillfernlogo(void) {}
void interface_menu04_quillfernlogo(void) {}
Gfx_le* constructor_menu04_quillfernlogo(Gfx_le* gdl) {
    return gdl;
}
// Stand-ins for the file select's and the solo menus' services the briefing pages use: the
// difficulty names, the pointer on a mission part's grid cell, and the folder up close (not
// drawn).
char* get_ptr_difficulty_name(s32 difficulty) {
    if (difficulty < 0 || difficulty > 3) {
        return nullptr;
    }
    return reinterpret_cast<char*>(langGet(TITLE_TEXT_BANK * 1024 + 19 + difficulty));
}
void set_cursor_to_stage_solo(s32 part) {
    static constexpr f32 kColumnX[5] = {73, 142, 212, 282, 352};
    static constexpr f32 kRowY[4] = {62, 131, 201, 270};
    if (part >= 0 && part < 20) {
        cursor_h_pos = kColumnX[part % 5];
        cursor_v_pos = kRowY[part / 5];
    }
}
Gfx_le* frontSetupMenuBackground(Gfx_le* gdl) {
    return gdl;
}

void init_menu05_fileselect(void) {}
void interface_menu05_fileselect(void) {}
Gfx_le* constructor_menu05_fileselect(Gfx_le* gdl) {
    // The options label is the port's own item on this screen; it draws without the folders.
    return optionsFileSelectLabel(gdl);
}
void init_menu06_modeselect(void) {}
void interface_menu06_modesel(void) {}
Gfx_le* constructor_menu06_modesel(Gfx_le* gdl) {
    return gdl;
}
void init_menu07_missionselect(void) {}
void interface_menu07_missionsel(void) {}
Gfx_le* constructor_menu07_missionsel(Gfx_le* gdl) {
    return gdl;
}
void init_menu08_difficultyselect(void) {}
void interface_menu08_difficulty(void) {}
Gfx_le* constructor_menu08_difficulty(Gfx_le* gdl) {
    return gdl;
}
void init_menu09_vexdifficultyselect(void) {}
void interface_menu09_vexoptions(void) {}
Gfx_le* constructor_menu09_vexoptions(Gfx_le* gdl) {
    return gdl;
}
void init_menu0E_mpoptions(void) {}
void interface_menu0E_mpoptions(void) {}
Gfx_le* constructor_menu0E_mpoptions(Gfx_le* gdl) {
    return gdl;
}
void interface_menu0F_mpcharsel(void) {}
Gfx_le* constructor_menu0F_mpcharsel(Gfx_le* gdl) {
    return gdl;
}
void init_menu10_mphandicap(void) {}
void interface_menu10_mphandicap(void) {}
Gfx_le* constructor_menu10_mphandicap(Gfx_le* gdl) {
    return gdl;
}
void interface_menu11_mpcontrols(void) {}
Gfx_le* constructor_menu11_mpcontrol(Gfx_le* gdl) {
    return gdl;
}
void init_menu12_mpstage(void) {}
void interface_menu12_mpstage(void) {}
Gfx_le* constructor_menu12_mpstage(Gfx_le* gdl) {
    return gdl;
}
void init_menu13_mpscenariosel(void) {}
void interface_menu13_mpscenario(void) {}
Gfx_le* constructor_menu13_mpscenario(Gfx_le* gdl) {
    return gdl;
}
void init_menu14_mpteamsel(void) {}
void interface_menu14_mpteams(void) {}
Gfx_le* constructor_menu14_mpteams(Gfx_le* gdl) {
    return gdl;
}
void init_menu15_cheat(void) {}
void interface_menu15_cheat(void) {}
Gfx_le* constructor_menu15_cheat(Gfx_le* gdl) {
    return gdl;
}
Gfx_le* constructor_menu16_nocontrollers(Gfx_le* gdl) {
    return gdl;
}
void init_menu18_displaycast(void) {}
void interface_menu18_displaycast(void) {}
Gfx_le* constructor_menu18_displaycast(Gfx_le* gdl) {
    return gdl;
}
void init_menu19_micro(void) {}
void interface_menu19_micro(void) {}
Gfx_le* constructor_menu19_micro(Gfx_le* gdl) {
    return gdl;
}
