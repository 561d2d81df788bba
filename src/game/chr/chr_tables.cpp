// The setup file names of the stage slots and the character model table's row count.
#include "game/chr/chr_tables.h"

namespace {
// The stages' own setup files (writable: a mod may replace a slot's name).
char s_setup9[] = "UsetupsevbunkerZ";
char s_setup20[] = "UsetupsiloZ";
// Slots 9 and 21 hold the same text in separate arrays, so changing one in place leaves the other
// as it was.
char s_setup21[] = "UsetupsevbunkerZ";
char s_setup22[] = "UsetupstatueZ";
char s_setup23[] = "UsetupcontrolZ";
char s_setup24[] = "UsetuparchZ";
char s_setup25[] = "UsetuptraZ";
char s_setup26[] = "UsetupdestZ";
char s_setup27[] = "UsetupsevbZ";
char s_setup28[] = "UsetupaztZ";
char s_setup29[] = "UsetuppeteZ";
char s_setup30[] = "UsetupdepoZ";
char s_setup31[] = "UsetuprefZ";
char s_setup32[] = "UsetupcrypZ";
char s_setup33[] = "UsetupdamZ";
// Each array is just as long as its text and the closing zero, 11 bytes here, so a longer name
// needs a new pointer in the table below, not a write in place.
char s_setup34[] = "UsetuparkZ";
char s_setup35[] = "UsetuprunZ";
char s_setup36[] = "UsetupsevxZ";
char s_setup37[] = "UsetupjunZ";
char s_setup38[] = "UsetupdishZ";
char s_setup39[] = "UsetupcaveZ";
char s_setup40[] = "UsetupcatZ";
char s_setup41[] = "UsetupcradZ";
char s_setup42[] = "UsetupshoZ";
char s_setup43[] = "UsetupsevxbZ";
char s_setup44[] = "UsetupeldZ";
char s_setup45[] = "UsetupimpZ";
char s_setup46[] = "UsetupashZ";
char s_setup47[] = "UsetuplueZ";
char s_setup48[] = "UsetupameZ";
char s_setup49[] = "UsetupritZ";
char s_setup50[] = "UsetupoatZ";
char s_setup51[] = "UsetupearZ";
char s_setup52[] = "UsetupleeZ";
char s_setup53[] = "UsetuplipZ";
char s_setup54[] = "UsetuplenZ";
char s_setup55[] = "UsetupwaxZ";
char s_setup56[] = "UsetuppamZ";
} // namespace

// The position in the list is the slot number, nine to a row: the second row starts at slot 9 and
// the third at 18. Slots 0 to 8, 10 to 19, 57 and 58 are null, so readers must test for that.
char* setup_text_pointers[kSetupSlots] = {
    nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    s_setup9,  nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,   nullptr,
    nullptr,   nullptr,   s_setup20, s_setup21, s_setup22, s_setup23, s_setup24, s_setup25, s_setup26,
    s_setup27, s_setup28, s_setup29, s_setup30, s_setup31, s_setup32, s_setup33, s_setup34, s_setup35,
    s_setup36, s_setup37, s_setup38, s_setup39, s_setup40, s_setup41, s_setup42, s_setup43, s_setup44,
    s_setup45, s_setup46, s_setup47, s_setup48, s_setup49, s_setup50, s_setup51, s_setup52, s_setup53,
    s_setup54, s_setup55, s_setup56, nullptr,   nullptr};

// The cap is tested before a row is read, so a table without a null row is not overrun. Three
// filled rows give 3 with cap 10 and 2 with cap 2; a null table gives 0.
int chrModelRowsInUse(int cap) {
    int n = 0;
    while (n < cap && c_item_entries && c_item_entries[n].header != nullptr) {
        n++;
    }
    return n;
}
