// The file select's and the solo pages' drawing in the 50 Hz program.
#include "menu_solo_draw_test.cpp"
