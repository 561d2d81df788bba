// Stand-in for the menus of later issues: their handlers keep the menu on a black screen
// (the constructors draw nothing) and change nothing.
#include "game/menu/menu_handlers.h"
#include "game/menu/menu.h"

#include "game/lang/language.h"
#include "game/menu/menu_common.h"
#include "game/menu/menu_cursor.h"
#include "game/stage/standin_trace.h"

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
