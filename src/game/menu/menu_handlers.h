#pragma once
// The handlers of the 26 menus, under their own names (those of menus of later issues are
// stand-ins for now).
#include "PR/gbi_types.h"
#include "game/menu/mp_players.h"
#include "game/menu/mp_setup.h"
#include "types.h"

struct Model;

// The cast display's character and weapon instances, null when none.
extern Model* cast_model;
extern Model* cast_model_weapon;
// The eye intro's walking character and its gun, null when none.
extern Model* chrModelInstance;
extern Model* gunModelInstance;

// 0 legal screen, 23 switch screens (title sequence).
void init_menu00_legalscreen(void);
void update_menu00_legalscreen(void);
void interface_menu00_legalscreen(void);
Gfx_le* constructor_menu00_legalscreen(Gfx_le* gdl);
void interface_menu17_switchscreens(void);
Gfx_le* constructor_menu17_switchscreens(Gfx_le* gdl);

// 1 to 4: logos and the eye intro.
void init_menu01_palvaron(void);
void update_menu01_palvaron(void);
void interface_menu01_palvaron(void);
Gfx_le* constructor_menu01_palvaron(Gfx_le* gdl);
void init_menu02_wendlogo(void);
void interface_menu02_wendmark(void);
Gfx_le* constructor_menu02_wendmark(Gfx_le* gdl);
void init_menu03_gunbarrel(void);
void update_menu_03_gunbarrel(void);
void interface_menu03_eye(void);
Gfx_le* constructor_menu03_eye(Gfx_le* gdl);
void init_menu04_quillfernlogo(void);
void update_menu04_quillfern(void);
void interface_menu04_quillfernlogo(void);
Gfx_le* constructor_menu04_quillfernlogo(Gfx_le* gdl);
// Title services: the developer logo's set-up and the eye intro's, each given the front-end
// buffer; the intro's character and gun freed.
void setupWendmarkLogoData(u8* buffer);
void initializeGunBarrelIntro(u8* buffer);
void clearChrGunModelInstances(void);
// The folder-screen backdrop: decoded into `buffer` (`bytes` long) by the file select's entry,
// and drawn as a gradient from `top` to `bottom` shifted by `xoffset`.
struct FolderSelectColour {
    s32 red, green, blue;
};
void sub_GAME_7F008DE4(u8* buffer, u32 bytes);
Gfx_le* titleRenderFolderMenuBackground(Gfx_le* gdl, s32 xoffset, FolderSelectColour top,
                                        FolderSelectColour bottom);

// 5 to 13: file select, solo menus, briefing, run stage, results.
void init_menu05_fileselect(void);
void update_menu05_filesel(void);
void interface_menu05_fileselect(void);
Gfx_le* constructor_menu05_fileselect(Gfx_le* gdl);
void init_menu06_modeselect(void);
void interface_menu06_modesel(void);
Gfx_le* constructor_menu06_modesel(Gfx_le* gdl);
void init_menu07_missionselect(void);
void interface_menu07_missionsel(void);
Gfx_le* constructor_menu07_missionsel(Gfx_le* gdl);
void init_menu08_difficultyselect(void);
void interface_menu08_difficulty(void);
Gfx_le* constructor_menu08_difficulty(Gfx_le* gdl);
void init_menu09_vexdifficultyselect(void);
void interface_menu09_vexoptions(void);
Gfx_le* constructor_menu09_vexoptions(Gfx_le* gdl);
void init_menu0A_briefing(void);
void update_menu0A_briefing(void);
void interface_menu0A_briefing(void);
Gfx_le* constructor_menu0A_briefing(Gfx_le* gdl);
// The three header lines of the briefing-family pages, built in `buf` (3,000 bytes).
Gfx_le* print_current_solo_briefing_stage_name(Gfx_le* gdl, char* buf);
void init_menu0B_runstage(void);
void interface_menu0B_runstage(void);
void init_menu0C_missionfailed(void);
void interface_menu0C_missionfailed(void);
Gfx_le* constructor_menu0C_missionfailed(Gfx_le* gdl);
void init_menu0D_missioncomplete(void);
void interface_menu0D_missioncomplete(void);
Gfx_le* constructor_menu0D_missioncomplete(Gfx_le* gdl);

// 14 to 20: multiplayer set-up (mp_setup.h, mp_players.h).

// 21, 22, 24, 25: cheats, no controllers, cast display, emulator.
void init_menu15_cheat(void);
void update_menu15_cheat(void);
void interface_menu15_cheat(void);
Gfx_le* constructor_menu15_cheat(Gfx_le* gdl);
Gfx_le* constructor_menu16_nocontrollers(Gfx_le* gdl);
void init_menu18_displaycast(void);
void update_menu18_displaycast(void);
void interface_menu18_displaycast(void);
Gfx_le* constructor_menu18_displaycast(Gfx_le* gdl);
void init_menu19_micro(void);
void interface_menu19_micro(void);
Gfx_le* constructor_menu19_micro(Gfx_le* gdl);
