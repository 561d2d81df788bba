// The solo pages in the 50 Hz program.
#include "menu_solo_test.cpp"
