// Stand-in for the menus of later issues: their handlers keep the menu on a black screen
// (the constructors draw nothing) and change nothing, and the cast display never makes its
// models.
#include "game/menu/menu_handlers.h"
#include "game/menu/menu.h"

#include "game/lang/language.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/stage/standin_trace.h"

Model* cast_model = nullptr;
Model* cast_model_weapon = nullptr;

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
