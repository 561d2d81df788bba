// Stand-in for the front end: its globals and the selection.
#include "game/menu/frontend.h"

u8 g_CheatActivated[75] = {};

void frontendSetBootValues(void) {
    menuSetBootValues();
    selectionSetBootValues();
    mpSetupSetBootValues();
    mpPlayersSetBootValues();
}

s32 get_selected_difficulty(void) {
    return selected_difficulty;
}
